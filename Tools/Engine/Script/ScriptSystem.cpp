/*
 * Reads typed script variables from a blob, resolves and converts their values while a script
 * runs, and evaluates the conditions and formulas built on them. A variable goes through Init,
 * which reads ids and local values, then Bind, which turns a reference's element id into a
 * pointer, and Uninit, which lets go of what it holds. Reads pass a type check, then Target, and
 * end at a local field or a registry handle; writes stop at the variable itself and refuse
 * references. Copying, comparing, argument packing and formulas go through those getters and
 * setters, so the type and scope rules are kept in one place. Texts live in the pool shared
 * through ScriptComponent, and each local string holds one reference there.
 */
#include "Tools/Engine/Script/ScriptSystem.h"

#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/PlatformStream.h"
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Foundation/StringPool.h"
#include "Tools/Engine/Script/ScriptComponent.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace Script
{
namespace
{
// The storage codes differ from the Scope values: a reference is 0 here but Scope_Reference is 1,
// and a local value is 2 here but Scope_Local is 0. Init therefore maps them in a switch; a cast
// would mix them up.
enum
{
    /// Storage codes of a variable record.
    Storage_Reference = 0,
    Storage_Registry = 1,
    Storage_Local = 2,
    /// Id, data type and storage code.
    MinVariableBytes = 12,
    /// A reference chain longer than this loops: no resolved value is at its end.
    MaxReferenceChain = 256,
};

/// A handle only for a non-empty id; the caller owns the reference.
ResourceHandle* HandleOf(const ResourceID& id)
{
    return IsEmptyID(id) ? nullptr : ResourceSystem::Instance()->GetHandle(id);
}

// Must hold before NameOf is called, which dereferences both the handle and its resource without a
// test.
bool IsLoaded(const ResourceHandle* pHandle)
{
    return pHandle && pHandle->m_pResource;
}

const char* NameOf(const ResourceHandle* pHandle)
{
    return pHandle->m_pResource->GetName();
}

/// -1, 0 or 1 as a compares with b; unordered values count as equal, like neither test holding.
int Sign(float a, float b)
{
    return a > b ? 1 : (a < b ? -1 : 0);
}

int Sign(int value)
{
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

/// Two's-complement wrap of a 64-bit result, as the 32-bit console arithmetic gives.
int Wrap(long long value)
{
    // 2147483647 + 1 arrives as 2147483648 and leaves as -2147483648. Going through unsigned types
    // keeps the low 32 bits without a signed overflow.
    return static_cast<int>(static_cast<unsigned int>(static_cast<unsigned long long>(value)));
}

bool IsNumeric(DataType type)
{
    return type == DataType_Float || type == DataType_Int || type == DataType_Bool;
}

/// A numeric variable as a float: Int converted, Bool as 1.0 or 0.0.
float AsFloat(const Variable* pVariable)
{
    switch (pVariable->GetDataType())
    {
    case DataType_Float:
        return pVariable->GetFloat();
    case DataType_Int:
        return static_cast<float>(pVariable->GetInt());
    // Callers test IsNumeric first, so the type left over here is Bool.
    default:
        return pVariable->GetBool() ? 1.0f : 0.0f;
    }
}

bool SameElements(const float* pA, const float* pB, int count)
{
    // A NaN element makes the arrays differ, even from themselves, whereas Sign counts a NaN as
    // equal. 0.0 and -0.0 match.
    for (int i = 0; i < count; ++i)
        if (!(pA[i] == pB[i]))
            return false;
    return true;
}
} // namespace

bool IsEmptyID(const ResourceID& id)
{
    return id.IsEmpty() || id.ToString()[0] == 0;
}

int ReadCount(PlatformStream* pStream, unsigned int minBytesEach)
{
    int count = 0;
    pStream->Get(&count, 1);
    if (pStream->HasFailed())
        return -1;
    // The product is formed in 64 bits: 357913942 records of 12 bytes need 4294967304 bytes, which
    // in 32 bits would wrap to 8 and pass the test below. A negative count is taken as 0 here,
    // because the next line rejects it by itself.
    const unsigned long long needed = static_cast<unsigned long long>(count < 0 ? 0 : count) * minBytesEach;
    if (count < 0 || needed > pStream->GetCapacity() - pStream->GetPosition())
    {
        pStream->Fail();
        return -1;
    }
    // A count accepted here is bounded by the bytes left in the blob, so callers may size an
    // allocation by it. Zero is a valid result, distinct from the -1 of a failure.
    return count;
}

// Every pointer starts null, so Uninit can run on a variable whose Init never ran or stopped
// early. Until a record is read the type is Invalid, which makes every getter assert and return
// its default.
Variable::Variable()
    : m_ID(0), m_Scope(Scope_Local), m_DataType(DataType_Invalid), m_pScript(nullptr),
      m_HasStorage(false), m_VariableRef{0, nullptr, 0}, m_pRegistryHandle(nullptr), m_pResourceHandle(nullptr),
      m_Bool(false), m_Float(0.0f), m_Int(0), m_pString(nullptr), m_pMatrix(nullptr), m_pVector(nullptr)
{
}

Variable::~Variable()
{
    Uninit();
}

// The record is id, data type and storage code, followed by a payload chosen by the storage code
// and, for a local value, by the data type. The reads must keep the order of the blob. The data
// type is stored unchecked; a number outside the enum matches no getter.
void Variable::Init(PlatformStream* pStream, ScriptComponent* pScript)
{
    m_pScript = pScript;
    int dataType = 0;
    int storage = 0;
    pStream->Get(&m_ID, 1);
    pStream->Get(&dataType, 1);
    pStream->Get(&storage, 1);
    m_DataType = static_cast<DataType>(dataType);
    // A cut-off record must not reach the switch: storage starts at 0, which is the code of a
    // reference.
    if (pStream->HasFailed())
        return;
    switch (storage)
    {
    case Storage_Reference:
        // Only the two ids are known at this point. Bind looks up the element later, and Target
        // looks up the variable inside it at each read.
        m_Scope = Scope_Reference;
        pStream->Get(&m_VariableRef.m_RefElementID, 1);
        pStream->Get(&m_VariableRef.m_RefID, 1);
        break;
    case Storage_Registry:
    {
        m_Scope = Scope_Registry;
        unsigned int id = 0;
        pStream->Get(&id, 1);
        // The path is read as text and let go at once: the handle is the registry's own.
        StringRef* pPath = ScriptComponent::AllocString(id);
        // The handle is fetched while the path's reference is still held, since the text may go
        // away with FreeString.
        m_pRegistryHandle = Registry::Instance()->GetHandle(ScriptComponent::GetText(pPath), false);
        ScriptComponent::FreeString(pPath);
        break;
    }
    case Storage_Local:
        m_Scope = Scope_Local;
        switch (m_DataType)
        {
        case DataType_Asset:
        {
            unsigned int id = 0;
            pStream->Get(&id, 1);
            StringRef* pText = ScriptComponent::AllocString(id);
            char idText[ResourceID::GuidSize];
            // The text is copied out before its reference is freed, so the id is built from memory
            // that this block owns.
            String::Copy(idText, ScriptComponent::GetText(pText), sizeof(idText));
            ScriptComponent::FreeString(pText);
            m_pResourceHandle = HandleOf(ResourceID(idText));
            break;
        }
        case DataType_Bool:
        {
            int value = 0;
            pStream->Get(&value, 1);
            // The blob holds a Bool as a whole int, and any non-zero value counts as true.
            m_Bool = value != 0;
            break;
        }
        case DataType_Entity:
        {
            ResourceID id;
            pStream->Get(&id, 1);
            // A handle is looked up only for an id that was read in full; otherwise the variable
            // keeps its null handle.
            if (!pStream->HasFailed())
                m_pResourceHandle = HandleOf(id);
            break;
        }
        case DataType_Float:
            pStream->Get(&m_Float, 1);
            break;
        case DataType_Int:
            pStream->Get(&m_Int, 1);
            break;
        case DataType_Matrix:
        {
            Matrix value = Math::IdentityMatrix;
            pStream->Get(&value, 1);
            VQSetMemoryInfo(__FILE__, __LINE__);
            // The matrix lives on the heap and belongs to this variable: Uninit deletes it and
            // SetMatrix overwrites it in place. Vectors work the same way.
            m_pMatrix = new Matrix(value);
            break;
        }
        case DataType_String:
        case DataType_Component:
        {
            unsigned int id = 0;
            pStream->Get(&id, 1);
            // The reference gained here is kept until SetString replaces the text or Uninit frees
            // it, unlike the short-lived ones taken for paths and asset ids.
            if (!pStream->HasFailed())
                m_pString = ScriptComponent::AllocString(id);
            break;
        }
        case DataType_Vector:
        {
            Vector value(0.0f, 0.0f, 0.0f, 0.0f);
            pStream->Get(&value, 1);
            VQSetMemoryInfo(__FILE__, __LINE__);
            m_pVector = new Vector(value);
            break;
        }
        // An unknown or Invalid type has no payload, so its record is just the 12 bytes that
        // MinVariableBytes counts.
        default:
            break;
        }
        break;
    default:
        VQASSERT(FALSE, "ScriptComponent:  Attempting to load unsupported variable type (%d)", storage);
        return;
    }
    m_HasStorage = true;
}

// Runs after Init, once the owning component can find its elements by id. Variables that are not
// references, or were never read, are left alone.
void Variable::Bind()
{
    if (m_Scope != Scope_Reference || !m_pScript)
        return;
    m_VariableRef.m_pRefElement = m_pScript->GetElement(m_VariableRef.m_RefElementID);
    // The null pointer is kept after the assert, and Target then reports no value, so getters fall
    // back to their defaults.
    if (!m_VariableRef.m_pRefElement)
    {
        VQASSERT(FALSE,
                 "ScriptComponent:  Failed to resolve VariableRef.\n\nScript Entity Name: %s\nScript Entity ID: %s",
                 m_pScript->GetOwnerName(), m_pScript->GetOwnerID().ToString());
    }
}

// Each pointer is cleared once it is let go, so an explicit call followed by the destructor frees
// nothing twice. The id, type and scope stay as they were.
void Variable::Uninit()
{
    ScriptComponent::FreeString(m_pString);
    m_pString = nullptr;
    if (m_pResourceHandle)
        m_pResourceHandle->Release();
    m_pResourceHandle = nullptr;
    delete m_pMatrix;
    m_pMatrix = nullptr;
    delete m_pVector;
    m_pVector = nullptr;
    // The registry keeps its own handles.
    m_pRegistryHandle = nullptr;
    m_VariableRef.m_pRefElement = nullptr;
}

// Takes a plain int because a type read from a blob may be outside the enum; such numbers are
// named like Invalid.
const char* Variable::DataTypeToString(int type)
{
    switch (type)
    {
    case DataType_Asset:
        return "DataType_Asset";
    case DataType_Bool:
        return "DataType_Bool";
    case DataType_Entity:
        return "DataType_Entity";
    case DataType_Float:
        return "DataType_Float";
    case DataType_Int:
        return "DataType_Int";
    case DataType_Matrix:
        return "DataType_Matrix";
    case DataType_String:
        return "DataType_String";
    case DataType_Vector:
        return "DataType_Vector";
    case DataType_Component:
        return "DataType_Component";
    default:
        return "DataType_Invalid";
    }
}

// Follows references until a variable that is not one. It returns this for a local or registry
// variable, which is how the getters know to read their own value, and null when an element or
// variable along the way is missing.
const Variable* Variable::Target() const
{
    const Variable* pVariable = this;
    // The hop count equals the references followed so far. For A to B to C, hop 0 leaves A, hop 1
    // leaves B and hop 2 returns C. At most 255 references can lead to a value; a variable that
    // refers to itself uses up all 256 passes and ends in the assert.
    for (int hops = 0; hops < MaxReferenceChain; ++hops)
    {
        if (pVariable->m_Scope != Scope_Reference)
            return pVariable;
        Element* pElement = pVariable->m_VariableRef.m_pRefElement;
        // The variable is looked up by id at each read and not cached, so the result follows
        // whatever the element holds now.
        pVariable = pElement ? pElement->GetVariable(pVariable->m_VariableRef.m_RefID) : nullptr;
        if (!pVariable)
            return nullptr;
    }
    VQASSERT(FALSE, "ScriptComponent:  VariableRef %u of element %u refers back to itself", m_VariableRef.m_RefID,
             m_VariableRef.m_RefElementID);
    return nullptr;
}

// Compares the requested type with this variable's own declared type, not with that of a
// referenced one. The second type counts only when twoNames is set; callers with one type pass it
// twice.
bool Variable::CheckGet(DataType a, DataType b, bool twoNames) const
{
    if (m_DataType == a || (twoNames && m_DataType == b))
        return true;
    if (twoNames)
        VQASSERT(FALSE, "ScriptSystem:  Attempting to get Variable of DataType %s as DataType %s or %s",
                 DataTypeToString(m_DataType), DataTypeToString(a), DataTypeToString(b));
    else
        VQASSERT(FALSE, "ScriptSystem:  Attempting to get Variable of DataType %s as DataType %s",
                 DataTypeToString(m_DataType), DataTypeToString(a));
    return false;
}

// Both tests must pass before a setter touches a field, since the type decides which member holds
// the value. The component flag changes only the prefix of the message.
bool Variable::CheckSet(DataType a, DataType b, bool twoNames, bool component) const
{
    const char* pWho = component ? "ScriptComponent" : "ScriptSystem";
    if (!(m_DataType == a || (twoNames && m_DataType == b)))
    {
        if (twoNames)
            VQASSERT(FALSE, "%s:  Attempting to set Variable of DataType %s as DataType %s or %s", pWho,
                     DataTypeToString(m_DataType), DataTypeToString(a), DataTypeToString(b));
        else
            VQASSERT(FALSE, "%s:  Attempting to set Variable of DataType %s as DataType %s", pWho,
                     DataTypeToString(m_DataType), DataTypeToString(a));
        return false;
    }
    // References are read-only: a write never travels to the variable they point at. Past this
    // test the scope is local or registry, so setters need to tell only those two apart.
    if (m_Scope == Scope_Reference)
    {
        VQASSERT(FALSE, "%s:  Attempting to set Variable of type %s that is a VariableRef", pWho,
                 DataTypeToString(m_DataType));
        return false;
    }
    return true;
}

// Each getter: the type check, then the local value, the referenced variable's value (chains
// followed) or the registry value, or the default when there is none.
bool Variable::GetBool() const
{
    // The fallback for a Bool is true, on a type mismatch, an unresolved reference or a missing
    // registry handle. A local Bool that was never set reads false.
    if (!CheckGet(DataType_Bool, DataType_Bool, false))
        return true;
    const Variable* pTarget = Target();
    // Calling the target's getter repeats the type check there: a Bool reference that leads to an
    // Int asserts and gives true. The target is never a reference itself, so this goes one level
    // deep.
    if (pTarget != this)
        return pTarget ? pTarget->GetBool() : true;
    bool value = true;
    if (m_Scope == Scope_Registry)
    {
        if (m_pRegistryHandle)
            m_pRegistryHandle->GetValue(&value);
        return value;
    }
    return m_Bool;
}

float Variable::GetFloat() const
{
    if (!CheckGet(DataType_Float, DataType_Float, false))
        return 0.0f;
    const Variable* pTarget = Target();
    if (pTarget != this)
        return pTarget ? pTarget->GetFloat() : 0.0f;
    float value = 0.0f;
    if (m_Scope == Scope_Registry)
    {
        if (m_pRegistryHandle)
            m_pRegistryHandle->GetValue(&value);
        return value;
    }
    return m_Float;
}

int Variable::GetInt() const
{
    if (!CheckGet(DataType_Int, DataType_Int, false))
        return 0;
    const Variable* pTarget = Target();
    if (pTarget != this)
        return pTarget ? pTarget->GetInt() : 0;
    int value = 0;
    if (m_Scope == Scope_Registry)
    {
        if (m_pRegistryHandle)
            m_pRegistryHandle->GetValue(&value);
        return value;
    }
    return m_Int;
}

// The returned text belongs to the pool or the registry, not to the caller. Setting the variable
// may free it, so copy it first if it must outlive that.
const char* Variable::GetString() const
{
    if (!CheckGet(DataType_String, DataType_Component, true))
        return "";
    const Variable* pTarget = Target();
    if (pTarget != this)
        return pTarget ? pTarget->GetString() : "";
    if (m_Scope == Scope_Registry)
    {
        const char* pValue = nullptr;
        if (m_pRegistryHandle)
            m_pRegistryHandle->GetValue(&pValue);
        return pValue ? pValue : "";
    }
    return ScriptComponent::GetText(m_pString);
}

ResourceHandle* Variable::GetResourceHandle() const
{
    if (!CheckGet(DataType_Asset, DataType_Entity, true))
        return nullptr;
    const Variable* pTarget = Target();
    if (pTarget != this)
        return pTarget ? pTarget->GetResourceHandle() : nullptr;
    // Handles have no registry form, so reading one through the registry gives null, and
    // SetResourceHandle refuses the write likewise.
    if (m_Scope == Scope_Registry)
    {
        VQASSERT(FALSE, "ScriptSystem:  DataType ResourceHandle is unsupported in Variables scoped to the Registry");
        return nullptr;
    }
    return m_pResourceHandle;
}

Vector Variable::GetVector() const
{
    Vector value(0.0f, 0.0f, 0.0f, 0.0f);
    if (!CheckGet(DataType_Vector, DataType_Vector, false))
        return value;
    const Variable* pTarget = Target();
    if (pTarget != this)
        return pTarget ? pTarget->GetVector() : value;
    if (m_Scope == Scope_Registry)
    {
        if (m_pRegistryHandle)
            m_pRegistryHandle->GetValue(&value);
        return value;
    }
    // A local vector that was never created reads as all zeros; GetMatrix gives the identity in
    // the same case.
    return m_pVector ? *m_pVector : value;
}

Matrix Variable::GetMatrix() const
{
    Matrix value = Math::IdentityMatrix;
    if (!CheckGet(DataType_Matrix, DataType_Matrix, false))
        return value;
    const Variable* pTarget = Target();
    if (pTarget != this)
        return pTarget ? pTarget->GetMatrix() : value;
    if (m_Scope == Scope_Registry)
    {
        if (m_pRegistryHandle)
            m_pRegistryHandle->GetValue(&value);
        return value;
    }
    return m_pMatrix ? *m_pMatrix : value;
}

// The setters share one shape: CheckSet, then a registry variable passes the value to its handle,
// or drops it when there is none, and a local one stores it in its own field.
void Variable::SetBool(bool value)
{
    if (!CheckSet(DataType_Bool, DataType_Bool, false, false))
        return;
    if (m_Scope == Scope_Registry)
    {
        if (m_pRegistryHandle)
            m_pRegistryHandle->SetValue(value);
        return;
    }
    m_Bool = value;
}

void Variable::SetFloat(float value)
{
    if (!CheckSet(DataType_Float, DataType_Float, false, false))
        return;
    if (m_Scope == Scope_Registry)
    {
        if (m_pRegistryHandle)
            m_pRegistryHandle->SetValue(value);
        return;
    }
    m_Float = value;
}

void Variable::SetInt(int value)
{
    if (!CheckSet(DataType_Int, DataType_Int, false, false))
        return;
    if (m_Scope == Scope_Registry)
    {
        if (m_pRegistryHandle)
            m_pRegistryHandle->SetValue(value);
        return;
    }
    m_Int = value;
}

void Variable::SetString(const char* pValue)
{
    if (!CheckSet(DataType_String, DataType_Component, true, true))
        return;
    if (m_Scope == Scope_Registry)
    {
        // Null is stored as the empty text here and in the pool below, so neither store receives a
        // null string.
        if (m_pRegistryHandle)
            m_pRegistryHandle->SetValue(pValue ? pValue : "");
        return;
    }
    // Interned before the old one goes: the new text may be the old string's own.
    StringRef* pOld = m_pString;
    m_pString = ScriptComponent::AllocString(pValue ? pValue : "");
    ScriptComponent::FreeString(pOld);
}

// A null handle clears the variable. The caller keeps its own reference, as this takes a separate
// one.
void Variable::SetResourceHandle(ResourceHandle* pHandle)
{
    if (!CheckSet(DataType_Asset, DataType_Entity, true, false))
        return;
    if (m_Scope == Scope_Registry)
    {
        VQASSERT(FALSE, "ScriptSystem:  DataType %s unsupported as a Registry Variable", DataTypeToString(m_DataType));
        return;
    }
    // The new reference first, so storing the held handle again never frees it.
    if (pHandle)
        pHandle->AddRef();
    if (m_pResourceHandle)
        m_pResourceHandle->Release();
    m_pResourceHandle = pHandle;
}

void Variable::SetVector(const Vector& value)
{
    if (!CheckSet(DataType_Vector, DataType_Vector, false, false))
        return;
    if (m_Scope == Scope_Registry)
    {
        if (m_pRegistryHandle)
            m_pRegistryHandle->SetValue(value);
        return;
    }
    // The vector is created on the first write if Init made none; later writes reuse the same
    // allocation.
    if (!m_pVector)
    {
        VQSetMemoryInfo(__FILE__, __LINE__);
        m_pVector = new Vector(value);
    }
    else
        *m_pVector = value;
}

void Variable::SetMatrix(const Matrix& value)
{
    if (!CheckSet(DataType_Matrix, DataType_Matrix, false, false))
        return;
    if (m_Scope == Scope_Registry)
    {
        if (m_pRegistryHandle)
            m_pRegistryHandle->SetValue(value);
        return;
    }
    if (!m_pMatrix)
    {
        VQSetMemoryInfo(__FILE__, __LINE__);
        m_pMatrix = new Matrix(value);
    }
    else
        *m_pMatrix = value;
}

// Reads through the getter and writes through the setter, so the source may be a reference or a
// registry value while the destination may not be a reference. A null source does nothing.
void Variable::CopyValue(const Variable* pOther)
{
    if (!pOther)
        return;
    if (m_DataType != pOther->m_DataType)
    {
        VQASSERT(FALSE, "ScriptSystem:  Attempting to Copy Variable of DataType %s into Variable of DataType %s",
                 DataTypeToString(m_DataType), DataTypeToString(pOther->m_DataType));
        return;
    }
    switch (m_DataType)
    {
    case DataType_Asset:
    case DataType_Entity:
        SetResourceHandle(pOther->GetResourceHandle());
        break;
    case DataType_Bool:
        SetBool(pOther->GetBool());
        break;
    case DataType_Float:
        SetFloat(pOther->GetFloat());
        break;
    case DataType_Int:
        SetInt(pOther->GetInt());
        break;
    case DataType_Matrix:
        SetMatrix(pOther->GetMatrix());
        break;
    case DataType_String:
    case DataType_Component:
        SetString(pOther->GetString());
        break;
    case DataType_Vector:
        SetVector(pOther->GetVector());
        break;
    default:
        break;
    }
}

// Returns the order of this against pOther, which must not be null. Pairs with no common meaning
// give 1 from either side: Int against String and String against Int both do. Where only equality
// makes sense, as for handles, vectors and matrices, a difference gives -1.
int Variable::Compare(const Variable* pOther) const
{
    const DataType a = m_DataType;
    const DataType b = pOther->m_DataType;
    // Float, Int and Bool mix freely as floats: Bool true against Int 1 gives 0, and Int 3 against
    // Float 3.5 gives -1.
    if (IsNumeric(a))
        return IsNumeric(b) ? Sign(AsFloat(this), AsFloat(pOther)) : 1;
    if (a == DataType_Entity)
    {
        // Entities are equal when they share the same handle; two variables without an entity both
        // yield null and so are equal.
        if (b == DataType_Entity)
            return GetResourceHandle() == pOther->GetResourceHandle() ? 0 : -1;
        if (b == DataType_String)
        {
            ResourceHandle* pHandle = GetResourceHandle();
            // Names are compared without regard to case. An entity that is unset or not loaded has
            // no name to compare and gives -1.
            return IsLoaded(pHandle) ? Sign(strcasecmp(NameOf(pHandle), pOther->GetString())) : -1;
        }
        return 1;
    }
    if (a == DataType_String)
    {
        if (b == DataType_String)
            return Sign(strcasecmp(GetString(), pOther->GetString()));
        if (b == DataType_Entity)
        {
            // The entity's name first and with regard to case, unlike the other order.
            ResourceHandle* pHandle = pOther->GetResourceHandle();
            return IsLoaded(pHandle) ? Sign(std::strcmp(NameOf(pHandle), GetString())) : -1;
        }
        return 1;
    }
    // From here on both types are the same. Component against String ends here with 1, although
    // both hold text.
    if (a != b)
        return 1;
    switch (a)
    {
    case DataType_Asset:
        return GetResourceHandle() == pOther->GetResourceHandle() ? 0 : -1;
    case DataType_Matrix:
    {
        const Matrix first = GetMatrix();
        const Matrix second = pOther->GetMatrix();
        return SameElements(&first.matrix[0][0], &second.matrix[0][0], 12) ? 0 : -1;
    }
    case DataType_Vector:
    {
        const Vector first = GetVector();
        const Vector second = pOther->GetVector();
        const float x[4] = {first.GetX(), first.GetY(), first.GetZ(), first.GetW()};
        const float y[4] = {second.GetX(), second.GetY(), second.GetZ(), second.GetW()};
        return SameElements(x, y, 4) ? 0 : -1;
    }
    case DataType_Component:
        return Sign(strcasecmp(GetString(), pOther->GetString()));
    default:
        // Two variables of type Invalid end here, so they are not equal to each other.
        return 1;
    }
}

// Packs by this variable's declared type, with the value resolved at the time of the call, so
// references and registry values arrive as plain arguments.
void Variable::AddToArgList(ArgList* pList) const
{
    switch (m_DataType)
    {
    case DataType_Asset:
    case DataType_Entity:
        pList->PackResourceHandle(GetResourceHandle());
        break;
    case DataType_Bool:
        pList->PackBool(GetBool());
        break;
    case DataType_Float:
        pList->PackFloat(GetFloat());
        break;
    case DataType_Int:
        pList->PackInt(GetInt());
        break;
    case DataType_Matrix:
        pList->PackMatrix(GetMatrix());
        break;
    case DataType_String:
    case DataType_Component:
        pList->PackString(GetString());
        break;
    case DataType_Vector:
        pList->PackVector(GetVector());
        break;
    default:
        VQASSERT(FALSE, "ScriptComponent:  Attempting to use unsupported %s", DataTypeToString(m_DataType));
        break;
    }
}

// Expects an empty array, since a previous one would be overwritten without being deleted. A count
// of 0 and a failed count both leave it empty.
void VariableArray::Init(PlatformStream* pStream, ScriptComponent* pScript)
{
    const int count = ReadCount(pStream, MinVariableBytes);
    if (count <= 0)
        return;
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pVariables = new Variable[count];
    m_NumVariables = count;
    // Stops at the first failure. The variables after it stay as constructed, and Uninit still
    // deletes the whole array.
    for (int i = 0; i < count && !pStream->HasFailed(); ++i)
        m_pVariables[i].Init(pStream, pScript);
}

void VariableArray::Bind()
{
    for (int i = 0; i < m_NumVariables; ++i)
        m_pVariables[i].Bind();
}

// VariableArray has no destructor, so its owner must call this. delete[] runs each Variable's
// destructor, which frees its strings, handles and heap values.
void VariableArray::Uninit()
{
    delete[] m_pVariables;
    m_pVariables = nullptr;
    m_NumVariables = 0;
}

// Searches in blob order, so the first of two equal ids wins. The pointer is valid until Uninit.
Variable* VariableArray::Find(unsigned int id)
{
    for (int i = 0; i < m_NumVariables; ++i)
        if (m_pVariables[i].GetID() == id)
            return &m_pVariables[i];
    return nullptr;
}

const char* Action::GetName() const
{
    return ScriptComponent::GetText(m_pName);
}

bool Conditional::Evaluate() const
{
    // All six operators read one three-way result. Types that do not compare give 1, so NotEqual,
    // Greater and GreaterEqual hold for them; a NaN against a number gives 0, so Equal, LessEqual
    // and GreaterEqual do.
    const int c = m_VariableA.Compare(&m_VariableB);
    switch (m_Operator)
    {
    case OperatorType_Equal:
        return c == 0;
    case OperatorType_NotEqual:
        return c != 0;
    case OperatorType_Less:
        return c < 0;
    case OperatorType_LessEqual:
        return c <= 0;
    case OperatorType_Greater:
        return c > 0;
    case OperatorType_GreaterEqual:
        return c >= 0;
    default:
        return false;
    }
}

// Handles assignment and the two comparisons first, then arithmetic by the operand types: both
// Int, mixed or Float, and last two Strings. Operands of other types leave A unchanged.
void Formula::Evaluate()
{
    const DataType a = m_VariableA.GetDataType();
    const DataType b = m_VariableB.GetDataType();
    const DataType c = m_VariableC.GetDataType();
    switch (m_FormulaType)
    {
    case FormulaType_A_Eq_B:
        // Tested here so that differing types are skipped quietly; CopyValue would assert on them.
        if (a == b)
            m_VariableA.CopyValue(&m_VariableB);
        return;
    case FormulaType_A_Eq_B_Equiv_C:
        if (a == DataType_Bool)
            m_VariableA.SetBool(m_VariableB.Compare(&m_VariableC) == 0);
        return;
    case FormulaType_A_Eq_B_NotEquiv_C:
        if (a == DataType_Bool)
            m_VariableA.SetBool(m_VariableB.Compare(&m_VariableC) != 0);
        return;
    default:
        break;
    }

    // Bool is not numeric here, although Compare accepts it as a number, so arithmetic on a Bool
    // operand falls through and stores nothing.
    const bool numeric = (b == DataType_Int || b == DataType_Float) && (c == DataType_Int || c == DataType_Float);
    if (numeric && b == DataType_Int && c == DataType_Int)
    {
        // The operands are widened so no operation overflows before Wrap. Even -2147483648 / -1
        // gives 2147483648, which Wrap turns into -2147483648.
        const long long x = m_VariableB.GetInt();
        const long long y = m_VariableC.GetInt();
        int r = 0;
        switch (m_FormulaType)
        {
        case FormulaType_A_Eq_B_Plus_C:
            r = Wrap(x + y);
            break;
        case FormulaType_A_Eq_B_Minus_C:
            r = Wrap(x - y);
            break;
        case FormulaType_A_Eq_B_Mult_C:
            r = Wrap(x * y);
            break;
        case FormulaType_A_Eq_B_Div_C:
            // A zero divisor asserts and leaves r at 0, which is still stored in A.
            if (y == 0)
                VQASSERT(FALSE, "ScriptComponent:  Formula is attempting to divide by zero.");
            else
                r = Wrap(x / y);
            break;
        default:
            break;
        }
        // The division was already done in integers: 7 / 2 gives 3, and a Float A receives 3.0,
        // not 3.5.
        if (a == DataType_Int)
            m_VariableA.SetInt(r);
        else if (a == DataType_Float)
            m_VariableA.SetFloat(static_cast<float>(r));
        else
            VQASSERT(FALSE, "ScriptComponent:  Formula's A Variable of DataType %s cannot store the result.",
                     Variable::DataTypeToString(a));
        return;
    }
    if (numeric)
    {
        // One Float operand is enough to compute in floats: Int 7 over Float 2.0 gives 3.5, which
        // a Float A keeps and an Int A gets through TruncateToInt.
        const float x = b == DataType_Int ? static_cast<float>(m_VariableB.GetInt()) : m_VariableB.GetFloat();
        const float y = c == DataType_Int ? static_cast<float>(m_VariableC.GetInt()) : m_VariableC.GetFloat();
        float r = 0.0f;
        switch (m_FormulaType)
        {
        case FormulaType_A_Eq_B_Plus_C:
            r = x + y;
            break;
        case FormulaType_A_Eq_B_Minus_C:
            r = x - y;
            break;
        case FormulaType_A_Eq_B_Mult_C:
            r = x * y;
            break;
        case FormulaType_A_Eq_B_Div_C:
            if (y == 0.0f)
                VQASSERT(FALSE, "ScriptComponent:  Formula is attempting to divide by zero.");
            else
                r = x / y;
            break;
        default:
            break;
        }
        if (a == DataType_Int)
            m_VariableA.SetInt(Math::TruncateToInt(r));
        else if (a == DataType_Float)
            m_VariableA.SetFloat(r);
        else
            VQASSERT(FALSE, "ScriptComponent:  Formula's A Variable of DataType %s cannot store the result.",
                     Variable::DataTypeToString(a));
        return;
    }
    // Only Plus has a meaning for two texts; the other operators leave A as it was.
    if (b == DataType_String && c == DataType_String && m_FormulaType == FormulaType_A_Eq_B_Plus_C)
    {
        if (a != DataType_String)
        {
            VQASSERT(FALSE, "ScriptComponent:  Formula's A Variable of DataType %s cannot store the result.",
                     Variable::DataTypeToString(a));
            return;
        }
        // Joined in a local buffer before A is written, because B or C may refer to A and its old
        // text must last until both are read. The buffer has room for 259 characters and the
        // terminator.
        char joined[260];
        String::Format(joined, sizeof(joined), "%s%s", m_VariableB.GetString(), m_VariableC.GetString());
        m_VariableA.SetString(joined);
    }
}
} // namespace Script
