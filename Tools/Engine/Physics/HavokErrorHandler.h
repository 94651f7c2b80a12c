#pragma once
// Kit errors, warnings and asserts become engine asserts carrying the kit's formatted text; kit
// reports are silent; ids switched off are dropped.
#include "Platform/Havok/Common/hkError.h"

class HavokErrorHandler : public hkDefaultError
{
public:
    HavokErrorHandler() : hkDefaultError(&HavokErrorHandler::HavokError, nullptr) {}
    ~HavokErrorHandler() override;

    /// `id` -1 takes the innermost section's id. Always 0: the kit is never asked to stop.
    int message(hkError::Message type, int id, const char* pDescription, const char* pFile, int line) override;

    /// The kit's output function: an engine assert (condition "0") with the text, unless the text
    /// is a report ("] Report : ").
    static void HavokError(const char* pText, void* pUserData);
};
