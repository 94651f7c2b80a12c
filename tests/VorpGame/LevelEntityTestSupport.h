#pragma once
// Level text for the game's entity tests: entity and component blocks as the editor exports them,
// and a fixture over a running physics world and the anim-tree tests' three-bone model that loads,
// adds and binds the entities of one scene and takes them down again in reverse order, and its
// form with the render-safe block open and the common types registered.
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "Tools/Engine/Physics/PhysicsSystem.h"
#include "Tools/Engine/Physics/SplineComponent.h"
#include "Tools/Engine/Physics/TriggerComponent.h"
#include "Tools/MkData/DataCommands.h"
#include "VorpGame/CharacterEntity.h"
#include "VorpGame/ModelEntity.h"
#include "VorpGame/MovingPlatformToyEntity.h"
#include "VorpGame/NPCEntities.h"
#include "VorpGame/TraversalPlaneEntity.h"
#include "VorpGame/VorpGame.h"
#include "tests/Engine/Anim/AnimTreeComponentTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace LevelText
{
inline std::string EntityText(const char* pType, const char* pId, const char* pName, const std::string& components,
                              const std::string& fields)
{
    return std::string("<_Object name=\"Entity\" type=\"QN.Data.Level.") + pType +
           "\">\n<_Object name=\"EntityData\" type=\"QN.Data.Level.EntityData\">\n"
           "<_Object name=\"ResourceData\" type=\"System.Byte[]\"><id>" +
           pId + "</id><string>" + pName +
           "</string><int>1</int><float>1000</float></_Object>\n"
           "<_Object name=\"Data\" type=\"System.Byte[]\"><int>1</int></_Object>\n"
           "<_Object name=\"Components\" type=\"System.Collections.ArrayList\">\n" +
           components + "</_Object>\n</_Object>\n" + fields + "</_Object>\n";
}

inline std::string ComponentHead(const char* pType, const char* pName)
{
    return std::string("<_Object name=\"Component\" type=\"QN.Data.Level.") + pType +
           "\">\n<_Object name=\"ComponentData\" type=\"QN.Data.Level.ComponentData\">\n"
           "<_Object name=\"Name\" type=\"System.String\">" +
           pName + "</_Object>\n<_Object name=\"Enable\" type=\"System.Boolean\">true</_Object>\n</_Object>\n";
}

inline std::string ModelText(const char* pName = "ModelComponent")
{
    return ComponentHead("ModelComponentData", pName) +
           "<_Object name=\"ModelAsset\" type=\"QN.Utility.Util.IntermediateAsset\">Hero.model</_Object>\n"
           "<_Object name=\"RenderType\" type=\"System.Enum\">Static</_Object>\n"
           "<_Object name=\"ObjectIdType\" type=\"System.Enum\">Static</_Object>\n"
           "<_Object name=\"CameraFacing\" type=\"System.Enum\">None</_Object>\n</_Object>\n";
}

/// A body of `mass` on `pLayer`: a unit box unless a volume type, shape and dimensions are given.
inline std::string BodyText(const char* pName, const char* pLayer, float mass, const char* pVolumeType = "RigidBody",
                            const char* pShape = "Box", const char* pDimensions = "1 1 1")
{
    return ComponentHead("PhysicsComponentData", pName) + "<_Object name=\"CollisionLayer\" type=\"System.Enum\">" +
           pLayer +
           "</_Object>\n<_Object name=\"TraversableType\" type=\"System.Enum\">None</_Object>\n"
           "<_Object name=\"UseVolume\" type=\"System.Boolean\">true</_Object>\n"
           "<_Object name=\"VolumeType\" type=\"System.Enum\">" +
           pVolumeType +
           "</_Object>\n<_Object name=\"Volume\" type=\"QN.Data.Common.Volume\">\n"
           "<_Object name=\"Shape\" type=\"System.Enum\">" +
           pShape + "</_Object>\n<_Object name=\"Dimensions\" type=\"Microsoft.DirectX.Vector3\">" + pDimensions +
           "</_Object>\n</_Object>\n"
           "<_Object name=\"VolumeMass\" type=\"System.Single\">" +
           std::to_string(mass) + "</_Object>\n</_Object>\n";
}

inline std::string MatrixField(const char* pName, const char* pMatrix)
{
    return std::string("<_Object name=\"") + pName + "\" type=\"Microsoft.DirectX.Matrix\">" + pMatrix + "</_Object>\n";
}

inline std::string Field(const char* pName, const char* pType, const std::string& value)
{
    return std::string("<_Object name=\"") + pName + "\" type=\"" + pType + "\">" + value + "</_Object>\n";
}

/// Anchors only: every anchor's handles sit on it, so the curve is the polyline.
inline std::string SplineText(const std::vector<Vector>& anchors)
{
    std::string vertices;
    for (const Vector& a : anchors)
        for (int k = 0; k < 3; ++k)
            vertices +=
                std::to_string(a.GetX()) + " " + std::to_string(a.GetY()) + " " + std::to_string(a.GetZ()) + "  ";
    return ComponentHead("SplineComponentData", "SplineComponent") +
           "<_Object name=\"Spline\" type=\"QN.Data.Common.Spline\">\n"
           "<_Object name=\"Vertices\" type=\"Microsoft.DirectX.Vector3[]\">" +
           vertices + "</_Object>\n</_Object>\n" + MatrixField("LocalMatrix", "1 0 0  0 1 0  0 0 1  0 0 0") +
           "</_Object>\n";
}

/// A character without a body far from the origin, so only what a test feeds it touches anything;
/// `pPlayerType` "Human" or "AI".
inline std::string FarCharacterText(const char* pId, const char* pName, const char* pPlayerType)
{
    return EntityText("CharacterEntityData", pId, pName, "",
                      Field("CharacterPrefix", "System.String", "Hero") + Field("MaxHP", "System.Single", "3") +
                          Field("TraversalPlane", "System.Guid", "00000000-0000-0000-0000-000000000000") +
                          MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  500 0 0") +
                          Field("PlayerType", "System.Enum", pPlayerType) +
                          Field("RoamPathMovementType", "System.Enum", "Looping"));
}

} // namespace LevelText

