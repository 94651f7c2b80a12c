// The binding generator's manifest reader: a mistake stops it with the file and line that hold it.
#include "Tools/LuaBindGen/BindingWriter.h"
#include "Tools/LuaBindGen/Manifest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
const char kTypes[] = "class Vector _p_Vector \"Vector *\" cpp=Vector ctor\n"
                      "class Matrix _p_Matrix \"Matrix *\" cpp=Matrix ctor\n";

/// A manifest file of this process, removed again by the fixture, as is the folder of its own the
/// generator writes into: runs side by side never share a generated file.
class LuaBindGenTest : public ::testing::Test
{
protected:
    // The files go first because rmdir removes only an empty folder. A generated file that was not
    // added to m_Paths would therefore leave the folder behind.
    void TearDown() override
    {
        for (const std::string& path : m_Paths)
            std::remove(path.c_str());
        if (!m_Folder.empty())
            rmdir(m_Folder.c_str());
    }
    /// A new empty folder under the test's temporary folder.
    std::string MakeFolder()
    {
        // mkdtemp replaces the six X characters in place, so the same string afterwards holds the
        // name of the folder it made. On failure m_Folder stays empty and TearDown has nothing to
        // remove. The fixture remembers one folder only, so a second call in a test would lose
        // track of the first.
        std::string pattern = testing::TempDir() + "/luabindgen_XXXXXX";
        if (!mkdtemp(&pattern[0]))
            return "";
        m_Folder = pattern;
        return m_Folder;
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        // The process id in the name keeps test programs that run at the same time from
        // overwriting each other's manifests.
        const std::string path = testing::TempDir() + "/luabindgen_" + std::to_string(getpid()) + "_" + name;
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before anyone opens the path.
        std::ofstream(path) << text;
        m_Paths.push_back(path);
        return path;
    }
    /// The reader's error for the text after the two classes, "" when it reads and finishes.
    std::string ErrorOf(const std::string& text)
    {
        // Each call reuses the name case.txt and overwrites the last case. The path then stands in
        // m_Paths several times, which does no harm: later removals simply find no file.
        const std::string path = Write("case.txt", kTypes + text);
        Manifest manifest;
        std::string error;
        // Finish runs only after a successful Read, and either may set the error, so a case need
        // not say which of the two steps finds its mistake.
        if (manifest.Read(path, error) && manifest.Finish(error))
            return "";
        // The folder differs between machines, so it is cut from the message and only the file
        // name stays. The loop is needed because a message about a duplicate names the file twice.
        // Each pass erases one occurrence, so it ends.
        const std::string folder = testing::TempDir() + "/";
        for (size_t at; (at = error.find(folder)) != std::string::npos;)
            error.erase(at, folder.size());
        return error;
    }
    // Everything TearDown has to delete, manifests and generated files alike. Repeated paths are
    // allowed.
    std::vector<std::string> m_Paths;
    // Empty unless MakeFolder succeeded.
    std::string m_Folder;
};
} // namespace

