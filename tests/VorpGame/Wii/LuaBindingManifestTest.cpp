// The module against its manifest, in the recording build: every command is registered where it
// belongs, refuses what it must with the exact text, and reaches its engine call with its defaults.
#include "Tools/LuaBindGen/Manifest.h"
#include "VorpGame/Wii/LuaBindingRecording.h"
#include "tests/VorpGame/Wii/LuaBindingTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

namespace
{
// Reads the binding manifest and a live Lua state side by side, so that each test can walk the
// manifest's rows, or a table of Lua snippets, and compare what the module does with what is
// written there. Arguments are pushed or a snippet is run, the adapter behind the command converts
// them, and the recording build notes the engine call in one shared list instead of reaching a
// real engine. Tests then read names, form numbers and argument texts from that list. Because the
// list outlives a single test and also takes constructor and destructor calls, it has to be
// cleared before a step whose calls are to be counted or looked at from the front.
class LuaBindingManifestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in here makes GoogleTest skip the test body, so no test runs against a
        // half-read manifest. Finish comes after all the files are read.
        std::string error;
        for (const char* pFile : {"Types.txt", "Engine.txt", "Math.txt", "Flash.txt", "Functions.txt", "Classes.txt",
                                  "GameEntities.txt", "Brushes.txt", "GameAssets.txt"})
            ASSERT_TRUE(m_Manifest.Read(std::string(VQ_BINDING_MANIFEST_DIR) + "/" + pFile, error)) << error;
        ASSERT_TRUE(m_Manifest.Finish(error)) << error;
        LuaBindingRecordedCalls().clear();
    }
    void TearDown() override
    {
        // Collecting first lets the finalizers of leftover owned objects record their calls now,
        // so that the clear below removes those too.
        m_Lua.Collect();
        LuaBindingRecordedCalls().clear();
    }

    /// Pushes a value the argument accepts: an object of its exact type, a uint32 value, or a
    /// number, text or boolean.
    void PushValid(const ManifestArg& arg)
    {
        // Kinds not named here, such as integers and plain numbers, get 2, which both can take.
        // The uint32 has to be pushed as its own value type, as a Lua number is refused for it.
        lua_State* L = m_Lua.m_pState;
        if (arg.m_Kind == "object")
            m_Lua.Push(LuaBindingRecordingObject(), arg.m_Type.c_str());
        else if (arg.m_Kind == "uint32")
            SWIG_Lua_PushUInt32(L, 0x11223344u);
        else if (arg.m_Kind == "string")
            lua_pushstring(L, "text");
        else if (arg.m_Kind == "boolean")
            lua_pushboolean(L, 1);
        else
            lua_pushnumber(L, 2.0f);
    }

    /// Calls the command with the form's arguments, the one at `nilAt` (from 1) given as nil.
    std::string Call(const ManifestCommand& command, const ManifestForm& form, int nilAt)
    {
        // The result is the error text, or an empty string when the call succeeds. Only the form's
        // m_Count arguments are pushed; m_Args can be longer, and the defaulted ones at its end
        // are left for the adapter to fill in.
        lua_State* L = m_Lua.m_pState;
        lua_getglobal(L, "Engine");
        lua_getfield(L, -1, command.m_Name.c_str());
        lua_remove(L, -2);
        for (int i = 0; i < form.m_Count; ++i)
        {
            // nilAt counts from 1 as the error texts do, so 0 matches no argument and gives a
            // fully valid call.
            if (i + 1 == nilAt)
                lua_pushnil(L);
            else
                PushValid(form.m_Args[i]);
        }
        // The message handler returns the error value just as it was raised, so the exact text can
        // be compared.
        lua_pushcfunction(L,
                          [](lua_State* pState)
                          {
                              lua_pushvalue(pState, 1);
                              return 1;
                          });
        // Moves the handler below the function. With two arguments the stack is function, a, b,
        // handler; inserting at -4 makes it handler, function, a, b, and the same -4 is then the
        // handler's index for lua_pcall.
        lua_insert(L, -(form.m_Count + 2));
        const int status = lua_pcall(L, form.m_Count, 0, -(form.m_Count + 2));
        std::string result = status ? lua_tostring(L, -1) : "";
        // The text was copied into a std::string above, since Lua's own pointer is good only while
        // the value is on the stack. Emptying the stack lets the next call start level whatever
        // the outcome.
        lua_settop(L, 0);
        return result;
    }

    /// The recorded text of a default as the adapter sees it.
    static std::string DefaultText(const ManifestArg& arg)
    {
        // Checked before the kind, since a null default can stand for an argument of more than one
        // kind.
        if (arg.m_Default == "nullptr")
            return "null";
        // A string default is written in the manifest with its quotes, such as "MainViewport",
        // which is also how the recorder shows a text, so it needs no conversion.
        if (arg.m_Kind == "string")
            return arg.m_Default;
        if (arg.m_Kind == "boolean")
            return LuaBindingArgText(arg.m_Default == "true");
        // Parsed as a float because the recorder prints the float's value: a default of 0.1 is
        // recorded as 0.100000001, and comparing with the manifest's own spelling would fail.
        if (arg.m_Kind == "number")
            return LuaBindingArgText(std::strtof(arg.m_Default.c_str(), nullptr));
        // Base 0 lets the manifest write the number in decimal or with a 0x prefix.
        if (arg.m_Kind == "integer")
            return LuaBindingArgText(static_cast<int>(std::strtol(arg.m_Default.c_str(), nullptr, 0)));
        return LuaBindingArgText(static_cast<unsigned int>(std::strtoul(arg.m_Default.c_str(), nullptr, 0)));
    }

    /// Whether the class is the other or derives from it.
    bool DerivesFrom(const std::string& className, const std::string& base) const
    {
        // A class counts as its own base, so a caller gets the declaring class as well as those
        // below it.
        if (className == base)
            return true;
        // Walks up through the bases depth first, so a class with several bases matches through
        // any one of them. Each class name met on the way must be known to the manifest, and the
        // bases must not form a loop.
        for (const std::string& parent : m_Manifest.FindType(className)->m_Bases)
            if (DerivesFrom(parent, base))
                return true;
        return false;
    }

    /// The recorded call of the debug-graphics command (the constructors that made its arguments
    /// are recorded too).
    static const LuaBindingCall* GraphicsCall()
    {
        // The 14 is the length of the prefix "DebugGraphics_". The first match wins, so callers
        // clear the record before running their snippet; the pointer leads into that record and
        // must not be kept past the next clear.
        for (const LuaBindingCall& call : LuaBindingRecordedCalls())
            if (call.m_Name.compare(0, 14, "DebugGraphics_") == 0)
                return &call;
        return nullptr;
    }

    /// Runs the code, which must make exactly one engine call, and gives that call.
    LuaBindingCall RunOneCall(const char* pCode)
    {
        // The snippet must not build its arguments inline, since a constructor such as
        // Engine.Vector() is recorded as a call of its own and would make the count two. Tests put
        // such objects into Lua globals beforehand.
        LuaBindingRecordedCalls().clear();
        EXPECT_EQ(m_Lua.Run(pCode), "");
        EXPECT_EQ(LuaBindingRecordedCalls().size(), 1u);
        // The expectations above don't stop the function, so an empty record gives a blank call.
        // The caller's comparisons then fail in the normal way instead of reading past the end of
        // the list.
        return LuaBindingRecordedCalls().empty() ? LuaBindingCall{} : LuaBindingRecordedCalls()[0];
    }

    Manifest m_Manifest;
    // GoogleTest builds a new fixture for each test, so globals set in one test are not seen by
    // another.
    LuaBindingState m_Lua;
};
} // namespace

