/*
 * Checks how binding texts become bindings on registered actions. BindInput splits a text into a
 * device prefix, an input name and an action or command, and the tests read the outcome from the
 * action's data for each index. The document tests send the same texts through a file or a memory
 * stream, where one bad text must not stop the rest. Every test works on the one KeyMappings
 * instance of the process, so the fixture resets it after each test and changed input names are
 * put back by hand.
 */
#include "Tools/Engine/Input/KeyMappings.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Input/CoreActionMaps.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/BXMLTestDocument.h"
#include "tests/Support/TempDisc.h"
#include "tests/Support/TestHeaps.h"

#include <algorithm>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{
using BXMLTest::Tag;
using BXMLTest::Value;

/// The binding an index should end up with; m_IsMapped 0 for none.
struct Expected
{
    VIDevice m_Device;
    VIInput m_Input;
    unsigned int m_Modifiers;
};

class KeyMappingsTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        m_pMappings = KeyMappings::Instance();
        // Building a KeyMap registers it under its name, which is all BindInput needs to find it.
        m_pAccept.reset(new KeyMap("Test_Accept"));
        m_pDashed.reset(new KeyMap("Test-Dashed-Action"));
    }
    void TearDown() override
    {
        // The mappings are the process's: commands and bindings a test made stay for the next one otherwise.
        m_pMappings->TestReset();
        AssertCaptureTest::TearDown();
    }

    // Binds through a writable, terminated copy of the text. The copy is gone when this returns,
    // so the mappings must not keep pointers into it. A fromFile of 1 reads the rest of the text
    // as an action name; 0 reads it as a console command unless it starts with '+'.
    bool Bind(const std::string& text, int fromFile = 1)
    {
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back('\0');
        return m_pMappings->BindInput(buffer.data(), fromFile);
    }

    /// Which indexes are bound, as "0123" or "-" for none.
    static std::string BoundIndexes(const KeyMap& keyMap)
    {
        std::string bound;
        for (int i = 0; i < KeyMap::NumDevicesSupported; ++i)
            bound += keyMap.GetDeviceData(i).m_IsMapped ? static_cast<char>('0' + i) : '\0';
        // Unbound indexes added a '\0' above, and these are removed here: with only index 2 bound,
        // the four characters shrink to "2".
        bound.erase(std::remove(bound.begin(), bound.end(), '\0'), bound.end());
        return bound.empty() ? "-" : bound;
    }

    static void ExpectBinding(const KeyMap& keyMap, int index, VIDevice device, VIInput input, unsigned int modifiers)
    {
        const KeyMap::DeviceData& data = keyMap.GetDeviceData(index);
        EXPECT_TRUE(data.m_IsMapped);
        EXPECT_EQ(device, data.m_Device);
        EXPECT_EQ(input, data.m_Input);
        EXPECT_EQ(modifiers, data.m_Modifiers);
    }

    KeyMappings* m_pMappings = nullptr;
    std::unique_ptr<KeyMap> m_pAccept;
    std::unique_ptr<KeyMap> m_pDashed;
};

