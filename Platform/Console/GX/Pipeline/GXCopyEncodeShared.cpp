// The copy clear and filter setters serve the display copy too; they write the one copy state it reads.
#include "Platform/Console/GX/Pipeline/GXCopyEncode.h"
#include "Platform/Console/GX/GXRecord.h"
#include "Platform/Console/GX/Pipeline/GXSync.h"

// Sets the values that texture and display copies clear to afterwards. Depth keeps only its low 24
// bits, so 0xFF123456 is stored as 0x123456.
void GXSetCopyClear(GXColor color, u32 depth)
{
    GXTraceCall("GXSetCopyClear");
    GX_RECORD(GXSetCopyClear, color, depth);
    GXCopyState& s = GXCopyEncodeGetState();
    s.clearColor = color;
    s.clearDepth = depth & 0xFFFFFF;
}

// Stores flags as 0 or 1 and copies the arrays, so the caller may reuse them afterwards.
void GXSetCopyFilter(u8 antiAlias, const u8 samplePattern[12][2], u8 verticalFilterEnable, const u8 verticalFilter[7])
{
    GXTraceCall("GXSetCopyFilter");
    GX_RECORD(GXSetCopyFilter, antiAlias, samplePattern, verticalFilterEnable, verticalFilter);
    GXCopyState& s = GXCopyEncodeGetState();
    s.antiAlias = antiAlias ? 1 : 0;
    // The pattern is read only when anti-aliasing is on and the pointer is not null; otherwise the
    // previous pattern stays stored.
    if (antiAlias && samplePattern)
        for (u32 i = 0; i < 12; ++i)
        {
            s.samplePattern[i][0] = samplePattern[i][0];
            s.samplePattern[i][1] = samplePattern[i][1];
        }
    s.verticalFilterEnable = verticalFilterEnable ? 1 : 0;
    // Likewise, the old weights stay stored while the filter is off.
    if (verticalFilterEnable && verticalFilter)
        for (u32 i = 0; i < 7; ++i)
            s.verticalFilter[i] = verticalFilter[i];
}