TEST_F(LuaBindingManifestTest, EachCommandIsOneFieldOfEngineAndOneEntryOfItsClassesAndBases)
{
    lua_State* L = m_Lua.m_pState;
    for (const ManifestCommand& command : m_Manifest.m_Commands)
    {
        SCOPED_TRACE(command.m_Name);
        lua_getglobal(L, "Engine");
        lua_getfield(L, -1, command.m_Name.c_str());
        ASSERT_TRUE(lua_iscfunction(L, -1));
        // Kept after the stack is emptied: it is the address of a C function, not a stack value,
        // and serves below to check that the class table holds the same command.
        const lua_CFunction function = lua_tocfunction(L, -1);
        lua_settop(L, 0);
        // Methods, getters and setters also live in a table of their class. The other kinds, such
        // as free functions, exist only as fields of Engine and are done after the check above.
        const char* pTable = command.m_Kind == "method" ? ".fn"
                             : command.m_Kind == "get"  ? ".get"
                             : command.m_Kind == "set"  ? ".set"
                                                        : nullptr;
        if (!pTable)
            continue;
        for (const ManifestType& type : m_Manifest.m_Types)
        {
            // Types without a class name have no class table to look in. For the rest, the member
            // must be found in the declaring class and again in each class derived from it.
            if (type.m_ClassName.empty() || !DerivesFrom(type.m_ClassName, command.m_Class))
                continue;
            SCOPED_TRACE(type.m_ClassName);
            // The path is registry, "SWIG", class name, member table, member name. The last lookup
            // gives nil for a missing member, which the assertion below reports.
            lua_getfield(L, LUA_REGISTRYINDEX, "SWIG");
            lua_getfield(L, -1, type.m_ClassName.c_str());
            lua_getfield(L, -1, pTable);
            lua_getfield(L, -1, Manifest::MemberName(command).c_str());
            ASSERT_TRUE(lua_iscfunction(L, -1));
            // A class's own member is this command; a derived class may have its own of that name.
            if (type.m_ClassName == command.m_Class)
            {
                EXPECT_EQ(lua_tocfunction(L, -1), function);
            }
            lua_settop(L, 0);
        }
    }
}

TEST_F(LuaBindingManifestTest, NilAtTheFirstObjectOfEachFormIsRefusedBeforeTheEngine)
{
    for (const ManifestCommand& command : m_Manifest.m_Commands)
    {
        for (size_t f = 0; f < command.m_Forms.size(); ++f)
        {
            const ManifestForm& form = command.m_Forms[f];
            SCOPED_TRACE(command.m_Name + " form " + std::to_string(f));
            // Position of the first object or uint32, counted from 1; 0 means the form has none.
            // The loop stops at the first hit, so the arguments before it are all of kinds that
            // PushValid fills with plain values.
            int first = 0;
            for (int i = 0; i < form.m_Count && !first; ++i)
                if (form.m_Args[i].m_Kind == "object" || form.m_Args[i].m_Kind == "uint32")
                    first = i + 1;
            // Nil is no error for the plain kinds: a nil text, for one, reaches the engine as an
            // empty string. A form made only of those has nothing to refuse.
            if (!first)
                continue;
            const ManifestArg& arg = form.m_Args[first - 1];
            // The uint32 kind is not looked up as a manifest type, so its spelling is given here.
            // Objects use the C++ spelling from their type's row, for example "Spline *".
            const std::string written =
                arg.m_Kind == "uint32" ? "uint32 *" : m_Manifest.FindType(arg.m_Type)->m_Written;
            EXPECT_EQ(Call(command, form, first), "Error in " + command.m_Name + ", expected a " + written +
                                                      " at argument number " + std::to_string(first) + "\n");
            // The record is not cleared inside the loops, so a call that slipped through would
            // show here, and would go on failing for the forms after it.
            EXPECT_TRUE(LuaBindingRecordedCalls().empty());
        }
    }
}