TEST_F(KeyMappingsTest, FileModeBindingTextsChooseDeviceIndexInputAndModifiers)
{
    struct Case
    {
        const char* m_Text;
        bool m_Result;
        // Compared with BoundIndexes. In rows with "-" nothing is mapped, so the device, input and
        // modifiers that follow are not compared.
        const char* m_Indexes;
        VIDevice m_Device;
        VIInput m_Input;
        unsigned int m_Modifiers;
    };
    // The number in a joystick prefix counts from 1 and the index from 0: joy3 gives index 2. joy0
    // gives -1, which means every index, and a prefix without a number, such as joy or joyX, has
    // the same effect. In xjoy2 the three skipped characters are "xjo", so reading starts at "y2",
    // finds no number and again binds all four. Mouse and keyboard bindings go to index 0 alone.
    const Case cases[] = {
        {"joy-a Test_Accept", true, "0123", VIDevice_Joystick, VIJoystick_Button1, 0},
        {"joy3-b Test_Accept", true, "2", VIDevice_Joystick, VIJoystick_Button2, 0},
        {"joy0-b Test_Accept", true, "0123", VIDevice_Joystick, VIJoystick_Button2, 0},
        {"joyX-b Test_Accept", true, "0123", VIDevice_Joystick, VIJoystick_Button2, 0},
        {"joy1-cl_dp_right=Test_Accept", true, "0", VIDevice_Joystick, VIJoystick_Button28, 0},
        {"   joy4-n_ls   +test_ACCEPT", true, "3", VIDevice_Joystick, VIJoystick_LeftStick_N, 0},
        // Only the prefix's first three characters are skipped for the remote number.
        {"xjoy2-a Test_Accept", true, "0123", VIDevice_Joystick, VIJoystick_Button1, 0},
        // A capital J is no joystick prefix: a keyboard key without modifiers.
        {"Joy-a Test_Accept", true, "0", VIDevice_Keyboard, VIKeyboard_A, VIKeyboardMod_None},
        {"mouse-b1 Test_Accept", true, "0", VIDevice_Mouse, VIMouse_Button1, 0},
        {"space Test_Accept", true, "0", VIDevice_Keyboard, VIKeyboard_Space, VIKeyboardMod_None},
        {"F12 Test_Accept", true, "0", VIDevice_Keyboard, VIKeyboard_F12, VIKeyboardMod_None},
        {"rshft-a Test_Accept", true, "0", VIDevice_Keyboard, VIKeyboard_A, VIKeyboardMod_ShiftRight},
        {"SHFT-a Test_Accept", true, "0", VIDevice_Keyboard, VIKeyboard_A, VIKeyboardMod_Shift},
        {"lctrl-a Test_Accept", true, "0", VIDevice_Keyboard, VIKeyboard_A, VIKeyboardMod_ControlLeft},
        {"ctrl-a Test_Accept", true, "0", VIDevice_Keyboard, VIKeyboard_A, VIKeyboardMod_Control},
        {"alt-a Test_Accept", true, "0", VIDevice_Keyboard, VIKeyboard_A, VIKeyboardMod_Alt},
        {"ralt-a Test_Accept", true, "0", VIDevice_Keyboard, VIKeyboard_A, VIKeyboardMod_AltRight},
        {"hyper-a Test_Accept", true, "0", VIDevice_Keyboard, VIKeyboard_A, VIKeyboardMod_None},
        // The input name is the text after the last '-'.
        {"lshft-x-up Test_Accept", true, "0", VIDevice_Keyboard, VIKeyboard_Up, VIKeyboardMod_ShiftLeft},
        // Failures: no action name, blank then '=', unknown action, unknown or split keyboard names.
        {"joy-a", false, "-", VIDevice_Joystick, VIInput_Unused, 0},
        {"joy-a ", false, "-", VIDevice_Joystick, VIInput_Unused, 0},
        {"joy-a =Test_Accept", false, "-", VIDevice_Joystick, VIInput_Unused, 0},
        {"joy-a Test_Accept ", false, "-", VIDevice_Joystick, VIInput_Unused, 0},
        {"joy-a No_Such_Action", false, "-", VIDevice_Joystick, VIInput_Unused, 0},
        {"num- Test_Accept", false, "-", VIDevice_Joystick, VIInput_Unused, 0},
        {"- Test_Accept", false, "-", VIDevice_Joystick, VIInput_Unused, 0},
        {"menu Test_Accept", false, "-", VIDevice_Joystick, VIInput_Unused, 0},
        {"", false, "-", VIDevice_Joystick, VIInput_Unused, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Text);
        // The old action has to go before the new one is built. With the second reset alone, the
        // new KeyMap would be constructed while the old one still held the name, and registration
        // would refuse it as a duplicate.
        m_pAccept.reset();
        m_pAccept.reset(new KeyMap("Test_Accept"));
        EXPECT_EQ(c.m_Result, Bind(c.m_Text));
        EXPECT_EQ(c.m_Indexes, BoundIndexes(*m_pAccept));
        // Which indexes are mapped was settled by the line above; this checks that each of them
        // holds the same binding.
        for (int i = 0; i < KeyMap::NumDevicesSupported; ++i)
        {
            if (m_pAccept->GetDeviceData(i).m_IsMapped)
                ExpectBinding(*m_pAccept, i, c.m_Device, c.m_Input, c.m_Modifiers);
        }
    }
    // '-' inside the action name stays part of it.
    EXPECT_TRUE(Bind("joy-a Test-Dashed-Action"));
    EXPECT_EQ("0123", BoundIndexes(*m_pDashed));
}

