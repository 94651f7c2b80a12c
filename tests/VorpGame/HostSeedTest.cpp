// VQ_SEED at start-up: the C library's generator, which Lua's math.random and the collectibles'
// phases draw from, gives the same numbers in two boots with one seed and others with another.
// Each boot runs in a child process of its own, since the engine starts once a process.
#include "tests/Support/ChildProcess.h"
#include "tests/Support/EngineBoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
struct Draws
{
    int m_Booted;
    int m_Values[4];
};

bool BootAndDraw(const char* pSeed, Draws* pDraws)
{
    return RunInChildProcess(pDraws, sizeof(*pDraws),
                             [pSeed](void* pRecord)
                             {
                                 Draws* pOut = static_cast<Draws*>(pRecord);
                                 setenv("VQ_SEED", pSeed, 1);
                                 pOut->m_Booted = BootEngineOnDisc(VQ_TEST_DISC) != nullptr;
                                 for (int& value : pOut->m_Values)
                                     value = std::rand();
                             });
}

TEST(HostSeedTest, OneSeedDrawsTheSameNumbersInTwoBootsAndAnotherDrawsOthers)
{
    Draws first = {}, second = {}, other = {};
    ASSERT_TRUE(BootAndDraw("110", &first));
    ASSERT_TRUE(BootAndDraw("110", &second));
    ASSERT_TRUE(BootAndDraw("111", &other));
    ASSERT_TRUE(first.m_Booted && second.m_Booted && other.m_Booted);
    bool otherDiffers = false;
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(first.m_Values[i], second.m_Values[i]);
        otherDiffers = otherDiffers || first.m_Values[i] != other.m_Values[i];
    }
    EXPECT_TRUE(otherDiffers);
}
} // namespace
