#pragma once
// The two readers every input history has. Both copy the newest items, newest first, into a
// caller's array of `maxCount` items and never allocate.
#include "Tools/Engine/Foundation/ContainerRingBuffer.h"
#include "Tools/Engine/Input/InputClock.h"

/// The `count` newest items. False, copying nothing, when count is negative or above the items held
/// or `maxCount`.
template <typename T> bool ReadHistory(const ContainerRingBuffer<T>& history, T* pOut, int maxCount, int count)
{
    if (count < 0 || count > maxCount || count > history.GetSize())
        return false;
    return history.CopyToArray(count, pOut, maxCount, 0);
}

/// The newest items stamped no earlier than the clock minus `timeSpan`, at most `maxCount`. False
/// when the history is empty; true with nothing copied when no item lies inside the span.
template <typename T>
bool ReadHistoryFromTimeSpan(const ContainerRingBuffer<T>& history, T* pOut, int maxCount, float timeSpan)
{
    int size = history.GetSize();
    if (size == 0)
        return false;
    float cutoff = GetInputTimestamp() - timeSpan;
    int count = 0;
    while (count < maxCount && count < size && !(history[size - 1 - count].m_Timestamp < cutoff))
        ++count;
    return ReadHistory(history, pOut, maxCount, count);
}