TEST_F(KeyMappingsTest, UnknownJoystickAndMouseNamesBindTheFirstCodeOfTheirKind)
{
    // Unlike an unknown keyboard name, which fails, an unknown joystick or mouse name asserts,
    // binds the first code of its kind and still returns true.
    EXPECT_TRUE(Bind("joy-zz Test_Accept"));
    ExpectAssert("VIInput code not found for zz.");
    // A prefix without a number binds every index, so the last one is looked at here.
    ExpectBinding(*m_pAccept, 3, VIDevice_Joystick, VIJoystick_StartID, 0);
    EXPECT_TRUE(Bind("mouse-b9 Test_Accept"));
    ExpectAssert("VIInput code not found for b9.");
    ExpectBinding(*m_pAccept, 0, VIDevice_Mouse, VIMouse_StartID, 0);
    // A remote number above 4 binds nothing, and the loader does not report it.
    m_pAccept.reset(new KeyMap("Test_Accept2"));
    // joy5 gives index 4, one past the last.
    EXPECT_TRUE(Bind("joy5-a Test_Accept2"));
    ExpectAssert("deviceIndex < NumDevicesSupported");
    // The number is far too large for an int. It must end up as an index out of range, not wrap
    // round to one of 0 to 3.
    EXPECT_TRUE(Bind("joy99999999999999999999-a Test_Accept2"));
    ExpectAssert("deviceIndex < NumDevicesSupported");
    EXPECT_EQ("-", BoundIndexes(*m_pAccept));
}

TEST_F(KeyMappingsTest, CommandModeMakesOneCommandActionPerInputAndReplacesItsText)
{
    // Counts are compared with this starting value, so commands already present in the shared
    // instance do not matter.
    int commands = m_pMappings->GetNumCommands();
    EXPECT_TRUE(Bind("joy2-a say hello", 0));
    // The command's name is made from the prefix and the input name, each closed by a colon. The
    // cast also proves that the action found is a command and not a plain action.
    KeyMapCommand* pCommand = dynamic_cast<KeyMapCommand*>(m_pMappings->FindKeyMapAction(":joy2:a:"));
    ASSERT_NE(nullptr, pCommand);
    EXPECT_STREQ("say hello", pCommand->GetCommandLine());
    EXPECT_EQ("1", BoundIndexes(*pCommand));
    ExpectBinding(*pCommand, 1, VIDevice_Joystick, VIJoystick_Button1, 0);

    EXPECT_TRUE(Bind("joy2-a say goodbye", 0));
    // Binding the same input again keeps the command object and changes only its text, so pointers
    // to it stay good.
    EXPECT_EQ(pCommand, m_pMappings->FindKeyMapAction(":joy2:a:"));
    EXPECT_STREQ("say goodbye", pCommand->GetCommandLine());

    // An empty prefix gives "::a:", a keyboard binding.
    EXPECT_TRUE(Bind("a   quit", 0));
    KeyMapCommand* pKey = dynamic_cast<KeyMapCommand*>(m_pMappings->FindKeyMapAction("::a:"));
    ASSERT_NE(nullptr, pKey);
    EXPECT_STREQ("quit", pKey->GetCommandLine());
    ExpectBinding(*pKey, 0, VIDevice_Keyboard, VIKeyboard_A, VIKeyboardMod_None);
    // Two new commands for three texts, since the second text for joy2-a reused the first command.
    EXPECT_EQ(commands + 2, m_pMappings->GetNumCommands());

    // '+' names an action as in file mode.
    EXPECT_TRUE(Bind("joy-b +Test_Accept", 0));
    ExpectBinding(*m_pAccept, 0, VIDevice_Joystick, VIJoystick_Button2, 0);
    EXPECT_EQ(commands + 2, m_pMappings->GetNumCommands());

    // A long prefix is cut to the 128-byte name, never past it.
    std::string longPrefix(200, 'p');
    EXPECT_TRUE(Bind(longPrefix + "-a cmd", 0));
    EXPECT_EQ(commands + 3, m_pMappings->GetNumCommands());
    // The name has room for 127 characters and the terminator: the leading colon and 126 of the
    // 200 prefix characters. Nothing is left for the input name.
    EXPECT_NE(nullptr, m_pMappings->FindKeyMapAction((":" + longPrefix.substr(0, 126)).c_str()));
}

