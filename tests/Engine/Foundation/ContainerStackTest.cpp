/*
 * Checks that a stack built on a list of fixed capacity refuses a push when full and a pop when
 * empty, with an assert and without changing its size.
 */
#include "Tools/Engine/Foundation/ContainerStack.h"

#include "tests/Support/AssertCapture.h"

namespace
{
class ContainerStackTest : public AssertCaptureTest
{
};

TEST_F(ContainerStackTest, HoldsAtMostItsCapacityAndPopsTheLastPushed)
{
    ContainerStack<int> stack;
    stack.Init(4);
    for (int i = 0; i < 4; ++i)
        stack.Push(i);
    stack.Push(99);
    ExpectAssert("List capacity (4) must be > current capacity (4) and <= capacity limit (4)");
    EXPECT_EQ(stack.GetSize(), 4);
    EXPECT_EQ(stack.Top(), 3);
    EXPECT_EQ(stack.Pop(), 3);
    EXPECT_EQ(stack.Pop(), 2);
    EXPECT_EQ(stack.GetSize(), 2);
    stack.Push(7);
    EXPECT_EQ(stack.Top(), 7);
}

TEST_F(ContainerStackTest, AnEmptyStackAssertsOnPopAndTop)
{
    ContainerStack<int> stack;
    stack.Init(2);
    // The index of the top is size - 1, so an empty stack reports -1. Pop returns 0 and the size
    // must not fall below zero.
    EXPECT_EQ(stack.Pop(), 0);
    ExpectAssert("Index (-1) is out of range [0, 0]");
    EXPECT_EQ(stack.Top(), 0);
    ExpectAssert("Index (-1) is out of range [0, 0]");
    EXPECT_EQ(stack.GetSize(), 0);

    stack.UnInit();
    stack.Push(1);
    ExpectAssert("List is uninitialized");
}
} // namespace
