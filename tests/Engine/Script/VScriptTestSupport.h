#pragma once
// Visual-script "Data" blobs for tests, written field by field as the level editor writes them, and
// a fixture that loads them onto enabled host entities.
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Script/ScriptComponent.h"
#include "Tools/Engine/Script/ScriptSystem.h"
#include "Tools/Engine/Script/VScriptComponent.h"
#include "Tools/Engine/Script/VScriptEntity.h"
#include "tests/Engine/Script/ScriptTestSupport.h"

#include <algorithm>
#include <cstring>
#include <vector>

/// A little-endian blob, written field by field as the editor does.
class Blob
{
public:
    Blob& Int(int value)
    {
        unsigned int bits = static_cast<unsigned int>(value);
        for (int i = 0; i < 4; ++i)
            m_Bytes.push_back(static_cast<char>(bits >> (8 * i)));
        return *this;
    }
    Blob& UInt(unsigned int value) { return Int(static_cast<int>(value)); }
    Blob& Float(float value)
    {
        unsigned int bits;
        std::memcpy(&bits, &value, 4);
        return UInt(bits);
    }
    Blob& Text(const char* pText)
    {
        m_Bytes.insert(m_Bytes.end(), pText, pText + std::strlen(pText) + 1);
        return *this;
    }
    Blob& Id(const char* pText)
    {
        char id[37] = {};
        std::memcpy(id, pText, std::min<size_t>(std::strlen(pText), 36));
        m_Bytes.insert(m_Bytes.end(), id, id + 37);
        return *this;
    }
    /// The string table and the element counts: (global, entity action, event, conditional, formula).
    Blob& Header(const std::vector<const char*>& strings, int elements, std::vector<int> kinds)
    {
        Int(static_cast<int>(strings.size()));
        for (const char* pText : strings)
            Text(pText);
        Int(elements);
        for (int count : kinds)
            Int(count);
        return *this;
    }
    // Variable records: id, data type, storage code, value.
    Blob& LocalInt(unsigned int id, int value) { return UInt(id).Int(Script::DataType_Int).Int(2).Int(value); }
    Blob& LocalFloat(unsigned int id, float value) { return UInt(id).Int(Script::DataType_Float).Int(2).Float(value); }
    Blob& LocalBool(unsigned int id, int raw) { return UInt(id).Int(Script::DataType_Bool).Int(2).Int(raw); }
    Blob& LocalString(unsigned int id, unsigned int text)
    {
        return UInt(id).Int(Script::DataType_String).Int(2).UInt(text);
    }
    Blob& LocalEntity(unsigned int id, const char* pId) { return UInt(id).Int(Script::DataType_Entity).Int(2).Id(pId); }
    Blob& LocalAsset(unsigned int id, unsigned int text)
    {
        return UInt(id).Int(Script::DataType_Asset).Int(2).UInt(text);
    }
    Blob& Ref(unsigned int id, Script::DataType type, unsigned int element, unsigned int variable)
    {
        return UInt(id).Int(type).Int(0).UInt(element).UInt(variable);
    }
    Blob& Link(unsigned int from, unsigned int output, unsigned int to, unsigned int input)
    {
        return UInt(from).UInt(output).UInt(to).UInt(input);
    }

    std::vector<char> m_Bytes;
};

/// One variable of an action, in the blob's local form.
struct Var
{
    Script::DataType m_Type;
    int m_Int;
    float m_Float;
    const char* m_pText;
    Vector m_Vector;
};
inline Var B(bool value)
{
    return {Script::DataType_Bool, value ? 1 : 0, 0.0f, nullptr, Vector(0.0f, 0.0f, 0.0f)};
}
inline Var I(int value)
{
    return {Script::DataType_Int, value, 0.0f, nullptr, Vector(0.0f, 0.0f, 0.0f)};
}
inline Var F(float value)
{
    return {Script::DataType_Float, 0, value, nullptr, Vector(0.0f, 0.0f, 0.0f)};
}
inline Var S(const char* pText)
{
    return {Script::DataType_String, 0, 0.0f, pText, Vector(0.0f, 0.0f, 0.0f)};
}
/// An entity by id; "" for none.
inline Var E(const char* pId)
{
    return {Script::DataType_Entity, 0, 0.0f, pId, Vector(0.0f, 0.0f, 0.0f)};
}
/// An asset by id text; "" for none.
inline Var A(const char* pId)
{
    return {Script::DataType_Asset, 0, 0.0f, pId, Vector(0.0f, 0.0f, 0.0f)};
}
inline Var V(float x, float y, float z)
{
    return {Script::DataType_Vector, 0, 0.0f, nullptr, Vector(x, y, z)};
}

