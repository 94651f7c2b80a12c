// The whole module over a fresh state: every command, constructor field and constant of "Engine" and
// nothing else (no function of the engine's stand-in module is left), the class metatables, the
// class records' methods and attributes, the types, the overloaded names of the manifest, the
// module-only commands, and the up-cast matrix: each accepted pair converts to the same address,
// every other pair is the bad-argument error.
#include "Tools/LuaBindGen/Manifest.h"
#include "tests/VorpGame/Wii/LuaBindingTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
/// The classes each class accepts besides itself, as scripts are promised them.
std::map<std::string, std::set<std::string>> AcceptedClasses()
{
    // The names are listed once because they serve twice: as what "Entity" accepts and as part of
    // what "Resource" accepts.
    const std::set<std::string> entities = {
        "AIPathEntity",       "AnimatedModelEntity",     "BrushesEntity",      "CameraBehaviorEntity",
        "ChallengeEntity",    "CharacterEntity",         "CollisionEntity",    "CursorEntity",
        "DefensiveNPCEntity", "LuaScriptEntity",         "ModelEntity",        "OffensiveNPCEntity",
        "ProjectileEntity",   "ProjectileManagerEntity", "SoundEmitterEntity", "TraversalPlaneEntity",
        "TriggerEntity",      "TriggerGateEntity"};
    // Only the resource classes missing from the list above stand here, "Entity" itself among
    // them.
    std::set<std::string> resources = {"Entity",     "Asset",       "MaterialAsset", "SystemResource",
                                       "GameSystem", "InputSystem", "SoundSystem"};
    resources.insert(entities.begin(), entities.end());
    // A class that is no key here accepts only itself. Each set spells out indirect descendants
    // too, since the matrix test does one lookup and does not follow chains: "InputSystem" is
    // named under both "SystemResource" and "Resource".
    return {
        {"Resource", resources},
        {"Entity", entities},
        {"CharacterEntity", {"DefensiveNPCEntity", "OffensiveNPCEntity"}},
        {"SystemResource", {"InputSystem", "SoundSystem", "GameSystem"}},
        {"Asset", {"MaterialAsset"}},
        {"Component",
         {"StateMachineComponent", "ModelComponent", "PhysicsComponent", "AnimTreeComponent", "FlashComponent"}},
        {"VIState", {"VIMotionSensorState"}},
    };
}

/// The object at 1 converted to the type in upvalue 1 without its life check; its address.
int ConvertWithoutLifeCheck(lua_State* L)
{
    // The wanted type travels as a closure upvalue, so one C function serves every expected class.
    swig_type_info* pType = static_cast<swig_type_info*>(lua_touserdata(L, lua_upvalueindex(1)));
    // A refused conversion raises a Lua error and never returns here, so the caller must run this
    // through lua_pcall. The result goes back as light userdata so that its address can be
    // compared.
    lua_pushlightuserdata(L, SWIG_Lua_MustGetPtr(L, 1, pType, SWIG_LUA_NO_LIFE_CHECK, "Convert"));
    return 1;
}

// Gives each test a freshly read manifest and its own Lua state.
class LuaBindingCompletenessTest : public ::testing::Test
{
protected:
    // A failed ASSERT in here keeps the test body from running, so no test counts over a half-read
    // manifest.
    void SetUp() override
    {
        // Types first, so that every command finds its class; the rest in name order.
        std::vector<std::string> files;
        // A directory iterator promises no order, hence the names are collected and sorted before
        // reading. Types.txt is left out here because it is added separately.
        for (const auto& entry : std::filesystem::directory_iterator(VQ_BINDING_MANIFEST_DIR))
            if (entry.path().extension() == ".txt" && entry.path().filename() != "Types.txt")
                files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        // Inserted after the sort, which would otherwise move it to its place by name.
        files.insert(files.begin(), std::string(VQ_BINDING_MANIFEST_DIR) + "/Types.txt");
        std::string error;
        for (const std::string& file : files)
            ASSERT_TRUE(m_Manifest.Read(file, error)) << error;
        ASSERT_TRUE(m_Manifest.Finish(error)) << error;
    }

    Manifest m_Manifest;
    LuaBindingState m_Lua;
};
} // namespace

