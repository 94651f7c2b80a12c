#pragma once
// Host settings of the stand-ins, read from VQ_ environment variables.
#include "Platform/Console/Types.h"

/// Value of the environment variable `name`, or `fallback` when it is unset or empty.
const char* VQHostSetting(const char* name, const char* fallback);
/// Unsigned value of `name`; `fallback` when unset or not a number.
u64 VQHostSettingU64(const char* name, u64 fallback);
