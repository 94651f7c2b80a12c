#include "Kellomat/Kellomat.h"
#include "Platform/Console/HostSettings.h"

#include <cstdio>
#include <string>

int main()
{
    // The settings the utility reads, checked as the game checks its own.
    for (const char* pName : {"VQ_MEM1_MB", "VQ_MEM2_MB", "VQ_REMOTES", "VQ_REMOTE_STUCK"})
    {
        std::string message;
        if (!VQCheckHostSetting(pName, &message))
        {
            std::fprintf(stderr, "%s\n", message.c_str());
            return 2;
        }
    }
    return KellomatMain();
}
