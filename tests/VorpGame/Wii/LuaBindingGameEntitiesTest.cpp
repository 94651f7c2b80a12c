// The game entity classes over the engine: the camera behaviour entity's switches with their
// defaults and its booleans passed as 1 and 0, the focal entity of the current behaviour, the border
// sides a script names, a character's Reset forms reaching an override, the character's own search
// list seen through every value the search gave, and the cursor reached by its cast.
#include "VorpGame/CursorEntity.h"
#include "tests/Engine/Camera/CameraBehaviorsTestSupport.h"
#include "tests/VorpGame/LevelEntityTestSupport.h"
#include "tests/VorpGame/Wii/LuaBindingEngineTestSupport.h"
#include "tests/VorpGame/Wii/LuaBindingTestSupport.h"

#include <string>
#include <vector>

namespace
{
/// Records each switch onto it and keeps the focal entity it is given.
class RecordingBehavior : public CameraBehavior
{
public:
    // The arguments of one switch, as they arrived from the binding.
    struct Switch
    {
        int m_ResetToDefault;
        CameraBlendType m_BlendType;
        float m_BlendRate;
    };

    // Records first, then lets the base class do the switch, so the camera entity behaves as it
    // would with an ordinary behaviour.
    bool SwitchOn(int resetToDefault, CameraBlendType blendType, float blendRate) override
    {
        m_Switches.push_back({resetToDefault, blendType, blendRate});
        return CameraBehavior::SwitchOn(resetToDefault, blendType, blendRate);
    }
    ResourceHandle* GetFocalEntity() override { return m_pFocal; }
    // Keeps the bare pointer and takes no reference, so the entity behind the handle must live as
    // long as the test looks at it. The name is ignored.
    void SetFocalEntity(ResourceHandle* pEntity, const char*) override { m_pFocal = pEntity; }
    // Opens the inherited value to the tests, as the int it is stored as.
    int GetIgnoreInputs() const { return m_IgnoreInputs; }

    std::vector<Switch> m_Switches;
    ResourceHandle* m_pFocal = nullptr;
};

// A camera entity with the recorder among its behaviours, known to scripts as "cam".
class LuaBindingCameraTest : public CameraBehaviorsTest
{
protected:
    void SetUp() override
    {
        CameraBehaviorsTest::SetUp();
        MakeEntity();
        // Handed to the camera entity under the name scripts use for it; the fixture keeps a
        // pointer for checking and does not delete it.
        m_pRecorder = new RecordingBehavior;
        ASSERT_TRUE(m_pEntity->AddInitBehavior(m_pRecorder, "Recorder", false));
        m_Lua.Push(m_pEntity, "_p_CameraBehaviorEntity");
        lua_setglobal(m_Lua.m_pState, "cam");
    }
    void TearDown() override
    {
        // The script's objects go first, while the camera entity and the entities made by the test
        // still exist.
        lua_pushnil(m_Lua.m_pState);
        lua_setglobal(m_Lua.m_pState, "cam");
        m_Lua.Collect();
        // These are removed before the base's TearDown, while the resource system can still let go
        // of them.
        for (Entity* pEntity : m_Entities)
        {
            ResourceSystem::Instance()->RemoveResource(pEntity);
            pEntity->Uninit();
            delete pEntity;
        }
        CameraBehaviorsTest::TearDown();
    }

    // Makes a loaded entity and returns its handle. The entity is noted in m_Entities, so TearDown
    // deletes it and the test must not.
    ResourceHandle* MakeEntityHandle(const char* pName)
    {
        Entity* pEntity = new Entity;
        pEntity->Init(ResourceID(pName), pName, true);
        ResourceSystem::Instance()->AddResource(pEntity);
        m_Entities.push_back(pEntity);
        return pEntity->GetHandle();
    }

    LuaBindingState m_Lua;
    RecordingBehavior* m_pRecorder = nullptr;
    std::vector<Entity*> m_Entities;
};
} // namespace