/// A game object for one test, whose current level database is `pDatabase` (none: no request); the
/// previous game object comes back with its end. `pPrevious` is read before the game's constructor
/// makes itself the game object. It records the prefixes it is asked to unlock the next level of,
/// in place of the progression's registry keys, which the entity tests do not load.
class ScopedLevelGame : public VorpGame
{
public:
    ScopedLevelGame(GameSystem* pPrevious, const char* pDatabase = nullptr) : m_pPrevious(pPrevious)
    {
        if (pDatabase)
            OnLoadLevel(ArgList("OnLoadLevel", pDatabase, ""));
    }
    ~ScopedLevelGame() override { m_pGameSystem = m_pPrevious; }

    void UnlockNextLevel(char* pPrefix) override
    {
        m_LastUnlockedPrefix = pPrefix ? pPrefix : "";
        ++m_NumUnlockRequests;
    }
    const char* GetLastUnlockedPrefix() const { return m_LastUnlockedPrefix.c_str(); }
    int GetNumUnlockRequests() const { return m_NumUnlockRequests; }

private:
    GameSystem* m_pPrevious;
    std::string m_LastUnlockedPrefix;
    int m_NumUnlockRequests = 0;
};

class LevelEntityTest : public AnimTreeComponentTest
{
protected:
    void TearDownEntities()
    {
        for (auto it = m_Loaded.rbegin(); it != m_Loaded.rend(); ++it)
        {
            (*it)->Unbind();
            ResourceSystem::Instance()->RemoveResource(*it);
            (*it)->Uninit();
            delete *it;
        }
        m_Loaded.clear();
        ResourceSystem::Instance()->FlushChannelQueue();
    }

    /// Loads, adds and binds the entities of one scene; returns the last.
    Entity* Load(const std::string& entities)
    {
        const std::vector<Entity*> loaded = LoadAll(entities, 8);
        return loaded.empty() ? nullptr : loaded.back();
    }