// The first case is a correct command and form and must give no error. Many of the others change
// one part of it, so their error can be put down to that change.
TEST_F(LuaBindGenTest, MistakesStopWithTheirFileAndLine)
{
    const struct
    {
        const char* m_pText;
        const char* m_pError;
    } cases[] = {
        {"command Vector_GetX method Vector\nform 1 | object Vector | {0}->GetX() | number\n", ""},
        {"command Vector_GetX method Vector\nform 1 | object Vector | {0}->GetX() | numbr\n",
         "luabindgen_PID_case.txt:4: unknown result kind 'numbr'"},
        {"command Vector_GetX method Vector\nform 1 | objekt Vector | {0}->GetX() | number\n",
         "luabindgen_PID_case.txt:4: unknown argument kind 'objekt'"},
        {"command Vector_GetX methid Vector\n", "luabindgen_PID_case.txt:3: unknown command kind 'methid'"},
        {"command Vector_GetX method Vektor\n", "luabindgen_PID_case.txt:3: unknown class 'Vektor'"},
        {"command Vector_GetX method Vector\nform 1 | object Quaternion | {0}->GetX() | number\n",
         "luabindgen_PID_case.txt:4: unknown class 'Quaternion'"},
        {"class Vector _p_Vector2 \"Vector *\"\n",
         "luabindgen_PID_case.txt:3: duplicate class Vector (first at LOC:1)"},
        {"command Vector_GetX method Vector\nform 1 | object Vector | {0}->GetX() | number\n"
         "command Vector_GetX method Vector\n",
         "luabindgen_PID_case.txt:5: duplicate command Vector_GetX (first at LOC:3)"},
        {"command Vector_Set method Vector\nform 2 | object Vector; number | {0}->SetX({1}) | none\n"
         "form 2 | object Vector; number | {0}->SetY({1}) | none\n",
         "luabindgen_PID_case.txt:5: two untested forms of count 2, or a form after the untested one (at LOC:4)"},
        {"command Vector_Set method Vector\nform 2 test=2:Matrix | object Vector; object Matrix | {0}->Set() | none\n",
         "luabindgen_PID_case.txt:4: the last form of count 2 has a test"},
        {"command Vector_Set method Vector\nform 3 | object Vector; number | {0}->SetX({1}) | none\n",
         "luabindgen_PID_case.txt:4: the form reads 2 arguments, not 3"},
        {"command Vector_GetX method Vector\nform 1 | object Matrix | {0}->GetX() | number\n",
         "luabindgen_PID_case.txt:4: argument 1 of a member of Vector is the object itself"},
        {"cast Vector Quaternion\n", "luabindgen_PID_case.txt:3: unknown class 'Quaternion'"},
        {"const Answer forty-two\n", "luabindgen_PID_case.txt:3: constant 'forty-two' is no integer"},
        {"frobnicate\n", "luabindgen_PID_case.txt:3: unknown or incomplete declaration 'frobnicate'"},
        {"command Magnitude function Vector\n", "luabindgen_PID_case.txt:3: unknown option 'Vector'"},
        {"command Vector_GetX method Vector\nform 1 | object Vector | {0}->GetX() | number\n"
         "command Vector_GetX function\n",
         "luabindgen_PID_case.txt:5: duplicate command Vector_GetX (first at LOC:3)"},
        {"command Magnitude function\nform 1 | number | Magnitude({0}) | delivery Vektor\n",
         "luabindgen_PID_case.txt:4: unknown class 'Vektor'"},
        {"command Vector_GetX method Vector member\n", "luabindgen_PID_case.txt:3: unknown option 'member'"},
    };
    // With process id 4242, "luabindgen_PID_case.txt:5: ... (first at LOC:3)" becomes
    // "luabindgen_4242_case.txt:5: ... (first at luabindgen_4242_case.txt:3)".
    const std::string pid = std::to_string(getpid());
    const std::string location = "luabindgen_" + pid + "_case.txt";
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.m_pText);
        std::string expected = item.m_pError;
        // Both loops end because neither replacement contains the placeholder it stands in for:
        // the id is all digits and the file name has no upper-case LOC.
        for (size_t at; (at = expected.find("PID")) != std::string::npos;)
            expected.replace(at, 3, pid);
        for (size_t at; (at = expected.find("LOC")) != std::string::npos;)
            expected.replace(at, 3, location);
        EXPECT_EQ(ErrorOf(item.m_pText), expected);
    }
}

