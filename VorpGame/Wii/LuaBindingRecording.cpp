/*
 * Turns every engine call a wrapper makes into text and appends it to one list, so commands can be
 * checked without an engine. The two array adapters format the values while the natives' temporary
 * array still exists, then hand the finished texts to LuaBindingRecord. Tests read and clear the
 * list through the reference LuaBindingRecordedCalls returns; nothing here empties it.
 */
#include "VorpGame/Wii/LuaBindingRecording.h"

#include "VorpGame/Wii/LuaBindingFlashNatives.h"
#include "VorpGame/Wii/LuaBindingRuntime.h"
#include "VorpGame/Wii/LuaBindingSoundNatives.h"

#include <cstdio>

namespace
{
alignas(16) unsigned char s_RecordingObject[256];
} // namespace

std::vector<LuaBindingCall>& LuaBindingRecordedCalls()
{
    // Made on first use, so a call recorded during static initialisation already finds it.
    static std::vector<LuaBindingCall> s_Calls;
    return s_Calls;
}

void LuaBindingRecord(const char* pName, int form, bool isVirtual, std::initializer_list<std::string> args)
{
    LuaBindingRecordedCalls().push_back({pName, form, isVirtual, args});
}

void* LuaBindingRecordingObject()
{
    return s_RecordingObject;
}

std::string LuaBindingArgText(const void* pObject)
{
    return pObject ? "object" : "null";
}

std::string LuaBindingArgText(const char* pText)
{
    // The quotes keep the text "null" apart from a null pointer, which is written bare.
    return pText ? "\"" + std::string(pText) + "\"" : "null";
}

std::string LuaBindingArgText(float value)
{
    char text[32];
    // Nine digits tell any two floats apart: 0.1f becomes 0.100000001.
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
    return text;
}

std::string LuaBindingArgText(int value)
{
    return std::to_string(value);
}

std::string LuaBindingArgText(unsigned int value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}

std::string LuaBindingArgText(bool value)
{
    return value ? "true" : "false";
}

namespace
{
/// The values joined by ",".
template <class T> std::string ListText(const T* pValues, int count)
{
    // The values 1, 2, 3 give "1,2,3"; a count of 0 gives an empty text without touching pValues,
    // which the natives then pass as null.
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? "," : "") + LuaBindingArgText(pValues[i]);
    return text;
}
} // namespace

void LuaBindAdapt_FlashComponent_SetArrayInt(void* pComponent, const char* pPath, const int* pValues, int count)
{
    LuaBindingRecord(
        "FlashComponent_SetArrayInt", 0, true,
        {LuaBindingArgText(pComponent), LuaBindingArgText(pPath), ListText(pValues, count), LuaBindingArgText(count)});
}

void LuaBindAdapt_FlashComponent_SetArrayFloat(void* pComponent, const char* pPath, const float* pValues, int count)
{
    LuaBindingRecord(
        "FlashComponent_SetArrayFloat", 0, true,
        {LuaBindingArgText(pComponent), LuaBindingArgText(pPath), ListText(pValues, count), LuaBindingArgText(count)});
}

void LuaBindAdapt_DesignerEvent_Release(void* pEvent)
{
    LuaBindingRecord("DesignerEvent_Release", 0, false, {LuaBindingArgText(pEvent)});
}

// The recording build checks no resource life.
void LuaBinding_RecordId(int, void*, char*) {}

bool LuaBinding_IsLive(int, void*, const char*)
{
    // The objects need not be engine objects here, so no id could be looked up.
    return true;
}
