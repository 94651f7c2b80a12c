/*
 * Turns binding text into calls to KeyMap::Bind. The constructor fills three name tables, one per
 * device kind, which the parser later searches and the name getters read back. BindInput cuts a
 * text into prefix, input name and action name, picks the device from the prefix and looks the
 * action up in the registry that key maps join on construction and leave on destruction, so an
 * action must exist before a file naming it is loaded. Text from elsewhere without a plus sign
 * makes a command action instead; those are owned here, other registered actions are only
 * borrowed.
 */
#include "Tools/Engine/Input/KeyMappings.h"

#include "Tools/Engine/Data/XMLReader.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Input/InputSystem.h"
#include "Tools/Engine/Input/KeyMap.h"
#include "Tools/Engine/Wii/WiiFileInputStream.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
// Indexed by input code minus VIJoystick_StartID, so the order has to follow the enum; moving an
// entry would silently bind files to another input.
const char* const kJoystickNames[VIJoystick_Total] = {
    "n_ls",  "cl_ls",   "cl_rs",    "ms",      "n_ms",     "gyro",       "ptr",        "a",          "b",
    "1",     "2",       "plus",     "minus",   "home",     "dp_up",      "dp_down",    "dp_left",    "dp_right",
    "n_c",   "n_z",     "cl_a",     "cl_b",    "cl_x",     "cl_y",       "cl_l",       "cl_r",       "cl_lt",
    "cl_rt", "cl_plus", "cl_minus", "cl_home", "cl_dp_up", "cl_dp_down", "cl_dp_left", "cl_dp_right"};

// Same rule as the joystick names: the position is the code's offset from VIMouse_StartID.
const char* const kMouseNames[VIMouse_Total] = {"x", "y", "b1", "b2", "b3", "b4", "b5", "b6"};

// The keyboard names after "a".."z" and "0".."9", from the back-quote (code 80) to the period.
const char* const kPunctuationNames[] = {"`", "-", "=", "[", "]", "\\", "/", ";", "'", ",", "."};
// From the left Alt key (code 103) to the numeric lock.
const char* const kControlNames[] = {"lalt",        "ralt",       "lctrl",    "rctrl",  "lshft",  "rshft",
                                     "backspace",   "space",      "enter",    "esc",    "tab",    "capslock",
                                     "printscreen", "scrolllock", "pause",    "insert", "delete", "home",
                                     "end",         "pageup",     "pagedown", "numlock"};
// From the numeric pad's divide key (code 135) to the arrows.
const char* const kPadNames[] = {"num/", "num*", "num-", "num+", "num.", "numenter", "up", "down", "left", "right"};

// The modifier bits of the six modifier keys (codes 103 to 108), one side and both sides.
const unsigned int kModifierSide[6] = {VIKeyboardMod_AltLeft,      VIKeyboardMod_AltRight,  VIKeyboardMod_ControlLeft,
                                       VIKeyboardMod_ControlRight, VIKeyboardMod_ShiftLeft, VIKeyboardMod_ShiftRight};
// Runs parallel to kModifierSide, so the left and right key of a pair hold the same two-bit value
// here, such as 0xc for both shift keys.
const unsigned int kModifierBoth[6] = {VIKeyboardMod_Alt,     VIKeyboardMod_Alt,   VIKeyboardMod_Control,
                                       VIKeyboardMod_Control, VIKeyboardMod_Shift, VIKeyboardMod_Shift};

// A null prefix is accepted and answers false, which lets unprefixed text fall through to the
// keyboard.
bool IsJoystickPrefix(const char* pPrefix)
{
    return pPrefix && std::strstr(pPrefix, "joy");
}

// The table is passed as a pointer to fixed-size rows so that one range check serves all three
// devices; a code of another device kind gives null instead of a read outside the table.
const char* NameAt(const char (*pTable)[KeyMappings::MaxKeyStringLength], int count, int offset)
{
    return offset >= 0 && offset < count ? pTable[offset] : nullptr;
}
} // namespace

// Built on the first call, so an action constructed during static initialisation finds a ready
// registry. Only the pointer is static: no destructor runs at exit, and actions destroyed then can
// still unregister.
KeyMappings* KeyMappings::Instance()
{
    static KeyMappings* s_pInstance = new KeyMappings;
    return s_pInstance;
}

