#pragma once
// Shared by the seekable streams; each one keeps its own range, assert and return rules.

/// Where a seek from `origin` (a SeekOrigin value) by `numBytes` lands, with `start`, `current` and
/// `end` the stream's own positions. The sum is wide so that an int offset from an int position never
/// overflows before the caller's range check. False for an origin no stream knows.
inline bool StreamSeekTarget(int origin, long long start, long long current, long long end, int numBytes,
                             long long* pTarget)
{
    switch (origin)
    {
    case 0:
        *pTarget = start + numBytes;
        return true;
    case 1:
        *pTarget = current + numBytes;
        return true;
    case 2:
        *pTarget = end + numBytes;
        return true;
    default:
        return false;
    }
}