TEST_F(KeyMappingsTest, RegistrationRefusesDuplicatesAndKeepsTheCoreActionsInTableOrder)
{
    // Names are compared without regard to case, so this one clashes with Test_Accept. The first
    // action keeps the name and is still the one found.
    KeyMap duplicate("TEST_accept");
    ExpectAssert("MapKey EventName already exists.");
    EXPECT_EQ(m_pAccept.get(), m_pMappings->FindKeyMapAction("test_accept"));

    // The core actions come first, in table order and kinds.
    ASSERT_GE(m_pMappings->GetNumKeyMaps(), NumCoreActionMaps);
    EXPECT_STREQ("Freeze", m_pMappings->GetKeyMap(0)->GetEventName());
    // These positions pin the table's order. An action inserted before one of them moves it, and
    // the numbers here have to follow.
    EXPECT_EQ(&g_KeyMap_FollowCamera3D_CameraCorrect, m_pMappings->GetKeyMap(9));
    EXPECT_EQ(&g_KeyMap_TestButton_A_Button, m_pMappings->GetKeyMap(22));
    EXPECT_EQ(&g_KeyMap_Player_LeftAxis, m_pMappings->GetKeyMap(50));
    EXPECT_EQ(&g_KeyMap_UI_Pointer, m_pMappings->GetKeyMap(66));
    int debug = 0, player = 0, plain = 0;
    for (int i = 0; i < NumCoreActionMaps; ++i)
    {
        KeyMap* pKeyMap = m_pMappings->GetKeyMap(i);
        // The exact type is needed: a dynamic_cast to KeyMap would also accept the derived kinds
        // and count them twice.
        const std::type_info& type = typeid(*pKeyMap);
        debug += type == typeid(DebugKeyMap);
        player += type == typeid(PlayerKeyMap);
        plain += type == typeid(KeyMap);
        SCOPED_TRACE(pKeyMap->GetEventName());
        EXPECT_EQ("-", BoundIndexes(*pKeyMap)) << "unbound before the binding file is read";
        EXPECT_FALSE(pKeyMap->WasKeyPressed(VIDevice_Any, 0));
        EXPECT_EQ(0.0f, pKeyMap->GetKeyDownTime(VIDevice_Any, 0));
        EXPECT_EQ(VIDirection_Invalid, pKeyMap->GetCurrentStickDirection(VIDevice_Any, 0));
    }
    // The three kinds add up to 67, which agrees with the positions 0 to 66 looked at above. An
    // action of another kind would be missing from all three counts.
    EXPECT_EQ(10, debug);
    EXPECT_EQ(29, player);
    EXPECT_EQ(28, plain);

    // The correction action registers a name other than its global's.
    EXPECT_FALSE(Bind("joy-a FollowCamera3D_CameraCorrect"));
    EXPECT_TRUE(Bind("joy-a FollowCamera3D_Correct"));
    EXPECT_EQ("0123", BoundIndexes(g_KeyMap_FollowCamera3D_CameraCorrect));
    // The name of this action also differs from its global's, and the mixed case shows again that
    // lookup ignores case.
    EXPECT_TRUE(Bind("joy-a mapkey_ui_ACCEPT"));
    EXPECT_EQ("0123", BoundIndexes(g_KeyMap_UI_Accept));
}

