#pragma once
// Tests that run the engine for its physics, scripts, animation or sound never look at pictures, so
// they run the graphics stand-in without its raster (as VQ_GX_RASTER=0): every command is still
// decoded and checked.
#include "Platform/Console/GX/GXRaster.h"
#include "Platform/Console/GX/GXState.h"

/// The raster off for the scope's life; what was in force before comes back at its end.
class GXRasterOffScope
{
public:
    GXRasterOffScope() : m_WasEnabled(GXRasterIsEnabled()) { GXTestSetRasterEnabled(false); }
    ~GXRasterOffScope() { GXTestSetRasterEnabled(m_WasEnabled); }
    GXRasterOffScope(const GXRasterOffScope&) = delete;
    GXRasterOffScope& operator=(const GXRasterOffScope&) = delete;

private:
    bool m_WasEnabled;
};
