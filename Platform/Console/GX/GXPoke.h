#pragma once
// The embedded frame buffer's direct-access modes (GXPoke*): how a CPU write through GXEfbWrite*
// would be blended, compared and masked. The stand-in's direct writes store the value as given, so
// the modes are kept for inspection and change no pixel.
#include "Platform/Console/GX/Pipeline/GXPixel.h"

struct GXPokeState
{
    u8 m_ColorUpdate = 1;
    u8 m_AlphaUpdate = 1;
    u8 m_Dither = 0;
    GXBlendMode m_BlendMode = GX_BM_NONE;
    GXBlendFactor m_SrcFactor = GX_BL_ONE;
    GXBlendFactor m_DstFactor = GX_BL_ZERO;
    GXLogicOp m_LogicOp = GX_LO_CLEAR;
    GXCompare m_AlphaCompare = GX_ALWAYS;
    u8 m_AlphaRef = 0;
    u32 m_AlphaRead = 0;
    u8 m_DstAlphaEnable = 0;
    u8 m_DstAlpha = 0;
    u8 m_ZCompare = 0;
    GXCompare m_ZFunc = GX_ALWAYS;
    u8 m_ZUpdate = 0;
};

void GXPokeColorUpdate(u8 enable);
void GXPokeAlphaUpdate(u8 enable);
void GXPokeDither(u8 enable);
void GXPokeBlendMode(GXBlendMode mode, GXBlendFactor srcFactor, GXBlendFactor dstFactor, GXLogicOp op);
void GXPokeAlphaMode(GXCompare func, u8 threshold);
/// 0: reads give alpha 0, 1: alpha 0xFF, 2: the stored alpha.
void GXPokeAlphaRead(u32 mode);
void GXPokeDstAlpha(u8 enable, u8 alpha);
void GXPokeZMode(u8 compareEnable, GXCompare func, u8 updateEnable);

/// Test control.
const GXPokeState& GXTestGetPokeState();