void KeyMappings::TestReset()
{
    // Deleting a command also takes it out of m_pKeyMaps through the KeyMap destructor. That is a
    // different array from the one walked here, so the index stays valid.
    for (int i = 0; i < m_pKeyMappedCommands.GetSize(); ++i)
        delete m_pKeyMappedCommands[i];
    m_pKeyMappedCommands.Clear();
    m_IsEnabled = 1;
    // Runs after the commands are gone, so only borrowed actions are left to unbind. They stay
    // registered and can be bound again by name.
    for (int i = 0; i < GetNumKeyMaps(); ++i)
        GetKeyMap(i)->TestUnbind();
}

// The loops add a running offset to the first code of each group, so they depend on the codes
// within a group being consecutive. The local buffer can be reused because each assignment copies
// the text.
KeyMappings::KeyMappings()
    : m_pKeyMaps(100, 100), m_pKeyMappedCommands(100, 100), m_IsEnabled(1), m_KeyboardKeyConversions(),
      m_JoystickKeyConversions(), m_MouseKeyConversions()
{
    char name[MaxKeyStringLength];
    for (int i = 0; i < 26; ++i)
    {
        String::Format(name, sizeof(name), "%c", 'a' + i);
        AssignKeyName(static_cast<VIInput>(VIKeyboard_A + i), name);
    }
    for (int i = 0; i < 10; ++i)
    {
        String::Format(name, sizeof(name), "%d", i);
        AssignKeyName(static_cast<VIInput>(VIKeyboard_0 + i), name);
        String::Format(name, sizeof(name), "num%d", i);
        AssignKeyName(static_cast<VIInput>(VIKeyboard_NumPad0 + i), name);
    }
    // Key names count from one while the offset counts from zero: offset 11 is named "f12".
    for (int i = 0; i < 12; ++i)
    {
        String::Format(name, sizeof(name), "f%d", i + 1);
        AssignKeyName(static_cast<VIInput>(VIKeyboard_F1 + i), name);
    }
    for (size_t i = 0; i < sizeof(kPunctuationNames) / sizeof(kPunctuationNames[0]); ++i)
        AssignKeyName(static_cast<VIInput>(VIKeyboard_BackQuote + i), kPunctuationNames[i]);
    for (size_t i = 0; i < sizeof(kControlNames) / sizeof(kControlNames[0]); ++i)
        AssignKeyName(static_cast<VIInput>(VIKeyboard_AltLeft + i), kControlNames[i]);
    for (size_t i = 0; i < sizeof(kPadNames) / sizeof(kPadNames[0]); ++i)
        AssignKeyName(static_cast<VIInput>(VIKeyboard_NumPadDivide + i), kPadNames[i]);
    for (int i = 0; i < VIJoystick_Total; ++i)
        AssignJoystickInputName(static_cast<VIInput>(VIJoystick_StartID + i), kJoystickNames[i]);
    for (int i = 0; i < VIMouse_Total; ++i)
        AssignMouseInputName(static_cast<VIInput>(VIMouse_StartID + i), kMouseNames[i]);
}

KeyMappings::~KeyMappings()
{
    // The static actions are not ours; the command actions are.
    m_pKeyMaps.Clear();
    // With the registry emptied first, the unregistering done by each command's destructor finds
    // nothing to remove.
    for (int i = 0; i < m_pKeyMappedCommands.GetSize(); ++i)
        delete m_pKeyMappedCommands[i];
    m_pKeyMappedCommands.Clear();
}

// Names are compared without regard to case, so "Jump" and "JUMP" collide. A refused action still
// exists as an object but cannot be found or bound by name. An action with a null name is never a
// duplicate and is added.
void KeyMappings::Register(KeyMap* pKeyMap)
{
    bool exists = FindKeyMapAction(pKeyMap->GetEventName()) != nullptr;
    VQASSERT(!exists, "MapKey EventName already exists.");
    if (!exists)
        m_pKeyMaps.Add(pKeyMap);
}

// Searches by pointer, not by name: when a refused duplicate is destroyed, the action that holds
// the name stays registered. An unknown pointer is ignored.
void KeyMappings::Unregister(KeyMap* pKeyMap)
{
    for (int i = 0; i < m_pKeyMaps.GetSize(); ++i)
    {
        if (m_pKeyMaps[i] == pKeyMap)
        {
            m_pKeyMaps.RemoveSorted(i);
            return;
        }
    }
}