TEST_F(LuaBindingManifestTest, EachFormIsTakenByItsArgumentsAndGetsItsDefaults)
{
    // Owned results are freed at collection, a recorded call of its own: none may run in between.
    lua_gc(m_Lua.m_pState, LUA_GCSTOP, 0);
    for (const ManifestCommand& command : m_Manifest.m_Commands)
    {
        for (size_t f = 0; f < command.m_Forms.size(); ++f)
        {
            const ManifestForm& form = command.m_Forms[f];
            SCOPED_TRACE(command.m_Name + " form " + std::to_string(f));
            // Drops the call of the form before, so that entry 0 below belongs to this form.
            LuaBindingRecordedCalls().clear();
            EXPECT_EQ(Call(command, form, 0), "");
            const std::vector<LuaBindingCall>& calls = LuaBindingRecordedCalls();
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(calls[0].m_Name, command.m_Name);
            // Forms are numbered from 0 in manifest order. Inserting or reordering rows in the
            // manifest therefore moves the expected numbers along with them.
            EXPECT_EQ(calls[0].m_Form, static_cast<int>(f));
            EXPECT_EQ(calls[0].m_Virtual, command.m_Virtual);
            // The recorded list has the full length, defaults included, although Lua passed only
            // m_Count arguments. A form that takes two and defaults a third must record three.
            ASSERT_EQ(calls[0].m_Args.size(), form.m_Args.size());
            for (size_t i = 0; i < form.m_Args.size(); ++i)
            {
                // Only the filled-in arguments are compared. The ones given by PushValid are
                // covered by the count here and by the conversion tests further down.
                if (form.m_Args[i].m_HasDefault)
                {
                    EXPECT_EQ(calls[0].m_Args[i], DefaultText(form.m_Args[i])) << "argument " << i + 1;
                }
            }
        }
    }
    lua_gc(m_Lua.m_pState, LUA_GCRESTART, 0);
}

TEST_F(LuaBindingManifestTest, EachOverloadedNameRefusesACountNoFormHas)
{
    for (const ManifestCommand& command : m_Manifest.m_Commands)
    {
        // With a single form there is no choice between overloads, and so no "No matching
        // function" text to expect.
        if (command.m_Forms.size() < 2)
            continue;
        SCOPED_TRACE(command.m_Name);
        // A set, because several forms can share one count and differ only by argument type.
        std::set<int> counts;
        for (const ManifestForm& form : command.m_Forms)
            counts.insert(form.m_Count);
        // Finds the smallest count that no form takes. Counts of 3 and 4 give 0 at once, while 0
        // and 1 would give 2.
        int missing = 0;
        while (counts.count(missing))
            ++missing;
        lua_State* L = m_Lua.m_pState;
        lua_getglobal(L, "Engine");
        lua_getfield(L, -1, command.m_Name.c_str());
        for (int i = 0; i < missing; ++i)
            lua_pushnumber(L, 1.0f);
        ASSERT_NE(lua_pcall(L, missing, 0, 0), 0);
        // Unlike the refusal of a wrong argument, this text has no newline at its end. Scripts see
        // both, so the difference is part of what is checked.
        EXPECT_STREQ(lua_tostring(L, -1), ("No matching function for overloaded '" + command.m_Name + "'").c_str());
        lua_settop(L, 0);
        EXPECT_TRUE(LuaBindingRecordedCalls().empty());
    }
}

TEST_F(LuaBindingManifestTest, EachTypeHasItsMangledNameAndEachClassItsMetatable)
{
    // A fixed total, so that a type lost or added in the manifest is noticed even if its row and
    // the module agree. It has to be changed by hand together with the class total below.
    ASSERT_EQ(m_Manifest.m_Types.size(), 73u);
    int classes = 0;
    for (const ManifestType& type : m_Manifest.m_Types)
    {
        SCOPED_TRACE(type.m_Mangled);
        m_Lua.Push(LuaBindingRecordingObject(), type.m_Mangled.c_str());
        // The trailing 1 hands the pushed object to the snippet as its "..." argument, and Run
        // joins the results with commas. A class type gives "_p_Vector,true"; a type with no class
        // name ends in "false".
        EXPECT_EQ(m_Lua.Run("return swig_type(...), getmetatable(...) ~= nil", 1),
                  type.m_Mangled + "," + (type.m_ClassName.empty() ? "false" : "true"));
        classes += type.m_ClassName.empty() ? 0 : 1;
    }
    // Of the 73 types, 56 have a class, which leaves 17 that are only names for pointers and must
    // have no metatable.
    EXPECT_EQ(classes, 56);
    // Constructor fields for the classes with constructor rows; none for the others.
    EXPECT_EQ(m_Lua.Run("return swig_type(Engine.Vector()), swig_type(Engine.Matrix()), swig_type(Engine.Impulse()), "
                        "swig_type(Engine.Quaternion()), swig_type(Engine.ArgSig()), swig_type(Engine.ArgList()), "
                        "swig_type(Engine.ResourceID()), swig_type(Engine.VIImpulseData()), "
                        "swig_type(Engine.VIMotionSensorData()), Engine.Player"),
              "_p_Vector,_p_Matrix,_p_Impulse,_p_Quaternion,_p_ArgSig,_p_ArgList,_p_ResourceID,_p_VIImpulseData,"
              "_p_VIMotionSensorData,nil");
    for (const ManifestConstant& constant : m_Manifest.m_Constants)
        EXPECT_EQ(m_Lua.Run("return Engine." + constant.m_Name), std::to_string(constant.m_Value)) << constant.m_Name;
}