TEST_F(LuaBindingCompletenessTest, EngineHoldsTheCommandsTheConstructorFieldsAndTheConstantsAndNothingElse)
{
    lua_State* L = m_Lua.m_pState;
    std::set<std::string> commands;
    // The command table has no length; an entry with a null name ends it.
    for (const swig_lua_command* pCommand = swig_commands; pCommand->name; ++pCommand)
        commands.insert(pCommand->name);
    // The set folds equal names together, so this counts distinct names.
    EXPECT_EQ(630u, commands.size());

    std::set<std::string> functions, numbers, others;
    lua_getglobal(L, "Engine");
    const int module = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, module))
    {
        // The key must be a string: lua_tostring rewrites a numeric key in place, which would
        // upset lua_next.
        const std::string key = lua_tostring(L, -2);
        (lua_iscfunction(L, -1) ? functions : lua_type(L, -1) == LUA_TNUMBER ? numbers : others).insert(key);
        // Only the value is popped; lua_next needs the key to find the next entry.
        lua_pop(L, 1);
    }
    // 630 commands, 9 constructor fields and 56 numbers make 695.
    EXPECT_EQ(695u, functions.size() + numbers.size() + others.size());
    EXPECT_EQ(56u, numbers.size());
    EXPECT_TRUE(others.empty());
    // Every command is its own field; the remaining functions are the constructors under their class.
    std::vector<std::string> constructorFields;
    for (const std::string& name : functions)
    {
        if (commands.count(name))
            continue;
        SCOPED_TRACE(name);
        constructorFields.push_back(name);
        lua_getfield(L, module, name.c_str());
        lua_getfield(L, module, ("new_" + name).c_str());
        // "Vector" and "new_Vector" must be the same C function, so both spellings construct
        // alike.
        EXPECT_EQ(lua_tocfunction(L, -1), lua_tocfunction(L, -2));
        lua_pop(L, 2);
    }
    EXPECT_EQ((std::vector<std::string>{"ArgList", "ArgSig", "Impulse", "Matrix", "Quaternion", "ResourceID",
                                        "VIImpulseData", "VIMotionSensorData", "Vector"}),
              constructorFields);
    // The opposite direction of the loop above: a command missing from the module shows up by
    // name.
    for (const std::string& name : commands)
        EXPECT_TRUE(functions.count(name)) << name;
    lua_settop(L, 0);
}

TEST_F(LuaBindingCompletenessTest, TheClassesTypesAndOverloadsAreAllThere)
{
    lua_State* L = m_Lua.m_pState;
    EXPECT_EQ(73u, swig_module.size);
    // Holds the C functions that classes lead to, by address. The command table is compared with
    // it further down.
    std::set<lua_CFunction> members;
    int classes = 0, methods = 0, attributes = 0, pending = 0;
    lua_getfield(L, LUA_REGISTRYINDEX, "SWIG");
    for (size_t i = 0; i < swig_module.size; ++i)
    {
        const swig_lua_class* pClass = static_cast<const swig_lua_class*>(swig_types[i]->clientdata);
        // A type without a class record is only a name for pointers; 17 of the 73 are such types.
        if (!pClass)
            continue;
        ++classes;
        lua_getfield(L, -1, pClass->name);
        EXPECT_TRUE(lua_istable(L, -1)) << pClass->name;
        lua_pop(L, 1);
        for (const swig_lua_method* pMethod = pClass->methods; pMethod->name; ++pMethod, ++methods)
            members.insert(pMethod->method);
        // The counter advances with the pointer, so the attributes of all classes add up in one
        // total.
        for (const swig_lua_attribute* pAttribute = pClass->attributes; pAttribute->name; ++pAttribute, ++attributes)
        {
            EXPECT_NE(nullptr, pAttribute->setmethod) << pAttribute->name;
            members.insert(pAttribute->getmethod);
            members.insert(pAttribute->setmethod);
        }
        if (pClass->constructor)
            members.insert(pClass->constructor);
    }
    EXPECT_EQ(56, classes);
    EXPECT_EQ(435, methods);
    EXPECT_EQ(15, attributes);
    int registered = 0;
    lua_pushnil(L);
    // Counting the registry table's entries shows that it holds no class beyond those found
    // through the types.
    while (lua_next(L, -2))
    {
        ++registered;
        lua_pop(L, 1);
    }
    EXPECT_EQ(56, registered);
    lua_settop(L, 0);

    // What no class reaches: the free functions, and the module-only commands named after a class.
    int free = 0;
    std::set<std::string> moduleOnly;
    for (const swig_lua_command* pCommand = swig_commands; pCommand->name; ++pCommand)
    {
        // Compared by function and not by name: a command that shares its C function with a
        // method, attribute or constructor is reachable through the class.
        if (members.count(pCommand->function))
            continue;
        // An underscore marks a name built from a class, such as "delete_Vector"; without one the
        // command counts as free.
        if (std::string(pCommand->name).find('_') == std::string::npos)
            ++free;
        else
            moduleOnly.insert(pCommand->name);
    }
    EXPECT_EQ(148, free);
    EXPECT_EQ((std::set<std::string>{"FlashComponent_SetArrayFloat", "FlashComponent_SetArrayInt",
                                     "Player_GetHumanPlayer", "VIImpulseData_GetIndex", "delete_Matrix",
                                     "delete_Quaternion", "delete_ResourceID", "delete_Vector"}),
              moduleOnly);

    int overloaded = 0, forms = 0;
    for (const ManifestCommand& command : m_Manifest.m_Commands)
    {
        // A command counts once, whether it is pending itself or its class is. The empty class
        // name is tested first, so free commands never reach FindType.
        pending += command.m_Pending || (!command.m_Class.empty() && m_Manifest.FindType(command.m_Class)->m_Pending);
        if (command.m_Forms.size() < 2)
            continue;
        ++overloaded;
        forms += static_cast<int>(command.m_Forms.size());
    }
    EXPECT_EQ(61, overloaded);
    EXPECT_EQ(162, forms);
    for (const ManifestType& type : m_Manifest.m_Types)
        EXPECT_FALSE(type.m_Pending) << type.m_ClassName;
    EXPECT_EQ(0, pending);
}

