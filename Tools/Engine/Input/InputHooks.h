#pragma once
// What the input system and the remote device need of the systems above them: the game system's
// channel, the home-button menu and the tools link. The engine fills the fields at start-up; a null
// field does nothing (no game methods, the menu closed, the tools link not connected).

/// One diagnostic input message as the tools link sends it: values in the order added, big-endian,
/// at most 1024 bytes (values past the end are dropped).
class InputDataMessage
{
public:
    enum
    {
        Capacity = 1024,
    };
    void Clear() { m_Size = 0; }
    void Add(int value);
    void Add(float value);
    int GetSize() const { return m_Size; }
    const unsigned char* GetData() const { return m_Data; }

private:
    unsigned char m_Data[Capacity] = {};
    int m_Size = 0;
};

struct InputHooks
{
    /// Executes the argument-less channel method `name` on the game system's channel (main thread).
    void (*m_pExecuteGameMethod)(const char* name);
    /// True while the home-button menu is open; read from any thread.
    bool (*m_pIsHBMActive)();
    /// Tools link: names the message "InputData" and queues it while connected.
    void (*m_pSendInputData)(const InputDataMessage& message);
    void (*m_pSendInputDataPolled)();
    void (*m_pSendInputDataUsed)();
    void (*m_pSendInputDataStart)();
};

/// Filled on the main thread during start-up, before the remote library starts.
extern InputHooks g_InputHooks;