    /// Loads, adds and binds at most `count` entities of one scene; returns them in order.
    std::vector<Entity*> LoadAll(const std::string& entities, int count)
    {
        const std::string text = "<_Object name=\"Scene\" type=\"QN.Data.Level.SceneData\">\n"
                                 "<_Object name=\"Entities\" type=\"System.Collections.ArrayList\">\n" +
                                 entities + "</_Object>\n</_Object>\n";
        const std::string data = MkData::MakeObjectData(text, "scene", ICompression::COMPLEVEL_NONE);
        std::vector<char> bytes(data.begin(), data.end());
        MemoryInputStream stream;
        stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
        ObjectSerializer serializer;
        EXPECT_TRUE(serializer.Load(&stream));
        std::vector<Entity*> loaded(count, nullptr);
        loaded.resize(Entity::LoadEntities(&serializer, loaded.data(), count));
        for (Entity* pEntity : loaded)
        {
            ResourceSystem::Instance()->AddResource(pEntity);
            pEntity->Prebind();
            pEntity->Bind();
            m_Loaded.push_back(pEntity);
        }
        return loaded;
    }

    /// One frame as the engine runs it: the passes over every loaded resource around the step.
    static void Frame(float dt)
    {
        ResourceSystem* pSystem = ResourceSystem::Instance();
        pSystem->Tick(dt);
        pSystem->PostTick(dt);
        PhysicsSystem::Instance()->StepWorld(dt);
        pSystem->Resolve();
        pSystem->PostResolve();
        pSystem->FlushChannelQueue();
    }

    /// A platform on a straight spline of `length` along x from the origin.
    MovingPlatformToyEntity* LoadPlatform(const char* pStyle, float speed, float start, float easeBuffer = 0.0f,
                                          float easeFactor = 0.0f, float length = 10.0f, bool withBody = false)
    {
        std::string components =
            LevelText::SplineText({Vector(0.0f, 0.0f, 0.0f), Vector(length, 0.0f, 0.0f)}) + LevelText::ModelText();
        if (withBody)
            components += LevelText::BodyText("PhysicsComponent", "EnvironmentMovable", 10.0f);
        components += LevelText::ComponentHead("AnimTreeComponentData", "AnimTreeComponent") + "</_Object>\n";
        std::string fields = LevelText::Field("BeginMoving", "System.Boolean", "true");
        fields += LevelText::Field("SplineSpeed", "System.Single", std::to_string(speed));
        fields += LevelText::Field("EaseBuffer", "System.Single", std::to_string(easeBuffer));
        fields += LevelText::Field("EaseFactor", "System.Single", std::to_string(easeFactor));
        fields += LevelText::Field("SplineStart", "System.Single", std::to_string(start));
        fields += LevelText::Field("SplineMovementStyle", "System.Enum", pStyle);
        fields += LevelText::MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  0 0 0");
        return dynamic_cast<MovingPlatformToyEntity*>(Load(LevelText::EntityText(
            "MovingPlatformToyEntityData", "00000000-0000-0000-0000-0000000006b1", "Platform", components, fields)));
    }

    std::vector<Entity*> m_Loaded;
};

/// Level entities over a running world: the render-safe block open, a frame time of `kStep`, and the
/// component and entity types of placed models, platforms and characters registered.
class LevelWorldTest : public LevelEntityTest
{
public:
    static constexpr float kStep = 1.0f / 60.0f;

protected:
    void SetUp() override
    {
        LevelEntityTest::SetUp();
        InitWorld();
        Engine::Instance()->TestSetInRenderSafeBlock(true);
        Engine::Instance()->TestSetDeltaSeconds(kStep);
        ModelComponent::Register();
        PhysicsComponent::Register();
        SplineComponent::Register();
        TriggerComponent::Register();
        TraversalPlaneEntity::Register();
        ModelEntity::Register();
        MovingPlatformToyEntity::Register();
        CharacterEntity::Register();
        DefensiveNPCEntity::Register();
        OffensiveNPCEntity::Register();
    }

    /// One frame as the engine runs it: the passes over every loaded resource around the step.
    void Frame(float dt = kStep)
    {
        ResourceSystem* pSystem = ResourceSystem::Instance();
        pSystem->Tick(dt);
        pSystem->PostTick(dt);
        PhysicsSystem::Instance()->StepWorld(dt);
        pSystem->Resolve();
        pSystem->PostResolve();
        pSystem->FlushChannelQueue();
    }

    void TearDown() override
    {
        TearDownEntities();
        Engine::Instance()->TestSetDeltaSeconds(0.0f);
        Engine::Instance()->TestSetInRenderSafeBlock(false);
        LevelEntityTest::TearDown();
    }
};
