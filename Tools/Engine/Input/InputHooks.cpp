/*
 * Holds the hook table, all null until filled, and packs message values into bytes.
 */
#include "Tools/Engine/Input/InputHooks.h"

#include <cstring>

InputHooks g_InputHooks = {};

void InputDataMessage::Add(int value)
{
    // A value that does not fit whole is dropped, never split.
    if (m_Size + 4 > Capacity)
        return;
    unsigned int bits = static_cast<unsigned int>(value);
    // 0x01020304 is stored as 01, 02, 03, 04.
    m_Data[m_Size + 0] = static_cast<unsigned char>(bits >> 24);
    m_Data[m_Size + 1] = static_cast<unsigned char>(bits >> 16);
    m_Data[m_Size + 2] = static_cast<unsigned char>(bits >> 8);
    m_Data[m_Size + 3] = static_cast<unsigned char>(bits);
    m_Size += 4;
}

void InputDataMessage::Add(float value)
{
    int bits;
    std::memcpy(&bits, &value, sizeof(bits));
    Add(bits);
}