TEST_F(LuaBindingCameraTest, SwitchesLeftOutArgumentsTakeResetNoBlendAndRateZeroPointThree)
{
    // The recorder is the current behaviour after every case, so each later case switches to
    // SideScrolling first and then comes back by name or by restoring. A nil in first place still
    // counts as an argument: it gives 0, whereas leaving it out gives 1. Any string is true and
    // gives 1.
    const struct
    {
        const char* m_pCode;
        int m_ResetToDefault;
        CameraBlendType m_BlendType;
        float m_BlendRate;
    } cases[] = {
        {"return cam:SetCurrentBehavior('Recorder')", 1, BlendType_None, 0.3f},
        {"cam:SetCurrentBehavior('SideScrolling', false, Engine.BlendType_Linear, 0.5)\n"
         "return cam:RestorePreviousBehavior()",
         1, BlendType_None, 0.3f},
        {"cam:SetCurrentBehavior('SideScrolling')\n"
         "return Engine.CameraBehaviorEntity_SetCurrentBehavior(cam, 'Recorder', false, Engine.BlendType_Filtered)",
         0, BlendType_Filtered, 0.3f},
        {"cam:SetCurrentBehavior('SideScrolling')\n"
         "return cam:SetCurrentBehavior('Recorder', 'any true value', Engine.BlendType_Linear, 2.5)",
         1, BlendType_Linear, 2.5f},
        {"cam:SetCurrentBehavior('SideScrolling')\n"
         "return cam:RestorePreviousBehavior(nil, Engine.BlendType_Linear)",
         0, BlendType_Linear, 0.3f},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.m_pCode);
        // Emptied for each case, so that exactly one switch onto the recorder can be required;
        // switches to SideScrolling do not reach it.
        m_pRecorder->m_Switches.clear();
        EXPECT_EQ("true", m_Lua.Run(item.m_pCode));
        EXPECT_EQ("Recorder", m_Lua.Run("return cam:GetCurrentBehaviorName()"));
        // Stops the test before index 0 is read from an empty list.
        ASSERT_EQ(1u, m_pRecorder->m_Switches.size());
        EXPECT_EQ(item.m_ResetToDefault, m_pRecorder->m_Switches[0].m_ResetToDefault);
        EXPECT_EQ(item.m_BlendType, m_pRecorder->m_Switches[0].m_BlendType);
        EXPECT_EQ(item.m_BlendRate, m_pRecorder->m_Switches[0].m_BlendRate);
    }
    // The object before the colon counts as an argument and the error shows the command's full
    // name. One argument is too few here, and five are too many for the restore below.
    EXPECT_EQ("error: No matching function for overloaded 'CameraBehaviorEntity_SetCurrentBehavior'",
              m_Lua.Run("return cam:SetCurrentBehavior()"));
    EXPECT_EQ("error: No matching function for overloaded 'CameraBehaviorEntity_RestorePreviousBehavior'",
              m_Lua.Run("return cam:RestorePreviousBehavior(true, 0, 0.3, 'extra')"));
}

TEST_F(LuaBindingCameraTest, IgnoreInputsReachesEveryBehaviourAsOneOrZero)
{
    // The recorder is never made the current behaviour in this test, yet it gets the value, so the
    // call is not limited to the current one.
    EXPECT_EQ("", m_Lua.Run("cam:IgnoreInputs('yes')"));
    EXPECT_EQ(1, m_pRecorder->GetIgnoreInputs());
    EXPECT_EQ("", m_Lua.Run("cam:IgnoreInputs(nil)"));
    EXPECT_EQ(0, m_pRecorder->GetIgnoreInputs());
}