TEST_F(LuaBindingManifestTest, UpCastsAcceptDerivedClassesOnly)
{
    lua_State* L = m_Lua.m_pState;
    // Each row pushes an object of the first type and asks whether it passes as the second. The
    // rows cover bases, a cast down from base to derived, and unrelated types. EffectEntity is not
    // accepted as an Entity despite its name, so relations have to come from the manifest's bases
    // and not from how a class is called.
    const struct
    {
        const char* m_pObject;
        const char* m_pExpected;
        bool m_Accepted;
    } cases[] = {
        {"_p_CharacterEntity", "_p_Entity", true},
        {"_p_CharacterEntity", "_p_Resource", true},
        {"_p_DefensiveNPCEntity", "_p_Entity", true},
        {"_p_Entity", "_p_CharacterEntity", false},
        {"_p_EffectEntity", "_p_Entity", false},
        {"_p_GameSystem", "_p_SystemResource", true},
        {"_p_MaterialAsset", "_p_Resource", true},
        {"_p_VIMotionSensorState", "_p_VIState", true},
        {"_p_Vector", "_p_Matrix", false},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(std::string(item.m_pObject) + " as " + item.m_pExpected);
        m_Lua.Push(LuaBindingRecordingObject(), item.m_pObject);
        EXPECT_EQ(SWIG_Lua_TestPtr(L, -1, SWIG_Lua_FindType(item.m_pExpected)), item.m_Accepted);
        lua_settop(L, 0);
    }
}

TEST_F(LuaBindingManifestTest, OwnedObjectsAreFreedOnceAndBorrowedOnesNever)
{
    lua_State* L = m_Lua.m_pState;
    // Lua owns all three objects. Deleting c by hand must leave its wrapper unusable, so that the
    // later use is refused, and must not lead to a second free when the wrapper is collected.
    EXPECT_EQ(m_Lua.Run("local a, b, c = Engine.Vector(), Engine.Impulse(), Engine.Quaternion() "
                        "Engine.delete_Quaternion(c) return pcall(Engine.Quaternion_GetX, c)"),
              "false,Error in Quaternion_GetX, expected a Quaternion * at argument number 1\n");
    // The 0 marks the object as borrowed. Once popped it can be collected, but that must add no
    // "~Vector" beyond the one for local a.
    m_Lua.Push(LuaBindingRecordingObject(), "_p_Vector", 0);
    lua_pop(L, 1);
    // A uint32 value is collected as well, and must leave no destructor call in the record.
    SWIG_Lua_PushUInt32(L, 7u);
    lua_pop(L, 1);
    // A by-value result is Lua's own copy; the resource it came from is borrowed.
    m_Lua.Push(LuaBindingRecordingObject(), "_p_Resource", 0);
    EXPECT_EQ(m_Lua.Run("return swig_type(Engine.Resource_GetResourceID(...))", 1), "_p_ResourceID");
    // Forces the finalizers to run now; without it the frees would depend on when Lua next
    // collects.
    m_Lua.Collect();
    // A multiset keeps duplicates, so a double free would show up as an extra entry, while the
    // order in which the collector visits the objects doesn't matter.
    std::multiset<std::string> freed;
    for (const LuaBindingCall& call : LuaBindingRecordedCalls())
        if (call.m_Name[0] == '~')
            freed.insert(call.m_Name);
    EXPECT_EQ(freed, (std::multiset<std::string>{"~Impulse", "~Quaternion", "~ResourceID", "~Vector"}));
}

