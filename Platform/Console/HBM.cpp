#include "Platform/Console/HBM.h"

#include <atomic>

namespace
{
std::atomic<u32> s_BlackOuts{0};
}

void HBMStartBlackOut()
{
    ++s_BlackOuts;
}

u32 HBMTestGetBlackOutCount()
{
    return s_BlackOuts.load();
}

void HBMTestReset()
{
    s_BlackOuts.store(0);
}
