// The module's free functions over the engine: the forms the overloaded names choose by their
// argument count with their defaults, the registry's getters and setters on existing and missing
// values, colour words, resource lookups, the casts' objects and the ray cast's hit names.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Script/LuaEngineModule.h"
#include "VorpGame/EffectEntity.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/RegistrySnapshot.h"
#include "tests/Support/ResourceSystemReset.h"
#include "tests/VorpGame/Wii/LuaBindingEngineTestSupport.h"
#include "tests/VorpGame/Wii/LuaBindingTestSupport.h"

#include <string>

namespace
{
// Adds the effect entity type and four known registry values to the running engine. The Lua state
// is a member and outlives TearDown, so a test that hands resource handles to scripts drops them
// and collects before it ends.
class LuaBindingFunctionsTest : public LuaBindingEngineTest
{
protected:
    void SetUp() override
    {
        // The base starts the resource system and registers the entity type, so it goes before the
        // registration below.
        LuaBindingEngineTest::SetUp();
        EffectEntity::Register();
        // Taken before the test values are written, so that the snapshot does not contain them.
        m_Registry.Take();
        Registry* pRegistry = Registry::Instance();
        // One value of each kind, so that every getter has something to read. The path is
        // Test\Script; inside the Lua snippets it needs four backslashes, because C++ and Lua each
        // halve them.
        pRegistry->AllocHandle("Test\\Script", "Count")->SetValue(7);
        pRegistry->AllocHandle("Test\\Script", "Speed")->SetValue(2.5f);
        pRegistry->AllocHandle("Test\\Script", "Loaded")->SetValue(true);
        pRegistry->AllocHandle("Test\\Script", "Title")->SetValue("Vorp");
    }
    void TearDown() override
    {
        // Undone while the engine still runs; the base's TearDown stops the resource system.
        m_Registry.Restore();
        LuaBindingEngineTest::TearDown();
    }

    // Results come back as one string joined by commas, "" when there are none, and a failure as
    // "error: " with its message.
    std::string Run(const std::string& code) { return m_Lua.Run(code); }

    RegistrySnapshot m_Registry;
    LuaBindingState m_Lua;
};
} // namespace

TEST_F(LuaBindingFunctionsTest, TheRegistryGettersReadExistingValuesAndAssertForAMissingOneOnlyWhenAsked)
{
    struct Case
    {
        const char* m_pCode;
        const char* m_pExpected;
        // Text the assert must contain, or null when the case must stay quiet.
        const char* m_pAssert;
    };
    const Case cases[] = {
        {"return Engine.GetRegistryInt('Test\\\\Script', 'Count')", "7", nullptr},
        {"return Engine.GetRegistryFloat('Test\\\\Script', 'Speed', true)", "2.5", nullptr},
        {"return Engine.GetRegistryBool('Test\\\\Script', 'Loaded')", "true", nullptr},
        {"return Engine.GetRegistryString('Test\\\\Script', 'Title')", "Vorp", nullptr},
        // Two arguments read with the flag false: a missing value is quietly 0, false or nil.
        {"return Engine.GetRegistryInt('Test\\\\Script', 'Missing')", "0", nullptr},
        {"return Engine.GetRegistryFloat('Test\\\\Script', 'Missing')", "0", nullptr},
        {"return Engine.GetRegistryBool('Test\\\\Script', 'Missing')", "false", nullptr},
        {"return Engine.GetRegistryString('Test\\\\Script', 'Missing')", "nil", nullptr},
        {"return Engine.GetRegistryBool('Test\\\\Script', 'Missing', false)", "false", nullptr},
        // The third argument is the registry's own assert flag.
        {"return Engine.GetRegistryBool('Test\\\\Script', 'Missing', true)", "false", "Missing"},
        {"return Engine.GetRegistryString('Test\\\\Script', 'Missing', true)", "nil", "Missing"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pCode);
        EXPECT_EQ(c.m_pExpected, Run(c.m_pCode));
        if (c.m_pAssert)
            ExpectAssert(c.m_pAssert);
        // Checked within each case, so that a stray assert is reported under the snippet that
        // raised it.
        ExpectNoAssert();
    }
}

