/*
 * Turns the payload of a breakpoint message into plain structs that a test can search.
 * DecodeLuaBreakpointHit walks the bytes once with a single position that every read advances, so
 * fields must be read in exactly the order they were sent. Find and Count then look values up in a
 * decoded frame.
 */
#pragma once
// "Lua_BreakpointHit" as the tools read it: the stop, then each captured frame with its values.
#include "tests/Engine/ToolsLink/PeerCodec.h"

#include <cstring>
#include <string>
#include <vector>

namespace PeerCodec
{
struct LuaValue
{
    // The type decides which one of m_Int, m_Float and m_Text is filled; the other two keep their
    // defaults.
    int m_Index = 0, m_Scope = 0, m_Type = 0;
    std::string m_Name;
    int m_Int = 0;
    float m_Float = 0.0f;
    std::string m_Text;
    int m_Parent = 0;
};

struct LuaFrame
{
    int m_Index = 0;
    std::string m_Type, m_File, m_Function, m_Description;
    int m_Line = 0;
    std::vector<LuaValue> m_Values;
};

struct LuaBreakpointHit
{
    std::string m_File;
    int m_Line = 0;
    std::string m_Message;
    std::vector<LuaFrame> m_Frames;
    /// True when the frames announced were all there and nothing followed them.
    bool m_Whole = false;

    // Returns the first match, or null. The frame must exist, and the pointer is good only while
    // the hit and its frames stay unchanged.
    const LuaValue* Find(int frame, const char* pName, int scope) const
    {
        for (const LuaValue& value : m_Frames[static_cast<size_t>(frame)].m_Values)
            if (value.m_Name == pName && value.m_Scope == scope)
                return &value;
        return nullptr;
    }
    // Ignores the scope, so a name held in two scopes counts twice.
    int Count(int frame, const char* pName) const
    {
        int count = 0;
        for (const LuaValue& value : m_Frames[static_cast<size_t>(frame)].m_Values)
            count += value.m_Name == pName ? 1 : 0;
        return count;
    }
};

inline LuaBreakpointHit DecodeLuaBreakpointHit(const std::vector<unsigned char>& payload)
{
    LuaBreakpointHit hit;
    size_t pos = 0;
    hit.m_File = GetString(payload, &pos);
    hit.m_Line = GetInt(payload, &pos);
    hit.m_Message = GetString(payload, &pos);
    const int frames = GetInt(payload, &pos);
    // Stops early when the bytes run out. With three frames announced and data for two, two are
    // stored and m_Whole becomes false.
    for (int f = 0; f < frames && pos < payload.size(); ++f)
    {
        LuaFrame frame;
        frame.m_Index = GetInt(payload, &pos);
        frame.m_Type = GetString(payload, &pos);
        frame.m_File = GetString(payload, &pos);
        frame.m_Function = GetString(payload, &pos);
        frame.m_Description = GetString(payload, &pos);
        frame.m_Line = GetInt(payload, &pos);
        const int values = GetInt(payload, &pos);
        for (int v = 0; v < values; ++v)
        {
            LuaValue value;
            value.m_Index = GetInt(payload, &pos);
            value.m_Scope = GetInt(payload, &pos);
            value.m_Type = GetInt(payload, &pos);
            value.m_Name = GetString(payload, &pos);
            // Booleans, nil and table references carry an int, numbers a float, the rest a string.
            if (value.m_Type == 1 || value.m_Type == -1 || value.m_Type == 5)
                value.m_Int = GetInt(payload, &pos);
            else if (value.m_Type == 3)
            {
                // The number arrives as the bit pattern of a float, so it is copied bit for bit
                // and not converted.
                const int32_t bits = GetInt(payload, &pos);
                std::memcpy(&value.m_Float, &bits, 4);
            }
            else
                value.m_Text = GetString(payload, &pos);
            value.m_Parent = GetInt(payload, &pos);
            frame.m_Values.push_back(value);
        }
        hit.m_Frames.push_back(frame);
    }
    hit.m_Whole = pos == payload.size() && static_cast<int>(hit.m_Frames.size()) == frames;
    return hit;
}
} // namespace PeerCodec