TEST_F(LuaBindingCameraTest, TheFocalEntityWithoutANameIsTheCurrentBehavioursOwn)
{
    ResourceHandle* pHero = MakeEntityHandle("Hero");
    ResourceHandle* pFriend = MakeEntityHandle("Friend");
    m_Lua.Push(pHero, "_p_ResourceHandle");
    lua_setglobal(m_Lua.m_pState, "hero");
    // Set from the engine's side, so that the two behaviours have different focal entities and a
    // mixed-up lookup would show.
    m_pEntity->SetFocalEntity(pFriend, "SideScrolling", nullptr);
    EXPECT_EQ("", m_Lua.Run("cam:SetFocalEntity(hero, 'Recorder') cam:SetCurrentBehavior('Recorder')"));
    EXPECT_EQ(pHero, m_pRecorder->m_pFocal);
    // Without a name the current behaviour answers, here the recorder with Hero. SideScrolling
    // still has Friend, and 'recorder' in lower case finds "Recorder", so case does not matter in
    // the name.
    EXPECT_EQ("Hero,Friend,Hero",
              m_Lua.Run("return Engine.GetResourceName(cam:GetFocalEntity()),\n"
                        "    Engine.GetResourceName(cam:GetFocalEntity('SideScrolling')),\n"
                        "    Engine.GetResourceName(Engine.CameraBehaviorEntity_GetFocalEntity(cam, 'recorder'))"));
    // An unknown name is not a script error: the call gives nil and the engine asserts.
    EXPECT_EQ("nil", m_Lua.Run("return cam:GetFocalEntity('NoSuchCamera')"));
    ExpectAssert("CameraBehaviorEntity::GetFocalEntity - type: NoSuchCamera is unrecognized!");
    // Only the global is cleared here; TearDown collects the object before it deletes the
    // entities.
    lua_pushnil(m_Lua.m_pState);
    lua_setglobal(m_Lua.m_pState, "hero");
}

TEST_F(LuaBindingCameraTest, BorderCollisionChangesOnlyTheSidesGivenAsTrue)
{
    // The cases share one camera and build on each other, so their order matters. Top and left go
    // on in the second and right in the third, where the false values leave top and left alone.
    // The fifth switches top off, its true for bottom finds that side already off, and the last
    // clears left and right.
    const struct
    {
        const char* m_pCode;
        bool m_Top, m_Bottom, m_Left, m_Right;
    } cases[] = {
        {"cam:EnableBorderCollision()", false, false, false, false},
        {"cam:EnableBorderCollision(true, false, true)", true, false, true, false},
        {"cam:EnableBorderCollision(false, false, false, 1)", true, false, true, true},
        {"cam:DisableBorderCollision()", true, false, true, true},
        {"Engine.CameraBehaviorEntity_DisableBorderCollision(cam, true, true)", false, false, true, true},
        {"cam:DisableBorderCollision(false, false, true, true)", false, false, false, false},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.m_pCode);
        EXPECT_EQ("", m_Lua.Run(item.m_pCode));
        EXPECT_EQ(item.m_Top, m_pEntity->GetTopPlane()->IsEnabled());
        EXPECT_EQ(item.m_Bottom, m_pEntity->GetBottomPlane()->IsEnabled());
        EXPECT_EQ(item.m_Left, m_pEntity->GetLeftPlane()->IsEnabled());
        EXPECT_EQ(item.m_Right, m_pEntity->GetRightPlane()->IsEnabled());
    }
    // Four sides are the most a script can name; with the camera itself this call has six
    // arguments.
    EXPECT_EQ("error: No matching function for overloaded 'CameraBehaviorEntity_EnableBorderCollision'",
              m_Lua.Run("cam:EnableBorderCollision(true, true, true, true, true)"));
}

namespace
{
/// A character whose Reset records what it was given.
class ResetRecordingCharacter : public CharacterEntity
{
public:
    // Only records: the base class's Reset is not called. The matrix is copied because a script's
    // matrix may be collected after the call. Without one a matrix at (-1, -1, -1) is stored, and
    // m_HasMatrix tells the two apart.
    void Reset(const Matrix* pMatrix, bool restartStateMachine) override
    {
        m_Resets.push_back(
            {pMatrix ? *pMatrix : Matrix(Vector(-1.0f, -1.0f, -1.0f)), pMatrix != nullptr, restartStateMachine});
    }
    // One Reset as received; m_Matrix means something only when m_HasMatrix is true.
    struct Call
    {
        Matrix m_Matrix;
        bool m_HasMatrix;
        bool m_Restart;
    };
    std::vector<Call> m_Resets;
};

using LuaBindingEntityClassTest = LuaBindingEngineTest;
} // namespace

