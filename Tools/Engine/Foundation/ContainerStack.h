#pragma once
#include "Tools/Engine/Foundation/ContainerList.h"

/// A stack of fixed capacity over a list that never grows: pushing onto a full stack asserts and
/// adds nothing. The top is the list's last item.
template <typename T> class ContainerStack
{
public:
    ContainerStack() {}
    ContainerStack(const ContainerStack&) = delete;
    ContainerStack& operator=(const ContainerStack&) = delete;

    void Init(int capacity) { m_Items.Init(capacity, 0, capacity); }
    void UnInit() { m_Items.UnInit(); }

    void Push(const T& item) { m_Items.Add(item); }
    /// An empty stack asserts and gives a value-initialised item.
    T Pop() { return m_Items.Remove(m_Items.GetSize() - 1); }
    T Top() const { return m_Items.Get(m_Items.GetSize() - 1); }
    int GetSize() const { return m_Items.GetSize(); }

private:
    ContainerList<T> m_Items;
};