TEST_F(LuaBindingManifestTest, NumbersAndTextsFollowTheConversionRules)
{
    m_Lua.Push(LuaBindingRecordingObject(), "_p_DebugGraphics");
    lua_setglobal(m_Lua.m_pState, "graphics");
    // m_Index counts recorded arguments from 0 with the object itself first: for RenderSphere, 0
    // is graphics, 1 the vector, 2 the number 1 and 3 the integer under test. Integers are cut
    // towards zero (-7.9 gives -7) and held at the int limits, with NaN and non-numbers giving 0.
    // A text takes strings and numbers; other values become an empty string.
    const struct
    {
        const char* m_pCode;
        size_t m_Index;
        const char* m_pRecorded;
    } cases[] = {
        {"graphics:RenderSphere(Engine.Vector(), 1, 7.9)", 3, "7"},
        {"graphics:RenderSphere(Engine.Vector(), 1, -7.9)", 3, "-7"},
        {"graphics:RenderSphere(Engine.Vector(), 1, 1e10)", 3, "2147483647"},
        {"graphics:RenderSphere(Engine.Vector(), 1, -1e10)", 3, "-2147483648"},
        {"graphics:RenderSphere(Engine.Vector(), 1, 0/0)", 3, "0"},
        {"graphics:RenderSphere(Engine.Vector(), 1, 'x')", 3, "0"},
        {"graphics:RenderLabel(Engine.Vector(), nil)", 2, "\"\""},
        {"graphics:RenderLabel(Engine.Vector(), {})", 2, "\"\""},
        {"graphics:RenderLabel(Engine.Vector(), true)", 2, "\"\""},
        {"graphics:RenderLabel(Engine.Vector(), Engine.Vector())", 2, "\"\""},
        {"graphics:RenderLabel(Engine.Vector(), 12)", 2, "\"12\""},
        // A Lua vector holds one vector: no count above it reaches the engine.
        {"graphics:RenderVectors(Engine.Vector(), 5)", 2, "1"},
        {"graphics:RenderStrip(Engine.Vector(), -3)", 2, "0"},
        {"graphics:RenderLoop(Engine.Vector(), 1)", 2, "1"},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.m_pCode);
        LuaBindingRecordedCalls().clear();
        EXPECT_EQ(m_Lua.Run(item.m_pCode), "");
        // The snippets build vectors inline, so the constructor is recorded too and the graphics
        // call has to be searched for by name.
        const LuaBindingCall* pCall = GraphicsCall();
        ASSERT_NE(pCall, nullptr);
        EXPECT_EQ(pCall->m_Args.at(item.m_Index), item.m_pRecorded);
    }
    // 4294967295 would fit into 32 bits, yet a plain Lua number is refused where a uint32 value is
    // wanted. It is argument 2 because graphics is argument 1. Run puts "error: " before an error
    // that the snippet did not catch.
    EXPECT_EQ(m_Lua.Run("graphics:SetColor(4294967295)"),
              "error: Error in DebugGraphics_SetColor, expected a uint32 * at argument number 2\n");
}

TEST_F(LuaBindingManifestTest, TheFlashArraySettersPassTheListAsATemporaryArray)
{
    m_Lua.Push(LuaBindingRecordingObject(), "_p_FlashComponent");
    lua_setglobal(m_Lua.m_pState, "flash");
    // A Lua list becomes two recorded arguments, the elements and their count. Elements follow the
    // scalar rules, so {1.9, -1.9, 'x'} is passed as 1,-1,0 with 3, and the hole in {0.5, nil, 2}
    // as 0. The last row shows that metamethods are not consulted: its __index answers for any
    // key, yet the list counts as empty.
    const struct
    {
        const char* m_pCode;
        std::vector<std::string> m_Recorded;
    } cases[] = {
        {"Engine.FlashComponent_SetArrayInt(flash, 'a.b', {1.9, -1.9, 'x'})", {"object", "\"a.b\"", "1,-1,0", "3"}},
        {"Engine.FlashComponent_SetArrayInt(flash, 'a', {})", {"object", "\"a\"", "", "0"}},
        {"Engine.FlashComponent_SetArrayInt(flash, 'a', nil)", {"object", "\"a\"", "", "0"}},
        {"Engine.FlashComponent_SetArrayFloat(flash, 'a', {0.5, nil, 2})", {"object", "\"a\"", "0.5,0,2", "3"}},
        {"Engine.FlashComponent_SetArrayFloat(flash, 'a', setmetatable({}, {__index = function() return 1 end}))",
         {"object", "\"a\"", "", "0"}},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.m_pCode);
        EXPECT_EQ(RunOneCall(item.m_pCode).m_Args, item.m_Recorded);
    }
    // Run is used directly here because the inline Engine.Vector() is itself a recorded call,
    // which RunOneCall would count.
    EXPECT_EQ(m_Lua.Run("Engine.FlashComponent_SetArrayInt(Engine.Vector(), 'a', {})"),
              "error: Error in FlashComponent_SetArrayInt, expected a FlashComponent * at argument number 1\n");
}