// One manifest covers all the checks here: it is read, written out as source files, and those are
// searched as text. The searches include indentation and line breaks, so a change in the writer's
// layout fails this test even when the generated code means the same.
TEST_F(LuaBindGenTest, TypesAreSortedAndPendingRowsReachOnlyTheRecordingBuild)
{
    // Zebra is declared before Apple so that file order and sorted order differ. Zebra_Run carries
    // no pending mark of its own; only its class does, while RunZebra is marked itself. That tests
    // both ways for a row to become pending.
    const std::string path =
        Write("pending.txt", std::string(kTypes) + "class Zebra _p_Zebra \"Zebra *\" pending\n"
                                                   "command RunZebra function pending\nform 0 | | RunZebra() | none\n"
                                                   "command Magnitude function\nform 1 | object Vector | "
                                                   "Magnitude(*{0}) | number\n"
                                                   "command Current function\nform 0 | | Current() | "
                                                   "delivery Vector\n"
                                                   "class Apple _p_Apple \"Apple *\" cpp=Apple\n"
                                                   "command Zebra_Run method Zebra\nform 1 | object Zebra | "
                                                   "{0}->Run() | none\n"
                                                   "command new_Vector ctor Vector\nform 0 | | new Vector() | "
                                                   "owned Vector\n"
                                                   "command Vector_Pack native Vector member\n"
                                                   "command Vector_Spread native Vector\n");
    Manifest manifest;
    std::string error;
    ASSERT_TRUE(manifest.Read(path, error) && manifest.Finish(error)) << error;
    // The two classes of kTypes, Zebra and Apple make four. Sorted by mangled name they are
    // _p_Apple, _p_Matrix, _p_Vector, _p_Zebra, so checking the first and last shows that Apple
    // moved ahead of the classes declared before it.
    ASSERT_EQ(manifest.m_Types.size(), 4u);
    EXPECT_EQ(manifest.m_Types[0].m_Mangled, "_p_Apple");
    EXPECT_EQ(manifest.m_Types[3].m_Mangled, "_p_Zebra");

    const std::string folder = MakeFolder();
    // With an empty folder name the paths built below would start at the root of the file system,
    // so the test stops here.
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(BindingWriter(manifest).Write(folder, "pending.txt"));
    // Reading also enters the file in m_Paths, which is what lets TearDown empty the folder. A
    // file that is missing reads as "", and a check that some text is absent would pass on it; the
    // checks for text that must be present catch that case.
    auto read = [&](const char* pName)
    {
        const std::string file = folder + "/" + pName;
        m_Paths.push_back(file);
        std::ifstream stream(file);
        return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    };
    const std::string engine = read("LuaBindingEngineAdapters.cpp");
    const std::string recording = read("LuaBindingRecordingAdapters.cpp");
    const std::string tables = read("LuaBindingTables.cpp");
    // The header's text is not checked. It is read only so that its path is recorded, or the
    // folder could not be removed.
    read("LuaBindingAdapters.h");
    EXPECT_EQ(engine.find("Zebra_Run"), std::string::npos);
    EXPECT_NE(recording.find("LuaBindAdapt_Zebra_Run_0"), std::string::npos);
    // The guard must stand on the line directly before the row, so finding the two together shows
    // that this row is the first one inside it.
    EXPECT_NE(tables.find("#ifdef VQ_LUABINDING_RECORDING\n    {\"Zebra_Run\""), std::string::npos);
    // A module function is a field of the module only; a pending one reaches only the recording
    // build; a delivery's object carries its life check.
    EXPECT_NE(engine.find("float LuaBindAdapt_Magnitude_0(Vector* a0)\n{\n    return Magnitude(*a0);"),
              std::string::npos);
    EXPECT_NE(tables.find("    {\"Magnitude\", _wrap_Magnitude},"), std::string::npos);
    // Absent from the engine's adapters although its form is complete: the pending mark alone
    // decides.
    EXPECT_EQ(engine.find("RunZebra"), std::string::npos);
    EXPECT_NE(tables.find("#ifdef VQ_LUABINDING_RECORDING\n    {\"RunZebra\""), std::string::npos);
    EXPECT_NE(tables.find("SWIG_Lua_NewCheckedObj(L, LuaBindAdapt_Current_0(), SWIGTYPE_p_Vector, "
                          "SWIG_LUA_LIVE_DELIVERY);"),
              std::string::npos);
    // A native is a module field; with member it is also a method of its class.
    EXPECT_NE(tables.find("    {\"Vector_Pack\", LuaBindNative_Vector_Pack},"), std::string::npos);
    // The method name is the command's name without the class prefix: Vector_Pack becomes Pack.
    // Both rows point to the same native function.
    EXPECT_NE(tables.find("    {\"Pack\", LuaBindNative_Vector_Pack},"), std::string::npos);
    EXPECT_NE(tables.find("    {\"Vector_Spread\", LuaBindNative_Vector_Spread},"), std::string::npos);
    // Without the member option the short name must not appear, though the module field above
    // does.
    EXPECT_EQ(tables.find("    {\"Spread\", LuaBindNative_Vector_Spread},"), std::string::npos);
    // An owned result's allocation is recorded under the binding's source name.
    EXPECT_NE(engine.find("    VQSetMemoryInfo(\"WiiLuaBind_wrap.cxx\", __LINE__);\n"
                          "    return const_cast<void*>(static_cast<const void*>(new Vector()));"),
              std::string::npos);
}