TEST_F(LuaBindingEntityClassTest, ResetWithoutArgumentsResetsInPlaceAndRestartsTheStateMachine)
{
    // The base fixture registers only the plain entity type, so the character's type is added
    // before one is made.
    CharacterEntity::Register();
    ResetRecordingCharacter* pCharacter = new ResetRecordingCharacter;
    pCharacter->Init(ResourceID("Walker"), "Walker", false);
    ResourceSystem::Instance()->AddResource(pCharacter);
    {
        // The Lua state lives in an inner scope, so it is closed before the character is deleted
        // below.
        LuaBindingState lua;
        // The type is given only as a string, so the cast has to make the pointer agree with it.
        lua.Push(static_cast<CharacterEntity*>(pCharacter), "_p_CharacterEntity");
        lua_setglobal(lua.m_pState, "walker");
        // The matrix left out arrives as a null pointer and the restart flag left out as true;
        // only the last case passes false.
        const struct
        {
            const char* m_pCode;
            bool m_HasMatrix;
            bool m_Restart;
        } cases[] = {
            {"walker:Reset()", false, true},
            {"walker:Reset(Engine.Matrix(Engine.Vector(1, 2, 3)))", true, true},
            {"Engine.CharacterEntity_Reset(walker, Engine.Matrix(Engine.Vector(1, 2, 3)), false)", true, false},
        };
        for (const auto& item : cases)
        {
            SCOPED_TRACE(item.m_pCode);
            pCharacter->m_Resets.clear();
            EXPECT_EQ("", lua.Run(item.m_pCode));
            ASSERT_EQ(1u, pCharacter->m_Resets.size());
            EXPECT_EQ(item.m_HasMatrix, pCharacter->m_Resets[0].m_HasMatrix);
            EXPECT_EQ(item.m_Restart, pCharacter->m_Resets[0].m_Restart);
            if (item.m_HasMatrix)
            {
                // The script's Vector(1, 2, 3) has to reach the override as the same matrix that
                // C++ builds from it.
                EXPECT_TRUE(Matrix(Vector(1.0f, 2.0f, 3.0f)) == pCharacter->m_Resets[0].m_Matrix);
            }
        }
        // With the character this makes four arguments, one more than the longest form.
        EXPECT_EQ("error: No matching function for overloaded 'CharacterEntity_Reset'",
                  lua.Run("walker:Reset(Engine.Matrix(), true, true)"));
        // A plain entity is no character.
        lua.Push(static_cast<Entity*>(pCharacter), "_p_Entity");
        // This is the same object as "walker" under another type. The check goes by the type an
        // object was pushed with and not by what it really is, so it never turns an entity into a
        // character by itself.
        lua_setglobal(lua.m_pState, "entity");
        EXPECT_EQ("error: Error in CharacterEntity_Reset, expected a CharacterEntity * at argument number 1\n",
                  lua.Run("Engine.CharacterEntity_Reset(entity)"));
        // Run while the character still exists, so that objects the scripts dropped are finished
        // off first.
        lua.Collect();
    }
    ResourceSystem::Instance()->RemoveResource(pCharacter);
    pCharacter->Uninit();
    delete pCharacter;
}