TEST_F(LuaBindingManifestTest, RenderMatrixAndRenderCircleChooseByTheirArguments)
{
    lua_State* L = m_Lua.m_pState;
    m_Lua.Push(LuaBindingRecordingObject(), "_p_DebugGraphics");
    lua_setglobal(L, "graphics");
    SWIG_Lua_PushUInt32(L, 0xFF123456u);
    lua_setglobal(L, "colour");
    // Some of these calls have equal counts and can be told apart only by type. RenderMatrix with
    // four arguments takes form 3 when the last two are uint32 values and form 4 when they are
    // numbers; RenderCircle with three is decided by where the vector or the matrix stands.
    const struct
    {
        const char* m_pCode;
        int m_Form;
    } cases[] = {
        {"graphics:RenderMatrix(Engine.Matrix())", 0},
        {"graphics:RenderMatrix(Engine.Matrix(), 1, colour, colour)", 3},
        {"graphics:RenderMatrix(Engine.Matrix(), 1, 2, 3)", 4},
        {"graphics:RenderCircle(Engine.Vector(), 2, Engine.Vector())", 1},
        {"graphics:RenderCircle(2, 12, Engine.Matrix())", 2},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.m_pCode);
        LuaBindingRecordedCalls().clear();
        EXPECT_EQ(m_Lua.Run(item.m_pCode), "");
        const LuaBindingCall* pCall = GraphicsCall();
        ASSERT_NE(pCall, nullptr);
        EXPECT_EQ(pCall->m_Form, item.m_Form);
    }
    LuaBindingRecordedCalls().clear();
    // Runs form 3 again for its arguments: five are given, graphics included, and six are
    // recorded, the last being the default 0xFF0000FF.
    EXPECT_EQ(m_Lua.Run("graphics:RenderMatrix(Engine.Matrix(), 1, colour, colour)"), "");
    ASSERT_NE(GraphicsCall(), nullptr);
    EXPECT_EQ(GraphicsCall()->m_Args,
              (std::vector<std::string>{"object", "object", "1", "0xFF123456", "0xFF123456", "0xFF0000FF"}));
    EXPECT_EQ(m_Lua.Run("return swig_type(colour)"), "_p_uint32");
    // The function is called without its class, so Lua does nothing to match the object to it. An
    // object of another class must be refused by its type, not just nil.
    EXPECT_EQ(m_Lua.Run("local s = Engine.Spline_GetClosestPoint return pcall(s, graphics, Engine.Vector(), "
                        "Engine.Vector(), Engine.Vector())"),
              "false,Error in Spline_GetClosestPoint, expected a Spline * at argument number 1\n");
}

TEST_F(LuaBindingManifestTest, TheModuleFunctionsAreTheTablesRowsWithTheirOverloadCounts)
{
    // The pointers lead into m_Manifest.m_Commands, which no longer changes once SetUp is done.
    std::vector<const ManifestCommand*> functions;
    for (const ManifestCommand& command : m_Manifest.m_Commands)
        if (command.m_Kind == "function")
            functions.push_back(&command);
    // The total and the names at fixed places pin the order of the rows. Adding or moving a
    // function means changing these numbers too.
    ASSERT_EQ(150u, functions.size());
    EXPECT_EQ("GetInputSystem", functions.front()->m_Name);
    EXPECT_EQ("GetDeltaSeconds", functions[123]->m_Name);
    EXPECT_EQ("GetChallengeEntityHandle", functions[124]->m_Name);
    EXPECT_EQ("PlaySimpleSoundByName", functions[147]->m_Name);
    // The two module-only commands of the input and player classes.
    EXPECT_EQ("VIImpulseData_GetIndex", functions[148]->m_Name);
    EXPECT_EQ("Player_GetHumanPlayer", functions.back()->m_Name);
    // The nine overloaded names and the argument counts of their forms; each default is a form's
    // missing last argument.
    const std::map<std::string, std::vector<int>> overloads = {
        {"Rotate", {3, 4}},
        {"Unproject", {2, 3}},
        {"UnprojectScreenCoords", {4, 5}},
        {"ProjectToScreenCoords", {2, 3}},
        {"CastCollisionRay", {5, 6}},
        {"GetRegistryInt", {2, 3}},
        {"GetRegistryFloat", {2, 3}},
        {"GetRegistryBool", {2, 3}},
        {"GetRegistryString", {2, 3}},
    };
    // Rotate is left out on purpose: it has two counts, but no default is expected of its shorter
    // form.
    const std::map<std::string, std::string> defaults = {
        {"Unproject", "\"MainViewport\""},
        {"UnprojectScreenCoords", "\"MainViewport\""},
        {"ProjectToScreenCoords", "\"MainViewport\""},
        {"CastCollisionRay", "\"All\""},
        {"GetRegistryInt", "false"},
        {"GetRegistryFloat", "false"},
        {"GetRegistryBool", "false"},
        {"GetRegistryString", "false"},
    };
    std::set<std::string> pending;
    for (const ManifestCommand* pCommand : functions)
    {
        SCOPED_TRACE(pCommand->m_Name);
        if (pCommand->m_Pending)
            pending.insert(pCommand->m_Name);
        auto found = overloads.find(pCommand->m_Name);
        // A name missing from the overload table must have just one form, so a new overload has to
        // be entered there before this passes.
        if (found == overloads.end())
        {
            EXPECT_EQ(1u, pCommand->m_Forms.size());
            continue;
        }
        ASSERT_EQ(found->second.size(), pCommand->m_Forms.size());
        for (size_t f = 0; f < found->second.size(); ++f)
        {
            // Forms are expected with the shorter count first, in the order of the table. The
            // empty test list next to it means that the count alone picks the form.
            EXPECT_EQ(found->second[f], pCommand->m_Forms[f].m_Count);
            EXPECT_TRUE(pCommand->m_Forms[f].m_Tests.empty());
        }
        // Form 0 is the shorter one, but its argument list still ends with the argument that Lua
        // leaves out. For GetRegistryInt that is the third, with the default false.
        const ManifestArg& last = pCommand->m_Forms[0].m_Args.back();
        if (defaults.count(pCommand->m_Name))
        {
            EXPECT_TRUE(last.m_HasDefault);
            EXPECT_EQ(defaults.at(pCommand->m_Name), last.m_Default);
        }
    }
    // Every class has landed: no row is left that reaches only this build.
    EXPECT_TRUE(pending.empty());
}

