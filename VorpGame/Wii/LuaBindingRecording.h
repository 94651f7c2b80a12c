#pragma once
// The recording build of the binding, for tests and fuzzing: every engine call a wrapper would make
// is recorded with its arguments as text instead, so commands run on objects that are not engine
// objects. Object results are one shared dummy address; other results are zero, false or nil.
#include "Platform/Console/Types.h"

#include <initializer_list>
#include <string>
#include <vector>

struct LuaBindingCall
{
    /// The flat name, or "~" and the class for a destructor.
    std::string m_Name;
    /// The form in the manifest's order, from 0.
    int m_Form = 0;
    bool m_Virtual = false;
    std::vector<std::string> m_Args;
};

/// The calls recorded since the last clear.
std::vector<LuaBindingCall>& LuaBindingRecordedCalls();
void LuaBindingRecord(const char* pName, int form, bool isVirtual, std::initializer_list<std::string> args);
/// A zeroed block that stands for every object a recorded call returns.
void* LuaBindingRecordingObject();

// Arguments as text: objects "object" or "null", numbers with 9 significant digits, unsigned and
// uint32 values in hex, strings quoted.
std::string LuaBindingArgText(const void* pObject);
std::string LuaBindingArgText(const char* pText);
std::string LuaBindingArgText(float value);
std::string LuaBindingArgText(int value);
std::string LuaBindingArgText(unsigned int value);
std::string LuaBindingArgText(bool value);