namespace
{
const char kCharacterId[] = "00000000-0000-0000-0000-0000000009a1";

/// A human character at the origin looking along +z, with two placed models in front of it.
class LuaBindingCharacterSearchTest : public LevelWorldTest
{
protected:
    // Builds the level from text, finds the character in it and prepares the globals that the
    // scripts use.
    void SetUp() override
    {
        LevelWorldTest::SetUp();
        using namespace LevelText;
        std::string scene;
        // The distances are chosen for the searches: a radius of 3 reaches only Near at 2, and a
        // radius of 10 also reaches Far at 6.
        const struct
        {
            const char* m_pId;
            const char* m_pName;
            float m_Z;
        } props[] = {{"00000000-0000-0000-0000-0000000009b0", "Near", 2.0f},
                     {"00000000-0000-0000-0000-0000000009b1", "Far", 6.0f}};
        for (const auto& prop : props)
            scene += EntityText(
                "ModelEntityData", prop.m_pId, prop.m_pName, ModelText(),
                MatrixField("WorldMatrix", ("1 0 0  0 1 0  0 0 1  0 0 " + std::to_string(prop.m_Z)).c_str()));
        // "Hero" and 3 are read back by the first search test. The matrix is the identity, which
        // puts the character at the origin, so a model's z is also its distance.
        const std::string fields =
            Field("CharacterPrefix", "System.String", "Hero") + Field("MaxHP", "System.Single", "3") +
            Field("TraversalPlane", "System.Guid", "00000000-0000-0000-0000-000000000000") +
            MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  0 0 0") + Field("PlayerType", "System.Enum", "Human") +
            Field("StunnedTime", "System.Single", "1.5");
        // The cast gives null for anything but a character, and the ASSERT below then ends SetUp
        // before Tick uses the pointer.
        m_pCharacter = dynamic_cast<CharacterEntity*>(
            Load(scene + EntityText("CharacterEntityData", kCharacterId, "Character", "", fields)));
        ASSERT_NE(nullptr, m_pCharacter);
        m_pCharacter->Tick(kStep);
        m_Lua.Push(m_pCharacter, "_p_CharacterEntity");
        lua_setglobal(m_Lua.m_pState, "character");
        // Searches take the type as a ResourceType object and not by name, so it is fetched once
        // and kept as a global for every test.
        EXPECT_EQ("", m_Lua.Run("modelType = Engine.GetResourceSystem():GetResourceType('ModelEntity')"));
    }
    void TearDown() override
    {
        // The two search results view a list inside the character, so they are dropped and
        // collected before the level is taken down.
        m_Lua.Run("character = nil first = nil second = nil");
        m_Lua.Collect();
        LevelWorldTest::TearDown();
    }

    CharacterEntity* m_pCharacter = nullptr;
    LuaBindingState m_Lua;
};
} // namespace

TEST_F(LuaBindingCharacterSearchTest, TwoSearchResultsViewTheCharactersOneList)
{
    // Only Near lies within 3, so the list has one entry and the single search gives the same
    // model. The result is kept as a global because the next script looks at it again.
    EXPECT_EQ("1,Near,Hero,3",
              m_Lua.Run("first = character:FindNearbyEntities(3, 360, modelType, true, true)\n"
                        "local nearest = character:FindNearbyEntity(3, 360, modelType, true, true)\n"
                        "return first:GetSize(), Engine.GetResourceName(nearest), character:GetCharacterPrefix(),\n"
                        "    character:GetMaxHP()"));
    // The next frame's search refills the list that the first value still views.
    m_pCharacter->Tick(kStep);
    // The wider search finds both models. The first value also reports 2 now, although it was made
    // when the list held 1, because both values point to the same list. A script that wants to
    // keep a result must therefore copy it before searching again.
    EXPECT_EQ(
        "true,2,2",
        m_Lua.Run("second = Engine.CharacterEntity_FindNearbyEntities(character, 10, 360, modelType, true, true)\n"
                  "return swig_equals(first, second), first:GetSize(), second:GetSize()"));
    // The character is argument 1, which makes the type argument 4. A type name as a string is not
    // converted.
    EXPECT_EQ("error: Error in CharacterEntity_FindNearbyEntities, expected a ResourceType * at argument number 4\n",
              m_Lua.Run("return character:FindNearbyEntities(3, 360, 'ModelEntity', true, true)"));
}