KeyMap* KeyMappings::FindKeyMapAction(const char* pName)
{
    if (!pName)
        return nullptr;
    for (int i = 0; i < m_pKeyMaps.GetSize(); ++i)
    {
        const char* pEventName = m_pKeyMaps[i]->GetEventName();
        if (pEventName && strcasecmp(pEventName, pName) == 0)
            return m_pKeyMaps[i];
    }
    return nullptr;
}

// The result tells whether the file could be opened and parsed; a single binding that fails does
// not change it.
bool KeyMappings::LoadFromFile(const char* pFileName)
{
    FileInputStream stream;
    if (!stream.Open(pFileName))
        return false;
    bool loaded = LoadFromStream(&stream);
    stream.Close();
    return loaded;
}

bool KeyMappings::LoadFromStream(IInputStream* pStream)
{
    XMLReader reader;
    int loaded = 0;
    {
        // The scope ends with the load, so the named heap is current only while the document is
        // read and not during the binding below.
        AllocationScope heap("Overflow", "KeyMappings");
        loaded = reader.LoadFromBXML(pStream);
    }
    if (!loaded)
        return false;
    // A document without this tag counts as loaded and leaves existing bindings as they are.
    void* pActions = reader.FindFirstChild(reader.GetRootTag(), "Actions");
    if (!pActions)
        return true;

    // The attached devices are sampled once, at load time. Without an input system, or with no
    // keyboard or mouse attached, those sections are skipped, and attaching one later needs
    // another load. The third section is always read.
    InputSystem* pInput = InputSystem::GetIfCreated();
    const bool read[3] = {pInput && pInput->GetNumAttachedDevices(VIDevice_Keyboard) > 0,
                          pInput && pInput->GetNumAttachedDevices(VIDevice_Mouse) > 0, true};
    const char* const sections[3] = {"keyboard", "mouse", "wii"};
    for (int s = 0; s < 3; ++s)
    {
        void* pSection = read[s] ? reader.FindFirstChild(pActions, sections[s]) : nullptr;
        if (!pSection)
            continue;
        // Stays -1 when no search was opened, which is how the code below knows whether there is
        // one to close.
        int searchId = -1;
        for (void* pBind = reader.OpenChildSearch(pSection, nullptr, &searchId); pBind;
             pBind = reader.GetNextChild(searchId))
        {
            const char* pValue = reader.GetTagValueString(pBind);
            if (!pValue)
                continue;
            // The text is cut to the buffer and parsed in place; the message shows it unparsed.
            char text[MaxBindingTextLength];
            // BindInput writes terminators into its argument, so the assert message needs a second
            // copy.
            char original[MaxBindingTextLength];
            String::Copy(text, pValue, sizeof(text));
            String::Copy(original, pValue, sizeof(original));
            bool ret_ok = BindInput(text, 1);
            VQASSERT(ret_ok, "bind %s failed.", original);
        }
        if (searchId != -1)
            reader.CloseChildSearch(searchId);
    }
    return true;
}

// Parses in place, so the buffer must be writable and is left cut up. With "joy2-a=+Jump" the
// token is "joy2-a", the prefix "joy2", the input "a" and the action "Jump", which binds the
// joystick input at device index 1. The action name runs to the end of the text, trailing spaces
// included.
bool KeyMappings::BindInput(char* pText, int fromFile)
{
    if (!pText)
        return false;
    char* p = pText;
    while (*p == ' ')
        ++p;
    char* pToken = p;
    while (*p && *p != ' ' && *p != '=')
        ++p;
    // A token with no separator after it names no action, so nothing is bound.
    if (!*p)
        return false;
    *p++ = '\0';
    while (*p == ' ')
        ++p;
    // From a file the plus is optional and merely skipped; for other text it decides between an
    // existing action and a command.
    bool plus = *p == '+';
    if (plus)
        ++p;
    char* pRest = p;

    // The prefix runs to the first '-', the input name from the last one.
    char* pPrefix = nullptr;
    char* pInputName = pToken;
    if (char* pFirstDash = std::strchr(pToken, '-'))
    {
        // Must come before the first dash is overwritten, since the terminator would hide a later
        // dash from the search. Anything between the first and the last dash is dropped.
        pInputName = std::strrchr(pToken, '-') + 1;
        *pFirstDash = '\0';
        pPrefix = pToken;
    }

    // Here the remaining text is a command line, not an action name, so the registry is not
    // searched and the command's key map is created or reused.
    if (!fromFile && !plus)
    {
        KeyMapCommand* pCommand = MapCommandToKey(pInputName, pPrefix, pRest);
        // Adding 3 steps over "joy" and leaves the remote number.
        if (IsJoystickPrefix(pPrefix))
            return BindJoystick(pCommand, pPrefix + 3, pInputName);
        return pCommand->Bind(VIDevice_Keyboard, 0, MapTextToVIInput(pInputName), MapTextToVIMod(pPrefix));
    }
    if (IsJoystickPrefix(pPrefix))
        return BindJoystickInput(pPrefix + 3, pInputName, pRest);
    if (pPrefix && std::strstr(pPrefix, "mouse"))
        return BindMouseInput(pInputName, pRest);
    return BindKeyboardInput(pPrefix, pInputName, pRest);
}

