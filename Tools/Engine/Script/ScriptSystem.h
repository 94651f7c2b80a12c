#pragma once
// The in-memory graph of a visual script: typed variables (local values, references to another
// element's variable, registry values), the five element kinds and the links between them. Built by
// VScriptComponent from the level editor's "Data" blob; run on the main thread inside the channel
// tree's event delivery.
#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Foundation/VQMath.h"

class ArgList;
class ArgSig;
class Channel;
class PlatformStream;
class RegistryHandle;
class ResourceHandle;
class ScriptComponent;
class StringRef;

namespace Script
{
// Fixed underlying types: the blob may hold any number, and every int is then a value of the type.
enum DataType : int
{
    DataType_Invalid = 0,
    DataType_Asset = 1,
    DataType_Bool = 2,
    DataType_Entity = 3,
    DataType_Float = 4,
    DataType_Int = 5,
    DataType_Matrix = 6,
    DataType_String = 7,
    DataType_Vector = 8,
    DataType_Component = 9,
};

enum Scope : int
{
    Scope_Local = 0,
    Scope_Reference = 1,
    Scope_Registry = 2,
};

enum OperatorType : int
{
    OperatorType_Equal = 0,
    OperatorType_NotEqual = 1,
    OperatorType_Less = 2,
    OperatorType_LessEqual = 3,
    OperatorType_Greater = 4,
    OperatorType_GreaterEqual = 5,
};

enum FormulaType : int
{
    FormulaType_Invalid = 0,
    FormulaType_A_Eq_B = 1,
    FormulaType_A_Eq_B_Equiv_C = 2,
    FormulaType_A_Eq_B_NotEquiv_C = 3,
    FormulaType_A_Eq_B_Plus_C = 4,
    FormulaType_A_Eq_B_Minus_C = 5,
    FormulaType_A_Eq_B_Mult_C = 6,
    FormulaType_A_Eq_B_Div_C = 7,
};

class Element;

/// No entity: the empty id, or the all-NUL id the editor writes for none.
bool IsEmptyID(const ResourceID& id);

/// Reads an i32 count of records of at least `minBytesEach` bytes: a negative count, or one that
/// cannot fit the rest of the blob, fails the stream. -1 once the stream has failed.
int ReadCount(PlatformStream* pStream, unsigned int minBytesEach);

/// A variable of another element, by ids until the graph is bound.
struct VariableRef
{
    unsigned int m_RefElementID;
    /// The element with that id once bound; null when none has it.
    Element* m_pRefElement;
    unsigned int m_RefID;
};

/// One typed value. Read by the getter of its type (a text, handle, vector or matrix is held by
/// reference, so another type's storage is never read or written: a mismatch asserts, a getter
/// then gives its default and a setter writes nothing).
class Variable
{
public:
    Variable();
    ~Variable();
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

    /// Reads one variable record of a blob (strings through the loading component's table).
    void Init(PlatformStream* pStream, ScriptComponent* pScript);
    /// Resolves a reference within the owning component's graph.
    void Bind();
    /// Frees its string, releases its handle and deletes an owned vector or matrix.
    void Uninit();

    unsigned int GetID() const { return m_ID; }
    DataType GetDataType() const { return m_DataType; }
    Scope GetScope() const { return m_Scope; }
    const VariableRef& GetVariableRef() const { return m_VariableRef; }

    bool GetBool() const;
    float GetFloat() const;
    int GetInt() const;
    /// String and Component: the pooled text, "" when unset or unresolved.
    const char* GetString() const;
    /// Asset and Entity; no reference is added for the caller.
    ResourceHandle* GetResourceHandle() const;
    Vector GetVector() const;
    Matrix GetMatrix() const;

    void SetBool(bool value);
    void SetFloat(float value);
    void SetInt(int value);
    void SetString(const char* pValue);
    /// Takes a reference on the new handle, releases the old one.
    void SetResourceHandle(ResourceHandle* pHandle);
    void SetVector(const Vector& value);
    void SetMatrix(const Matrix& value);

    /// Both of one type (else asserts and copies nothing).
    void CopyValue(const Variable* pOther);
    /// 0 when equal; see the rules in the source.
    int Compare(const Variable* pOther) const;
    /// Appends the value as one argument; Invalid asserts and appends nothing.
    void AddToArgList(ArgList* pList) const;

    static const char* DataTypeToString(int type);

private:
    /// The referenced variable, or null when the reference is unresolved.
    const Variable* Target() const;
    bool CheckGet(DataType a, DataType b, bool twoNames) const;
    bool CheckSet(DataType a, DataType b, bool twoNames, bool component) const;

    unsigned int m_ID;
    Scope m_Scope;
    DataType m_DataType;
    ScriptComponent* m_pScript;
    /// What the storage code of the blob set: false for an unsupported code (no value at all).
    bool m_HasStorage;
    VariableRef m_VariableRef;
    RegistryHandle* m_pRegistryHandle;
    ResourceHandle* m_pResourceHandle;
    bool m_Bool;
    float m_Float;
    int m_Int;
    StringRef* m_pString;
    Matrix* m_pMatrix;
    Vector* m_pVector;
};

/// A count and an array of variables read from a blob; shared by actions and events.
struct VariableArray
{
    VariableArray() : m_NumVariables(0), m_pVariables(nullptr) {}
    void Init(PlatformStream* pStream, ScriptComponent* pScript);
    void Bind();
    void Uninit();
    /// The first with that id, or null.
    Variable* Find(unsigned int id);