/// A graph of one global action (element 1) with the variables given (ids 1, 2, ...).
inline Blob ActionGraph(const char* pName, const std::vector<Var>& vars)
{
    std::vector<const char*> strings = {pName};
    for (const Var& var : vars)
        if (var.m_Type == Script::DataType_String || var.m_Type == Script::DataType_Asset)
            strings.push_back(var.m_pText);
    Blob blob;
    blob.Header(strings, 1, {1, 0, 0, 0, 0});
    blob.Int(0).UInt(1).UInt(1).Int(static_cast<int>(vars.size()));
    unsigned int text = 2;
    unsigned int id = 1;
    for (const Var& var : vars)
    {
        switch (var.m_Type)
        {
        case Script::DataType_Bool:
            blob.LocalBool(id, var.m_Int);
            break;
        case Script::DataType_Int:
            blob.LocalInt(id, var.m_Int);
            break;
        case Script::DataType_Float:
            blob.LocalFloat(id, var.m_Float);
            break;
        case Script::DataType_String:
            blob.LocalString(id, text++);
            break;
        case Script::DataType_Asset:
            blob.LocalAsset(id, text++);
            break;
        case Script::DataType_Entity:
            blob.LocalEntity(id, var.m_pText);
            break;
        default:
            blob.UInt(id).Int(Script::DataType_Vector).Int(2);
            blob.Float(var.m_Vector.vector.x).Float(var.m_Vector.vector.y).Float(var.m_Vector.vector.z).Float(0.0f);
            break;
        }
        ++id;
    }
    blob.Int(0);
    return blob;
}
/// A script named "Script" loaded from the blob onto the host, which owns it.
inline VScriptComponent* AttachScript(Entity* pHost, const Blob& blob)
{
    VScriptComponent* pScript = new VScriptComponent;
    pScript->Component::Init("Script", pHost, true);
    pScript->LoadGraph(blob.m_Bytes.data(), static_cast<unsigned int>(blob.m_Bytes.size()));
    pHost->AddComponent(pScript);
    pHost->SetComponentStates();
    return pScript;
}

/// Entities and scripts on a running resource system, freed at tear-down.
class VScriptFixture : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        Entity::Register();
        Component::Register();
        VScriptComponent::Register();
        VScriptEntity::Register();
        ScriptComponent::InitSystem();
    }
    void TearDown() override
    {
        for (Entity* pEntity : m_Entities)
        {
            pEntity->Unbind();
            m_pResources->RemoveResource(pEntity);
            pEntity->Uninit();
            delete pEntity;
        }
        m_Entities.clear();
        ScriptComponent::ClearDisplayExecution();
        ScriptComponent::UninitSystem();
        ScriptTest::TearDown();
    }

    /// An enabled entity, added and bound.
    Entity* MakeEntity(const char* pName, const char* pId = nullptr)
    {
        Entity* pEntity = new Entity;
        if (pId)
            pEntity->Resource::Init(ResourceID(pId), pName, false);
        else
            pEntity->Init(pName, false);
        pEntity->SetState(ObjectState::Activate());
        m_pResources->AddResource(pEntity);
        pEntity->Bind();
        m_Entities.push_back(pEntity);
        return pEntity;
    }
    /// A script named "Script" on a new enabled host entity, loaded from the blob.
    VScriptComponent* Load(const Blob& blob, Entity** ppHost = nullptr)
    {
        Entity* pHost = MakeEntity("Host");
        if (ppHost)
            *ppHost = pHost;
        return AttachScript(pHost, blob);
    }

    std::vector<Entity*> m_Entities;
};