TEST_F(LuaBindingFunctionsTest, TheRegistrySettersChangeOnlyExistingValues)
{
    // Each new value differs from the one made in SetUp, so a setter that did nothing would be
    // noticed. 0.25 is exact in binary and prints as it was written.
    EXPECT_EQ("", Run("Engine.SetRegistryInt('Test\\\\Script', 'Count', 9)"
                      "Engine.SetRegistryFloat('Test\\\\Script', 'Speed', 0.25)"
                      "Engine.SetRegistryBool('Test\\\\Script', 'Loaded', false)"
                      "Engine.SetRegistryString('Test\\\\Script', 'Title', 'Quest')"));
    // Read back in a second run through the getters, which shows that the values live in the
    // registry and not in the script.
    EXPECT_EQ("9,0.25,false,Quest", Run("return Engine.GetRegistryInt('Test\\\\Script', 'Count'),"
                                        "Engine.GetRegistryFloat('Test\\\\Script', 'Speed'),"
                                        "Engine.GetRegistryBool('Test\\\\Script', 'Loaded'),"
                                        "Engine.GetRegistryString('Test\\\\Script', 'Title')"));
    ExpectNoAssert();
    // A missing value asserts and is not made.
    EXPECT_EQ("", Run("Engine.SetRegistryInt('Test\\\\Script', 'Missing', 3)"));
    ExpectAssert("Missing");
    // The false flag keeps this lookup from asserting about the very value it expects to be
    // absent.
    EXPECT_EQ(nullptr, Registry::Instance()->GetHandle("Test\\Script", "Missing", false));
}

TEST_F(LuaBindingFunctionsTest, TheOverloadedNamesChooseTheirFormByTheArgumentCountAlone)
{
    struct Case
    {
        const char* m_pCode;
        const char* m_pExpected;
    };
    // Turning (1, 0, 0) a quarter turn about z gives a y of about 1. Float rounding may leave
    // 0.9999999, so the scripts add 0.5 and take the floor, which gives exactly 1. The matrix case
    // takes the absolute value first and so does not depend on the direction of the turn.
    const Case cases[] = {
        {"Engine.Unproject(Engine.Vector())", "error: No matching function for overloaded 'Unproject'"},
        {"Engine.Rotate(Engine.Vector(), Engine.Vector())", "error: No matching function for overloaded 'Rotate'"},
        {"Engine.GetRegistryInt('a')", "error: No matching function for overloaded 'GetRegistryInt'"},
        {"Engine.CastCollisionRay(1, 2, 3, 4)", "error: No matching function for overloaded 'CastCollisionRay'"},
        // The count alone decides: the four-argument Rotate wants an axis vector third.
        {"Engine.Rotate(Engine.Vector(), Engine.Vector(), Engine.Matrix(), 1)",
         "error: Error in Rotate, expected a Vector * at argument number 3\n"},
        {"local v = Engine.Vector() Engine.Rotate(v, Engine.Vector(1, 0, 0), Engine.Vector(0, 0, 1), math.pi / 2)"
         "return math.floor(v:GetY() + 0.5)",
         "1"},
        {"local v = Engine.Vector() local m = Engine.Matrix() Engine.RotationZ(m, math.pi / 2)"
         "Engine.Rotate(v, Engine.Vector(1, 0, 0), m) return math.floor(math.abs(v:GetY()) + 0.5)",
         "1"},
        // Without a viewport the default "MainViewport" is asked for; none exists here, so nothing changes.
        {"local v = Engine.Vector(1, 2, 3) Engine.Unproject(v, Engine.Vector()) return v:GetZ()", "3"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pCode);
        EXPECT_EQ(c.m_pExpected, Run(c.m_pCode));
    }
}

TEST_F(LuaBindingFunctionsTest, MakeARGBGivesAColourWordThatDebugGraphicsTakes)
{
    // Scripts get the colour as a typed object and not as a number, the kind of value SetColor is
    // then given.
    EXPECT_EQ("_p_uint32", Run("return swig_type(Engine.MakeARGB(255, 255, 0, 0))"));
    EXPECT_EQ("", Run("Engine.DebugGraphics_SetColor(Engine.GetDebugGraphics(), Engine.MakeARGB(255, 255, 0, 0))"));
    // The arguments fill the word from the high byte down: 255, 255, 0, 0 become FF, FF, 00, 00.
    EXPECT_EQ(0xFFFF0000u, DebugGraphics::Instance()->GetColor());
    // Each value is cut to its low byte.
    EXPECT_EQ("", Run("Engine.DebugGraphics_SetColor(Engine.GetDebugGraphics(), Engine.MakeARGB(256, 257, -1, 2))"));
    // 256 leaves 00, 257 leaves 01, -1 leaves FF and 2 stays 02.
    EXPECT_EQ(0x0001FF02u, DebugGraphics::Instance()->GetColor());
    // Four different bytes, so that two swapped channels could not go unnoticed.
    EXPECT_EQ(0x12345678u, LuaEngineModule::MakeARGB(0x12, 0x34, 0x56, 0x78));
}