    int m_NumVariables;
    Variable* m_pVariables;
};

struct Action
{
    Action() : m_pName(nullptr) {}
    const char* GetName() const;

    StringRef* m_pName;
    VariableArray m_Variables;
};

struct Event
{
    Event() : m_pChannelName(nullptr), m_pEventName(nullptr) {}

    StringRef* m_pChannelName;
    StringRef* m_pEventName;
    VariableArray m_Variables;
};

class Conditional
{
public:
    Conditional() : m_Operator(OperatorType_Equal) {}
    bool Evaluate() const;

    OperatorType m_Operator;
    Variable m_VariableA;
    Variable m_VariableB;
};

class Formula
{
public:
    Formula() : m_FormulaType(FormulaType_Invalid) {}
    /// Stores into variable A.
    void Evaluate();
    Variable* GetVariableA() { return &m_VariableA; }
    Variable* GetVariableB() { return &m_VariableB; }
    Variable* GetVariableC() { return &m_VariableC; }

    FormulaType m_FormulaType;
    Variable m_VariableA;
    Variable m_VariableB;
    Variable m_VariableC;
};

struct Link
{
    unsigned int m_FromElement;
    StringRef* m_pFromOutput;
    unsigned int m_ToElement;
    /// Kept, not used when running.
    StringRef* m_pToInput;
};

/// One node of the graph.
class Element
{
public:
    Element() : m_pScript(nullptr), m_ID(0) {}
    virtual ~Element() {}
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    /// Reads the element id and the kind's body.
    virtual void Init(PlatformStream* pStream, ScriptComponent* pScript);
    virtual void Bind() {}
    virtual void Uninit() {}
    virtual void InitBindings() {}
    virtual void UninitBindings() {}
    virtual void OnEvent(const ArgList& list) {}
    virtual void Execute() {}
    virtual Variable* GetVariable(unsigned int id) { return nullptr; }

    enum
    {
        /// Far beyond any legitimate graph (a chain of a thousand elements runs), and with the stack
        /// bound below well inside the main thread's stack.
        MaxExecutionDepth = 8192,
        MaxExecutionStackBytes = 4 * 1024 * 1024,
    };

    /// Runs the elements linked from that output (compared without regard to case), or from every
    /// output when null, depth first in link order. A run nested deeper than MaxExecutionDepth or
    /// MaxExecutionStackBytes (its links loop) asserts and stops until its outermost call returns.
    void ExecuteChildren(const char* pOutput);

    unsigned int GetID() const { return m_ID; }
    ScriptComponent* GetScript() const { return m_pScript; }

protected:
    /// The trace switch and the watch list both allow printing for the owning entity.
    bool ShowExecution() const;
    /// The owning component's name.
    const char* GetScriptName() const;

    ScriptComponent* m_pScript;
    unsigned int m_ID;
};

class GlobalActionElement : public Element
{
public:
    void Init(PlatformStream* pStream, ScriptComponent* pScript) override;
    void Bind() override;
    void Uninit() override;
    /// Prints the trace line and runs the named action; its links are not followed.
    void Execute() override;
    Variable* GetVariable(unsigned int id) override { return m_Action.m_Variables.Find(id); }

    const Action& GetAction() const { return m_Action; }

private:
    /// The named action of the game and the engine's systems (its own file).
    void RunAction();

    Action m_Action;
};

class EntityActionElement : public Element
{
public:
    EntityActionElement() : m_pHandle(nullptr) {}
    void Init(PlatformStream* pStream, ScriptComponent* pScript) override;
    void Bind() override;
    void Uninit() override;
    /// Executes the method named by the action on the target's channel (target handle, then each
    /// variable); its links are not followed.
    void Execute() override;
    Variable* GetVariable(unsigned int id) override { return m_Action.m_Variables.Find(id); }

private:
    ResourceHandle* m_pHandle;
    Action m_Action;
};

class EntityEventElement : public Element
{
public:
    EntityEventElement() : m_pHandle(nullptr), m_pListenHandle(nullptr), m_pListenChannel(nullptr) {}
    void Init(PlatformStream* pStream, ScriptComponent* pScript) override;
    void Bind() override;
    void Uninit() override;
    void InitBindings() override;
    void UninitBindings() override;
    /// Stores argument i into variable i, then runs every link leaving the element.
    void OnEvent(const ArgList& list) override;
    Variable* GetVariable(unsigned int id) override { return m_Event.m_Variables.Find(id); }

    bool IsListening() const { return m_pListenChannel != nullptr; }

private:
    /// The channel to listen on (the source's or the named type's), null when there is none.
    Channel* ResolveChannel(bool assertNotLoaded);
    void BuildArgSig(ArgSig* pSig);

    ResourceHandle* m_pHandle;
    Event m_Event;
    /// Holds a reference on the handle whose channel the listener is on while listening.
    ResourceHandle* m_pListenHandle;
    Channel* m_pListenChannel;
};

class ConditionalElement : public Element
{
public:
    void Init(PlatformStream* pStream, ScriptComponent* pScript) override;
    void Bind() override;
    void Uninit() override;
    void Execute() override;

    Conditional& GetConditional() { return m_Conditional; }

private:
    Conditional m_Conditional;
};

class FormulaElement : public Element
{
public:
    void Init(PlatformStream* pStream, ScriptComponent* pScript) override;
    void Bind() override;
    void Uninit() override;
    void Execute() override;
    Variable* GetVariable(unsigned int id) override;

    Formula& GetFormula() { return m_Formula; }

private:
    Formula m_Formula;
};
} // namespace Script
