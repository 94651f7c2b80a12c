#include "Platform/Console/HostSettings.h"

#include <cstdlib>

const char* VQHostSetting(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return (value && value[0]) ? value : fallback;
}

u64 VQHostSettingU64(const char* name, u64 fallback)
{
    const char* value = std::getenv(name);
    if (!value || !value[0])
        return fallback;
    char* end = nullptr;
    unsigned long long parsed = std::strtoull(value, &end, 10);
    return (end && *end == 0) ? parsed : fallback;
}