TEST_F(LuaBindingManifestTest, TheClassRowsPassTheirDefaultsAndTakeOnlyUInt32ValuesForUInt32s)
{
    m_Lua.Push(LuaBindingRecordingObject(), "_p_InputSystem");
    lua_setglobal(m_Lua.m_pState, "input");
    m_Lua.Push(LuaBindingRecordingObject(), "_p_VIMotionSensorState");
    lua_setglobal(m_Lua.m_pState, "sensor");
    // These stand ready as globals because RunOneCall allows a single recorded call per snippet.
    for (const auto& global :
         {std::make_pair("_p_AnimTreeComponent", "tree"), std::make_pair("_p_ModelComponent", "model"),
          std::make_pair("_p_FlashComponent", "flash"), std::make_pair("_p_Vector", "vec"),
          std::make_pair("_p_Matrix", "mat")})
    {
        m_Lua.Push(LuaBindingRecordingObject(), global.first);
        lua_setglobal(m_Lua.m_pState, global.second);
    }
    SWIG_Lua_PushUInt32(m_Lua.m_pState, 2u);
    lua_setglobal(m_Lua.m_pState, "two");
    SWIG_Lua_PushUInt32(m_Lua.m_pState, 5u);
    lua_setglobal(m_Lua.m_pState, "five");
    // The recorded lists start with the object, then the given arguments, then the defaults.
    // IsKeyDown(1, 0, 3, two) gives four and records six, ending in the default 0x00000001, while
    // GetKeyUpTime with five given replaces that default. For GetImpulses, each flag passed
    // replaces one false from the left.
    const struct
    {
        const char* m_pCode;
        const char* m_pName;
        std::vector<std::string> m_Recorded;
    } cases[] = {
        {"input:IsKeyDown(1, 0, 3, two)",
         "InputSystem_IsKeyDown",
         {"object", "1", "0", "3", "0x00000002", "0x00000001"}},
        {"input:GetKeyUpTime(1, 0, 3, two, five)",
         "InputSystem_GetKeyUpTime",
         {"object", "1", "0", "3", "0x00000002", "0x00000005"}},
        {"input:WasKeyReleased(1, 2, 3)", "InputSystem_WasKeyReleased", {"object", "1", "2", "3", "0x00000001"}},
        {"input:WasAnyKeyPressed(1)", "InputSystem_WasAnyKeyPressed", {"object", "1"}},
        {"sensor:GetImpulses(0.5, 2)",
         "VIMotionSensorState_GetImpulses",
         {"object", "0.5", "2", "false", "false", "false"}},
        {"sensor:GetImpulses(0.5, 2, true, true)",
         "VIMotionSensorState_GetImpulses",
         {"object", "0.5", "2", "true", "true", "false"}},
        {"sensor:SetMotionSensorParams()",
         "VIMotionSensorState_SetMotionSensorParams",
         {"object", "0.100000001", "1.10000002"}},
        {"sensor:SetMotionSensorParams(3)", "VIMotionSensorState_SetMotionSensorParams", {"object", "3", "1.10000002"}},
        {"Engine.VIImpulseData_GetIndex(-1)", "VIImpulseData_GetIndex", {"-1"}},
        {"Engine.Player_GetHumanPlayer(4)", "Player_GetHumanPlayer", {"4"}},
        {"tree:StartAnimTree('Walk')", "AnimTreeComponent_StartAnimTree", {"object", "\"Walk\"", "0", "0"}},
        {"tree:StopAnimTree('Walk')", "AnimTreeComponent_StopAnimTree", {"object", "\"Walk\"", "-1"}},
        {"tree:SetAnimTreeFloat('Walk', 'Speed', 2)",
         "AnimTreeComponent_SetAnimTreeFloat",
         {"object", "\"Walk\"", "\"Speed\"", "2", "false"}},
        {"tree:GetAnimTreeVector(vec, 'Walk', 'Aim')",
         "AnimTreeComponent_GetAnimTreeVector",
         {"object", "object", "\"Walk\"", "\"Aim\""}},
        {"tree:GetBoneMatrix(mat, 'Head')",
         "AnimTreeComponent_GetBoneMatrix",
         {"object", "object", "\"Head\"", "null"}},
        {"Engine.ModelComponent_CopyPlibTexture(model, 123)", "ModelComponent_CopyPlibTexture", {"object", "123"}},
        {"flash:HitTest()", "FlashComponent_HitTest", {"object", "3"}},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.m_pCode);
        const LuaBindingCall call = RunOneCall(item.m_pCode);
        EXPECT_EQ(call.m_Name, item.m_pName);
        EXPECT_EQ(call.m_Args, item.m_Recorded);
    }
    // A number is no uint32 value; a count no form has names the flat name.
    EXPECT_EQ(m_Lua.Run("input:IsKeyDown(1, 0, 3, 2)"),
              "error: Error in InputSystem_IsKeyDown, expected a uint32 * at argument number 5\n");
    // Leaving out the uint32 before the default matches no form's count, so the complaint is about
    // the overload and not about an argument.
    EXPECT_EQ(m_Lua.Run("input:IsKeyDown(1, 0, 3)"),
              "error: No matching function for overloaded 'InputSystem_IsKeyDown'");
    EXPECT_EQ(m_Lua.Run("sensor:GetImpulses(0.5)"),
              "error: No matching function for overloaded 'VIMotionSensorState_GetImpulses'");
    // Without the globals nothing holds these objects any longer, and TearDown's collection can
    // take them.
    lua_pushnil(m_Lua.m_pState);
    lua_setglobal(m_Lua.m_pState, "input");
    lua_pushnil(m_Lua.m_pState);
    lua_setglobal(m_Lua.m_pState, "sensor");
}

