#pragma once
// Test control of the kit's common layer: live objects and the error log.
#include "Platform/Havok/Common/hkBaseTypes.h"

struct hkTestErrorEntry
{
    int m_type; // hkError::Message
    int m_id;
    char m_text[256]; // the description
};

class hkTestControl
{
public:
    /// Reference-counted kit objects that exist now.
    static int getLiveObjectCount();
    /// The kit's messages since the last clear, oldest first (at most the last 64 are kept).
    static int getErrorCount();
    static const hkTestErrorEntry& getError(int index);
    /// Number of logged messages of one type whose description contains `text` (null: any).
    static int countErrors(int type, const char* text = nullptr);
    static void clearErrors();
};