TEST_F(LuaBindingFunctionsTest, ResourceLookupsByHandle)
{
    Entity* pEntity = new Entity;
    pEntity->Init(ResourceID("Crate"), "Crate", false);
    // Adding it makes the handle lead to a loaded resource, in contrast to the scope's handle
    // below, whose id is never given a resource.
    ResourceSystem::Instance()->AddResource(pEntity);
    ResourceHandle* pHandle = pEntity->GetHandle();
    ResourceHandleScope unloaded(ResourceID("NotLoaded"));
    lua_State* L = m_Lua.m_pState;
    m_Lua.Push(pHandle, "_p_ResourceHandle");
    m_Lua.Push(unloaded.GetHandle(), "_p_ResourceHandle");
    // lua_setglobal pops the top of the stack, so the handle pushed last is named first.
    lua_setglobal(L, "unloaded");
    lua_setglobal(L, "crate");
    // The entity is an 'Entity' but no 'EffectEntity', and a handle equals itself but not the
    // other one. The last value goes through the cast, so the cast's object works as an entity.
    EXPECT_EQ("Crate,Crate,true,false,true,false,Crate",
              Run("return Engine.GetResourceName(crate), Engine.GetResourceHandleName(crate),"
                  "Engine.IsTypeOf(crate, 'Entity'), Engine.IsTypeOf(crate, 'EffectEntity'),"
                  "Engine.IsSameResourceHandle(crate, crate), Engine.IsSameResourceHandle(crate, unloaded),"
                  "Engine.Entity_GetName(Engine.CastToEntity(crate))"));
    // A handle whose resource is not loaded: "" and nil, with the engine's asserts.
    EXPECT_EQ("", Run("return Engine.GetResourceName(unloaded)"));
    EXPECT_EQ("nil", Run("return Engine.CastToEntity(unloaded)"));
    ExpectAssert("NotLoaded");
    // The two calls on the unloaded handle may leave more than the one assert checked above; the
    // closing ExpectNoAssert should judge only what follows.
    AssertCapture::GetActive()->Clear();
    // A nil handle is refused by the argument check, before the engine.
    EXPECT_EQ("error: Error in CastToEntity, expected a ResourceHandle * at argument number 1\n",
              Run("return Engine.CastToEntity(nil)"));
    EXPECT_EQ("error: Error in GetLuaObjectNameFromHandle, expected a ResourceHandle * at argument number 1\n",
              Run("return Engine.GetLuaObjectNameFromHandle(nil, 'Door')"));
    // From the engine's side a null handle gives the name back.
    EXPECT_STREQ("Door", LuaEngineModule::GetLuaObjectNameFromHandle(nullptr, "Door"));
    // Both globals are cleared and collected while the entity and the scope are alive, so no
    // script object for these handles is left when they go.
    lua_pushnil(L);
    lua_setglobal(L, "crate");
    lua_pushnil(L);
    lua_setglobal(L, "unloaded");
    m_Lua.Collect();
    pHandle->Release();
    // The entity leaves the resource system before it is deleted, so the system keeps no pointer
    // to a dead object.
    ResourceSystem::Instance()->RemoveResource(pEntity);
    pEntity->Uninit();
    delete pEntity;
    ExpectNoAssert();
}

TEST_F(LuaBindingFunctionsTest, ACastGivesAnObjectOfItsClassOrNilAfterTheCastAssert)
{
    EffectEntity* pEffect = new EffectEntity;
    // The qualified call runs Resource's own Init and bypasses any Init of the classes below it.
    pEffect->Resource::Init(ResourceID("Sparks"), "Sparks", false);
    ResourceSystem::Instance()->AddResource(pEffect);
    ResourceHandle* pHandle = pEffect->GetHandle();
    m_Lua.Push(pHandle, "_p_ResourceHandle");
    lua_setglobal(m_Lua.m_pState, "sparks");
    // The cast's object carries the effect entity's own type name, which is what makes the next
    // call refuse it.
    EXPECT_EQ("_p_EffectEntity", Run("return swig_type(Engine.CastToEffectEntity(sparks))"));
    // The effect entity's object has no class: no entity command takes it.
    EXPECT_EQ("error: Error in Entity_GetName, expected a Entity * at argument number 1\n",
              Run("return Engine.Entity_GetName(Engine.CastToEffectEntity(sparks))"));
    // Unlike the refusal above, a cast to the wrong class is no script error: the script goes on
    // with nil and the engine asserts.
    EXPECT_EQ("nil", Run("return Engine.CastToCharacterEntity(sparks)"));
    ExpectAssert("Resource cast does not match.  Resource: EffectEntity is trying to be cast to CharacterEntity");
    // Same order as in the test before: the script's objects first, then the handle, then the
    // entity.
    lua_pushnil(m_Lua.m_pState);
    lua_setglobal(m_Lua.m_pState, "sparks");
    m_Lua.Collect();
    pHandle->Release();
    ResourceSystem::Instance()->RemoveResource(pEffect);
    pEffect->Uninit();
    delete pEffect;
    ExpectNoAssert();
}
