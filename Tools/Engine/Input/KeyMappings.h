#pragma once
// The registry of every action (KeyMap): it refuses duplicate names, finds actions by name without
// regard to case, holds the text names of every input code and binds actions from binding texts,
// such as those of the key-binding file "KeyBind_Core.bxml". Main thread only.
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Input/VirtualInput.h"

class IInputStream;
class KeyMap;
class KeyMapCommand;

class KeyMappings
{
public:
    enum
    {
        /// A name has at most 15 characters.
        MaxKeyStringLength = 16,
        /// Binding texts read from a file are cut to 255 characters.
        MaxBindingTextLength = 256,
        /// Command action names ":prefix:input:" are cut to 127 characters.
        MaxCommandNameLength = 128,
    };

    /// Built on first use (the first action constructed at start-up); never destroyed.
    static KeyMappings* Instance();
    ~KeyMappings();
    KeyMappings(const KeyMappings&) = delete;
    KeyMappings& operator=(const KeyMappings&) = delete;

    /// A name already registered (without regard to case) asserts "MapKey EventName already
    /// exists." and the action stays out.
    void Register(KeyMap* pKeyMap);
    /// Takes an action out of the registry (a key map being destroyed).
    void Unregister(KeyMap* pKeyMap);
    /// The first registered action of that name, without regard to case, or null.
    KeyMap* FindKeyMapAction(const char* pName);
    int GetNumKeyMaps() const { return m_pKeyMaps.GetSize(); }
    KeyMap* GetKeyMap(int index) const { return m_pKeyMaps[index]; }
    bool IsEnabled() const { return m_IsEnabled != 0; }
    /// Test control: as before a binding file is read: no command actions, every action unbound.
    void TestReset();

    /// Binds from a key-binding file on the disc. False when the file cannot be opened or read; a
    /// binding that fails asserts "bind %s failed." and loading goes on.
    bool LoadFromFile(const char* pFileName);
    /// The document part of LoadFromFile, from any stream.
    bool LoadFromStream(IInputStream* pStream);
    /// Parses the text in place (it writes terminators into it). `fromFile` 1: file mode; 0:
    /// command mode, where a text without '+' binds a command action.
    bool BindInput(char* pText, int fromFile);
    bool BindKeyboardInput(const char* pPrefix, const char* pInputName, const char* pActionName);
    bool BindJoystickInput(const char* pNumberText, const char* pInputName, const char* pActionName);
    bool BindMouseInput(const char* pInputName, const char* pActionName);

    /// Keyboard code of a name (without regard to case), or VIInput_Unused.
    VIInput MapTextToVIInput(const char* pText) const;
    /// Joystick code of a name; an unknown name asserts and gives VIJoystick_StartID.
    VIInput MapJoystickTextToVIInput(const char* pText) const;
    /// Mouse code of a name; an unknown name asserts and gives VIMouse_StartID.
    VIInput MapMouseTextToVIInput(const char* pText) const;
    /// -1 for null, else the decimal value minus 1 (a remote number 1 to 4 gives index 0 to 3).
    int MapTextToIndexNum(const char* pText) const;
    /// Modifier bits of a prefix: "lalt".."rshft" one side, "alt", "ctrl", "shft" both sides,
    /// anything else (or null) VIKeyboardMod_None.
    unsigned int MapTextToVIMod(const char* pText) const;
    const char* GetKeyName(VIInput input) const;
    const char* GetJoystickInputName(VIInput input) const;
    const char* GetMouseInputName(VIInput input) const;

    /// Store the name of a code; a name of 16 characters or more asserts and is cut.
    void AssignKeyName(VIInput input, const char* keyString);
    void AssignJoystickInputName(VIInput input, const char* pInputString);
    void AssignMouseInputName(VIInput input, const char* pInputString);

    /// The command action ":prefix:input:" (made and registered when new; an existing one takes
    /// the new command text).
    KeyMapCommand* MapCommandToKey(const char* pInputName, const char* pPrefix, const char* pCommand);
    int GetNumCommands() const { return m_pKeyMappedCommands.GetSize(); }

private:
    KeyMappings();
    bool BindJoystick(KeyMap* pKeyMap, const char* pNumberText, const char* pInputName);

    ContainerList<KeyMap*> m_pKeyMaps;
    ContainerList<KeyMapCommand*> m_pKeyMappedCommands;
    int m_IsEnabled;
    char m_KeyboardKeyConversions[VIKeyboard_Total][MaxKeyStringLength];
    char m_JoystickKeyConversions[VIJoystick_Total][MaxKeyStringLength];
    char m_MouseKeyConversions[VIMouse_Total][MaxKeyStringLength];
};