TEST_F(KeyMappingsTest, NameTablesHoldEveryCodeAndRefuseLongNames)
{
    struct Case
    {
        VIInput m_Input;
        const char* m_Name;
    };
    const Case keys[] = {{VIKeyboard_A, "a"},          {VIKeyboard_9, "9"},
                         {VIKeyboard_BackQuote, "`"},  {VIKeyboard_BackSlash, "\\"},
                         {VIKeyboard_Period, "."},     {VIKeyboard_F12, "f12"},
                         {VIKeyboard_AltLeft, "lalt"}, {VIKeyboard_NumLock, "numlock"},
                         {VIKeyboard_NumPad9, "num9"}, {VIKeyboard_NumPadEnter, "numenter"},
                         {VIKeyboard_Right, "right"}};
    for (const Case& c : keys)
    {
        SCOPED_TRACE(c.m_Name);
        // Each name is checked in both directions, from code to name and back.
        EXPECT_STREQ(c.m_Name, m_pMappings->GetKeyName(c.m_Input));
        EXPECT_EQ(c.m_Input, m_pMappings->MapTextToVIInput(c.m_Name));
    }
    EXPECT_EQ(VIKeyboard_PageDown, m_pMappings->MapTextToVIInput("PageDown"));
    // This lookup knows keyboard names only: n_ls is a valid joystick name and still gives
    // VIInput_Unused.
    EXPECT_EQ(VIInput_Unused, m_pMappings->MapTextToVIInput("n_ls"));
    EXPECT_STREQ("n_ls", m_pMappings->GetJoystickInputName(VIJoystick_LeftStick_N));
    EXPECT_STREQ("cl_dp_right", m_pMappings->GetJoystickInputName(VIJoystick_Button28));
    EXPECT_STREQ("b6", m_pMappings->GetMouseInputName(VIMouse_Button6));
    // A null text gives -1, the index that stands for all of them, and "3" gives 2.
    EXPECT_EQ(-1, m_pMappings->MapTextToIndexNum(nullptr));
    EXPECT_EQ(2, m_pMappings->MapTextToIndexNum("3"));

    // The name has 16 characters. A stored name holds 15 and the terminator, so the final r is
    // lost.
    m_pMappings->AssignJoystickInputName(VIJoystick_Button28, "a_name_of_16_chr");
    ExpectAssert("KeyMappings: input name 'a_name_of_16_chr' is too long.");
    EXPECT_STREQ("a_name_of_16_ch", m_pMappings->GetJoystickInputName(VIJoystick_Button28));
    // The tables belong to the shared instance, so the proper name goes back before other tests
    // look it up.
    m_pMappings->AssignJoystickInputName(VIJoystick_Button28, "cl_dp_right");
    m_pMappings->AssignKeyName(VIKeyboard_Right, "rightrightright!");
    ExpectAssert("KeyMappings: key name 'rightrightright!' is too long.");
    // Put back for the same reason as the joystick name above.
    m_pMappings->AssignKeyName(VIKeyboard_Right, "right");
}

// Runs the same binding texts through whole documents, read from a temporary disc or straight from
// memory.
class KeyBindingFileTest : public KeyMappingsTest
{
protected:
    void SetUp() override
    {
        KeyMappingsTest::SetUp();
        // The loader reads documents in the heap "Overflow", made once per process.
        UseTestHeaps(nullptr, 0);
    }

    // Builds a KeyBindings root with one Actions tag, which holds a keyboard and a wii section.
    // Each text becomes a Bind tag, in the order given, and that order decides which binding wins
    // when two name the same index.
    static BXMLTest::Bytes Document(const std::vector<std::string>& wii, const std::vector<std::string>& keyboard = {})
    {
        Tag keyboardSection("keyboard");
        for (const std::string& text : keyboard)
            keyboardSection.Add(Tag("Bind", Value::String(text)));
        Tag wiiSection("wii");
        for (const std::string& text : wii)
            wiiSection.Add(Tag("Bind", Value::String(text)));
        Tag actions("Actions");
        actions.Add(keyboardSection).Add(wiiSection);
        Tag root("KeyBindings");
        root.Add(actions);
        return BXMLTest::Writer::Write(root);
    }