TEST_F(LuaBindingCharacterSearchTest, APlacedModelAnswersThroughItsClassAndAsAnEntity)
{
    Vector center;
    Vector half;
    // Found by the id written in the level text. The handle is used without a check, so this
    // relies on SetUp having loaded the models.
    ModelEntity* pNear = dynamic_cast<ModelEntity*>(
        ResourceSystem::Instance()->FindHandle(ResourceID("00000000-0000-0000-0000-0000000009b0"))->m_pResource);
    ASSERT_NE(nullptr, pNear);
    // The radius is computed once from C++ and handed over as a number. The script's call returns
    // the same float, so it can be compared with == and needs no tolerance.
    lua_pushnumber(m_Lua.m_pState, pNear->GetBoundingBox(&center, &half));
    lua_setglobal(m_Lua.m_pState, "radius");
    // The radius must also be above 0, since two zeros would be equal as well. The same object
    // answers GetName, which shows that a model can be used as an entity.
    EXPECT_EQ("true,_p_ModelComponent,Near,nil",
              m_Lua.Run("local handle = character:FindNearbyEntity(3, 360, modelType, true, true)\n"
                        "local model = Engine.CastToModelEntity(handle)\n"
                        "local c, h = Engine.Vector(), Engine.Vector()\n"
                        "return model:GetBoundingBox(c, h) == radius and radius > 0,\n"
                        "    swig_type(model:GetModelComponent()), model:GetName(), model:GetTraversalPlane()"));
}

TEST_F(LuaBindingEntityClassTest, TheCursorsCastGivesItsClassWhichKeepsThePlaneItIsGiven)
{
    // The base fixture has already registered the plain entity type that the plane uses.
    CursorEntity::Register();
    CursorEntity* pCursor = new CursorEntity;
    pCursor->Init(ResourceID("Pointer"), "Pointer", true);
    Entity* pPlane = new Entity;
    pPlane->Init(ResourceID("Plane"), "Plane", true);
    ResourceSystem::Instance()->AddResource(pCursor);
    ResourceSystem::Instance()->AddResource(pPlane);
    ResourceHandle* pPlaneHandle = pPlane->GetHandle();
    // The count before any script runs; both later checks are measured against it.
    const unsigned int references = pPlaneHandle->GetRefCount();
    {
        LuaBindingState lua;
        lua.Push(pCursor->GetHandle(), "_p_ResourceHandle");
        lua.Push(pPlaneHandle, "_p_ResourceHandle");
        // The 2 passes both pushed handles to the script, which reads them from "..." in the order
        // they were pushed. The vector starts at 9, so the zeros show that GetScreenPosition
        // really wrote to it. The cursor is a global because the next script uses it.
        EXPECT_EQ("_p_CursorEntity,Pointer,Plane,0,0,0",
                  lua.Run("local handle, plane = ...\n"
                          "cursor = Engine.CastToCursorEntity(handle)\n"
                          "cursor:SetTraversalPlane(plane)\n"
                          "local at = Engine.Vector(9, 9, 9)\n"
                          "cursor:GetScreenPosition(at)\n"
                          "return swig_type(cursor), Engine.Entity_GetName(cursor),\n"
                          "    Engine.GetResourceName(cursor:GetTraversalPlane()), cursor:GetPressure(), at:GetX(),\n"
                          "    at:GetY()",
                          2));
        // The one reference more is the cursor's, taken when it was given the plane.
        EXPECT_EQ(references + 1, pPlaneHandle->GetRefCount());
        // A look's tree left out is none; a prefix naming no look changes nothing.
        EXPECT_EQ("nil", lua.Run("cursor:SwapCursor('NoSuchLook') return cursor:GetActiveModelComponent()"));
        ExpectAssert("Invalid component prefix: NoSuchLook");
        // The script's cursor object is dropped and collected before the cursor itself is deleted.
        lua.Run("cursor = nil");
        lua.Collect();
    }
    // The cursor goes before the plane, so that its reference can be seen to end while the plane's
    // handle still exists.
    ResourceSystem::Instance()->RemoveResource(pCursor);
    pCursor->Uninit();
    delete pCursor;
    // Back to the first count: the cursor has given up its reference, and none is left over from
    // the scripts.
    EXPECT_EQ(references, pPlaneHandle->GetRefCount());
    ResourceSystem::Instance()->RemoveResource(pPlane);
    pPlane->Uninit();
    delete pPlane;
}