// Unlike the joystick and mouse versions, this passes on what Bind answers. An unknown key name
// arrives there as VIInput_Unused, which binds nothing.
bool KeyMappings::BindKeyboardInput(const char* pPrefix, const char* pInputName, const char* pActionName)
{
    KeyMap* pKeyMap = FindKeyMapAction(pActionName);
    if (!pKeyMap)
        return false;
    return pKeyMap->Bind(VIDevice_Keyboard, 0, MapTextToVIInput(pInputName), MapTextToVIMod(pPrefix));
}

// Success means the action was found; the answer of Bind is dropped.
bool KeyMappings::BindJoystickInput(const char* pNumberText, const char* pInputName, const char* pActionName)
{
    KeyMap* pKeyMap = FindKeyMapAction(pActionName);
    if (!pKeyMap)
        return false;
    BindJoystick(pKeyMap, pNumberText, pInputName);
    return true;
}

bool KeyMappings::BindJoystick(KeyMap* pKeyMap, const char* pNumberText, const char* pInputName)
{
    return pKeyMap->Bind(VIDevice_Joystick, MapTextToIndexNum(pNumberText), MapJoystickTextToVIInput(pInputName), 0);
}

// The mouse is bound at device index 0 with no modifiers, and the result again only tells whether
// the action exists.
bool KeyMappings::BindMouseInput(const char* pInputName, const char* pActionName)
{
    KeyMap* pKeyMap = FindKeyMapAction(pActionName);
    if (!pKeyMap)
        return false;
    pKeyMap->Bind(VIDevice_Mouse, 0, MapMouseTextToVIInput(pInputName), 0);
    return true;
}

// Ignores case, so "Enter" and "enter" are the same key. Null or unknown text gives
// VIInput_Unused.
VIInput KeyMappings::MapTextToVIInput(const char* pText) const
{
    for (int i = 0; pText && i < VIKeyboard_Total; ++i)
    {
        if (strcasecmp(m_KeyboardKeyConversions[i], pText) == 0)
            return static_cast<VIInput>(VIKeyboard_StartID + i);
    }
    return VIInput_Unused;
}

// Matches case exactly. After the assert, an unknown name falls back to the first joystick input,
// so the caller gets a bindable code and no sign of failure.
VIInput KeyMappings::MapJoystickTextToVIInput(const char* pText) const
{
    for (int i = 0; pText && i < VIJoystick_Total; ++i)
    {
        if (std::strcmp(m_JoystickKeyConversions[i], pText) == 0)
            return static_cast<VIInput>(VIJoystick_StartID + i);
    }
    VQASSERT(false, "VIInput code not found for %s.", pText ? pText : "(null)");
    return VIJoystick_StartID;
}

VIInput KeyMappings::MapMouseTextToVIInput(const char* pText) const
{
    for (int i = 0; pText && i < VIMouse_Total; ++i)
    {
        if (std::strcmp(m_MouseKeyConversions[i], pText) == 0)
            return static_cast<VIInput>(VIMouse_StartID + i);
    }
    VQASSERT(false, "VIInput code not found for %s.", pText ? pText : "(null)");
    return VIMouse_StartID;
}

// Remote numbers count from one and device indexes from zero: "2" gives 1. Text without digits
// parses as 0 and gives -1, which Bind takes as all four indexes, so a bare "joy" prefix binds
// every remote.
int KeyMappings::MapTextToIndexNum(const char* pText) const
{
    if (!pText)
        return -1;
    // A remote number from a disc file: out-of-range values are clamped rather than overflowing.
    long value = std::strtol(pText, nullptr, 10);
    if (value > INT_MAX)
        value = INT_MAX;
    // The lower limit is one above INT_MIN because the subtraction below would otherwise overflow.
    if (value <= INT_MIN)
        value = INT_MIN + 1;
    return static_cast<int>(value) - 1;
}