    // The bytes come by value so that the stream can be given a writable pointer, and this copy
    // lives until the load has returned.
    bool Load(BXMLTest::Bytes bytes)
    {
        MemoryInputStream stream;
        stream.Initialize(reinterpret_cast<char*>(bytes.data()), static_cast<int>(bytes.size()));
        return m_pMappings->LoadFromStream(&stream);
    }
};

TEST_F(KeyBindingFileTest, TheWiiSectionBindsInOrderAndFailuresAssertAndGoOn)
{
    TempDisc disc;
    disc.AddFile("KeyBind_Core.bxml", Document({"joy-a Test_Accept", "joy-b No_Such_Action", "joy2-home Test_Accept",
                                                "joy-1 Test-Dashed-Action"},
                                               {"enter Test_Accept"}));
    // One text in the document fails, yet the load as a whole succeeds; the failure shows only as
    // an assertion.
    EXPECT_TRUE(m_pMappings->LoadFromFile("KeyBind_Core.bxml"));
    ExpectAssert("bind joy-b No_Such_Action failed.");
    // The keyboard section is skipped: no keyboard is attached.
    ExpectBinding(*m_pAccept, 0, VIDevice_Joystick, VIJoystick_Button1, 0);
    // joy-a first put Button1 on all four indexes, then joy2-home replaced it on index 1 alone, so
    // indexes 0 and 3 still hold Button1. It also shows that loading went on after the failed text
    // between the two.
    ExpectBinding(*m_pAccept, 1, VIDevice_Joystick, VIJoystick_Button7, 0);
    ExpectBinding(*m_pAccept, 3, VIDevice_Joystick, VIJoystick_Button1, 0);
    ExpectBinding(*m_pDashed, 2, VIDevice_Joystick, VIJoystick_Button3, 0);

    EXPECT_FALSE(m_pMappings->LoadFromFile("Missing.bxml"));
    // Four letters and nothing after them, so there is no document to read.
    disc.AddFile("Damaged.bxml", {'B', 'X', 'M', 'L'});
    EXPECT_FALSE(m_pMappings->LoadFromFile("Damaged.bxml"));
    // Drops whatever assertions the two failed loads raised, since their texts are not part of
    // what is checked.
    m_Asserts.Clear();
}

TEST_F(KeyBindingFileTest, TextsAreCutTo255CharactersAndDocumentsWithoutActionsBindNothing)
{
    // An action name that fills the cut text exactly: 6 + 249 = 255 characters.
    std::string name(249, 'L');
    KeyMap longAction(name.c_str());
    // The whole text has 6 + 249 + 45 = 300 characters. The cut at 255 removes exactly the 45 x's;
    // with even one of them left, the name would match no action.
    EXPECT_TRUE(Load(Document({"joy-a " + name + std::string(45, 'x')})));
    EXPECT_EQ("0123", BoundIndexes(longAction));

    Tag root("KeyBindings");
    // The wii section sits under Other and not under Actions, so its binding must be ignored
    // although the load succeeds.
    root.Add(Tag("Other").Add(Tag("wii").Add(Tag("Bind", Value::String("joy-a Test_Accept")))));
    EXPECT_TRUE(Load(BXMLTest::Writer::Write(root)));
    // A binding whose value is not a text is passed over.
    EXPECT_TRUE(Load(Document({})));
    Tag numbers("KeyBindings");
    numbers.Add(Tag("Actions").Add(Tag("wii").Add(Tag("Bind", Value::Ints({1, 2})))));
    EXPECT_TRUE(Load(BXMLTest::Writer::Write(numbers)));
    // One check covers the three loads above, as none of them may bind anything.
    EXPECT_EQ("-", BoundIndexes(*m_pAccept));
}
} // namespace