TEST_F(LuaBindingCompletenessTest, EachAcceptedPairConvertsToTheSameAddressAndEveryOtherIsRefused)
{
    lua_State* L = m_Lua.m_pState;
    const std::map<std::string, std::set<std::string>> accepted = AcceptedClasses();
    // One buffer stands in for an object of every type. Only its address matters, which is why the
    // conversion skips the life check.
    alignas(16) static unsigned char s_Object[64];
    for (size_t e = 0; e < swig_module.size; ++e)
    {
        swig_type_info* pExpected = swig_types[e];
        const swig_lua_class* pExpectedClass = static_cast<const swig_lua_class*>(pExpected->clientdata);
        if (!pExpectedClass)
            continue;
        const auto found = accepted.find(pExpectedClass->name);
        // Runs over all 73 types for each of the 56 classes, 4088 pairs, so objects without a
        // class are tried too.
        for (size_t o = 0; o < swig_module.size; ++o)
        {
            swig_type_info* pObject = swig_types[o];
            const swig_lua_class* pObjectClass = static_cast<const swig_lua_class*>(pObject->clientdata);
            // An object type without a class goes by its type name, which matches no name in the
            // accepted sets.
            const std::string objectName = pObjectClass ? pObjectClass->name : pObject->name;
            SCOPED_TRACE(objectName + " as " + pExpectedClass->name);
            const bool accepts =
                pObject == pExpected || (found != accepted.end() && found->second.count(objectName) != 0);
            lua_pushlightuserdata(L, pExpected);
            // The closure takes the type off the stack as its upvalue; the object pushed next
            // becomes argument 1. The final 0 leaves the static buffer unowned by Lua.
            lua_pushcclosure(L, ConvertWithoutLifeCheck, 1);
            SWIG_Lua_NewPointerObj(L, s_Object, pObject, 0);
            const int status = lua_pcall(L, 1, 1, 0);
            if (accepts)
            {
                ASSERT_EQ(0, status) << lua_tostring(L, -1);
                // An up-cast must not shift the pointer, so the very address that went in is
                // expected.
                EXPECT_EQ(static_cast<void*>(s_Object), lua_touserdata(L, -1));
            }
            else
            {
                // Must stop the test on failure: after a success the stack holds light userdata,
                // for which lua_tostring returns null.
                ASSERT_NE(0, status);
                EXPECT_EQ(std::string("Error in Convert, expected a ") + pExpected->str + " at argument number 1\n",
                          lua_tostring(L, -1));
            }
            lua_settop(L, 0);
        }
    }
}