// Takes a single modifier name; null or an unknown name means no modifier.
unsigned int KeyMappings::MapTextToVIMod(const char* pText) const
{
    if (!pText)
        return VIKeyboardMod_None;
    for (int i = 0; i < 6; ++i)
    {
        // Reads the live name table, so renaming one of these six keys also renames its modifier
        // prefix.
        const char* pName = m_KeyboardKeyConversions[VIKeyboard_AltLeft - VIKeyboard_StartID + i];
        if (strcasecmp(pName, pText) == 0)
            return kModifierSide[i];
        // Skipping the first letter removes the side: "lshft" becomes "shft", so the prefix "shft"
        // gives 0xc, either shift key, while "rshft" gives 0x8.
        if (strcasecmp(pName + 1, pText) == 0)
            return kModifierBoth[i];
    }
    return VIKeyboardMod_None;
}

const char* KeyMappings::GetKeyName(VIInput input) const
{
    return NameAt(m_KeyboardKeyConversions, VIKeyboard_Total, input - VIKeyboard_StartID);
}

const char* KeyMappings::GetJoystickInputName(VIInput input) const
{
    return NameAt(m_JoystickKeyConversions, VIJoystick_Total, input - VIJoystick_StartID);
}

const char* KeyMappings::GetMouseInputName(VIInput input) const
{
    return NameAt(m_MouseKeyConversions, VIMouse_Total, input - VIMouse_StartID);
}

// The text stored here is what binding text must use from then on and what GetKeyName returns.
// Codes outside the keyboard range and null strings are ignored.
void KeyMappings::AssignKeyName(VIInput input, const char* keyString)
{
    int index = input - VIKeyboard_StartID;
    if (index < 0 || index >= VIKeyboard_Total || !keyString)
        return;
    VQASSERT(strlen(keyString) < MaxKeyStringLength, "KeyMappings: key name '%s' is too long.", keyString);
    String::Copy(m_KeyboardKeyConversions[index], keyString, MaxKeyStringLength);
}

void KeyMappings::AssignJoystickInputName(VIInput input, const char* pInputString)
{
    int index = input - VIJoystick_StartID;
    if (index < 0 || index >= VIJoystick_Total || !pInputString)
        return;
    VQASSERT(strlen(pInputString) < MaxKeyStringLength, "KeyMappings: input name '%s' is too long.", pInputString);
    String::Copy(m_JoystickKeyConversions[index], pInputString, MaxKeyStringLength);
}

void KeyMappings::AssignMouseInputName(VIInput input, const char* pInputString)
{
    int index = input - VIMouse_StartID;
    if (index < 0 || index >= VIMouse_Total || !pInputString)
        return;
    VQASSERT(strlen(pInputString) < MaxKeyStringLength, "KeyMappings: input name '%s' is too long.", pInputString);
    String::Copy(m_MouseKeyConversions[index], pInputString, MaxKeyStringLength);
}

// One command exists per prefix and input pair: "lshft-a" is named ":lshft:a:" and a plain "a" is
// "::a:". Binding the same pair again replaces the command text instead of adding a second action.
KeyMapCommand* KeyMappings::MapCommandToKey(const char* pInputName, const char* pPrefix, const char* pCommand)
{
    char name[MaxCommandNameLength];
    String::Format(name, sizeof(name), ":%s:%s:", pPrefix ? pPrefix : "", pInputName ? pInputName : "");
    for (int i = 0; i < m_pKeyMappedCommands.GetSize(); ++i)
    {
        KeyMapCommand* pExisting = m_pKeyMappedCommands[i];
        if (pExisting->GetEventName() && std::strcmp(pExisting->GetEventName(), name) == 0)
        {
            pExisting->SetCommandLine(pCommand);
            return pExisting;
        }
    }
    // The KeyMap constructor enters the new command in the registry, while the array below holds
    // ownership and is what the destructor and TestReset delete from.
    KeyMapCommand* pCommandMap = new KeyMapCommand(name, pCommand);
    m_pKeyMappedCommands.Add(pCommandMap);
    return pCommandMap;
}
