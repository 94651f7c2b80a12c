#pragma once
// Host settings of the stand-ins, read from VQ_ environment variables, and their one checker.
#include "Platform/Console/Types.h"

#include <string>

/// Value of the environment variable `name`, or `fallback` when it is unset or empty.
const char* VQHostSetting(const char* name, const char* fallback);
/// Unsigned value of `name`; `fallback` when unset or not a number.
u64 VQHostSettingU64(const char* name, u64 fallback);

/// Checks one VQ_ setting of the table (unset or empty always passes). A refused value gives false
/// and one line without its newline in `pMessage`: "NAME: 'value' is not accepted (accepted: ...)"
/// or, for a path, "NAME: path: what is wrong". Folder settings are made (with their parents)
/// here. An unknown name passes.
bool VQCheckHostSetting(const char* name, std::string* pMessage);
/// Checks every setting of the table in its order, stopping at the first refused one.
bool VQCheckHostSettings(std::string* pMessage);
/// Prints the table's refusal line of `name`'s current value ("NAME: 'value' is not accepted
/// (accepted: ...)") to stderr without allocating: the memory banks refuse their sizes with it
/// before any allocator exists.
void VQPrintHostSettingRefusal(const char* name);