TEST_F(LuaBindingManifestTest, TheGameClassRowsPassTheirDefaultsAndAReleasedDesignerEventIsRefused)
{
    for (const auto& global :
         {std::make_pair("_p_ProjectileManagerEntity", "manager"), std::make_pair("_p_SoundSystem", "sound"),
          std::make_pair("_p_SoundEmitterEntity", "emitter"), std::make_pair("_p_DesignerEvent", "event"),
          std::make_pair("_p_ResourceHandle", "shooter"), std::make_pair("_p_FMOD__Channel", "channel")})
    {
        m_Lua.Push(LuaBindingRecordingObject(), global.first);
        lua_setglobal(m_Lua.m_pState, global.second);
    }
    // Made once before the cases, since building it inside a snippet would add a constructor call
    // to the one that RunOneCall expects.
    EXPECT_EQ(m_Lua.Run("v = Engine.Vector()"), "");
    // Optional arguments fall away from the right. FireProjectile with only a name and three
    // vectors records null, null, -1 at the end; one shooter replaces the first null, and the full
    // call replaces all three.
    const struct
    {
        const char* m_pCode;
        const char* m_pName;
        std::vector<std::string> m_Recorded;
    } cases[] = {
        {"manager:FireProjectile('Rock', v, v, v)",
         "ProjectileManagerEntity_FireProjectile",
         {"object", "\"Rock\"", "object", "object", "object", "null", "null", "-1"}},
        {"manager:FireProjectile('Rock', v, v, v, shooter)",
         "ProjectileManagerEntity_FireProjectile",
         {"object", "\"Rock\"", "object", "object", "object", "object", "null", "-1"}},
        {"manager:FireProjectile('Rock', v, v, v, shooter, shooter, 12.5)",
         "ProjectileManagerEntity_FireProjectile",
         {"object", "\"Rock\"", "object", "object", "object", "object", "object", "12.5"}},
        {"sound:StopSound(channel)", "SoundSystem_StopSound", {"object", "object", "0"}},
        {"sound:StopSound(channel, 1.5)", "SoundSystem_StopSound", {"object", "object", "1.5"}},
        {"emitter:Stop()", "SoundEmitterEntity_Stop", {"object", "0"}},
        {"emitter:Stop(2)", "SoundEmitterEntity_Stop", {"object", "2"}},
        {"event:Stop()", "DesignerEvent_Stop", {"object", "0"}},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.m_pCode);
        const LuaBindingCall call = RunOneCall(item.m_pCode);
        EXPECT_EQ(call.m_Name, item.m_pName);
        EXPECT_EQ(call.m_Args, item.m_Recorded);
    }
    // A shooter that is no handle is refused where it stands; counts no form has name the flat name.
    EXPECT_EQ(m_Lua.Run("manager:FireProjectile('Rock', v, v, v, 5)"),
              "error: Error in ProjectileManagerEntity_FireProjectile, expected a ResourceHandle * at argument "
              "number 6\n");
    // Counting the manager, the forms run from five to eight arguments. This call has four and the
    // next has nine, one step outside at either end.
    EXPECT_EQ(m_Lua.Run("manager:FireProjectile('Rock', v, v)"),
              "error: No matching function for overloaded 'ProjectileManagerEntity_FireProjectile'");
    EXPECT_EQ(m_Lua.Run("manager:FireProjectile('Rock', v, v, v, shooter, shooter, 1, 2)"),
              "error: No matching function for overloaded 'ProjectileManagerEntity_FireProjectile'");
    EXPECT_EQ(m_Lua.Run("emitter:Stop(1, 2)"), "error: No matching function for overloaded 'SoundEmitterEntity_Stop'");

    // The object a release went through is cleared; another object of the same wrapper is not.
    EXPECT_EQ(m_Lua.Run("other = Engine.SoundSystem_GetDesignerEvent(sound, 'sfx/hum')"), "");
    // After this call the Lua object remains but no longer leads to an event, so both using it and
    // releasing it again have to be refused.
    EXPECT_EQ(RunOneCall("event:Release()").m_Name, "DesignerEvent_Release");
    // Removes the release itself from the record, so that the emptiness check below speaks only
    // for the two refused calls.
    LuaBindingRecordedCalls().clear();
    // Looking up event.Start still works, as the object keeps its class. The refusal comes from
    // the adapter's check of argument 1, before the engine is reached.
    EXPECT_EQ(m_Lua.Run("return pcall(event.Start, event)"),
              "false,Error in DesignerEvent_Start, expected a DesignerEvent * at argument number 1\n");
    EXPECT_EQ(m_Lua.Run("return pcall(Engine.DesignerEvent_Release, event)"),
              "false,Error in DesignerEvent_Release, expected a DesignerEvent * at argument number 1\n");
    EXPECT_TRUE(LuaBindingRecordedCalls().empty());
    EXPECT_EQ(RunOneCall("other:Start()").m_Name, "DesignerEvent_Start");
    for (const char* pName : {"manager", "sound", "emitter", "event", "shooter", "channel", "v", "other"})
    {
        lua_pushnil(m_Lua.m_pState);
        lua_setglobal(m_Lua.m_pState, pName);
    }
}
