/*
 * Each setter traces its call by name and then overwrites its own fields of one shared record,
 * which the getter exposes, so calls may come in any order and the last one wins.
 */
#include "Platform/Console/GX/GXPoke.h"

#include "Platform/Console/GX/Pipeline/GXSync.h"

namespace
{
// Starts from the member defaults in GXPoke.h; nothing here resets it, so values persist from one
// test to the next.
GXPokeState s_Poke;
} // namespace

void GXPokeColorUpdate(u8 enable)
{
    GXTraceCall("GXPokeColorUpdate");
    s_Poke.m_ColorUpdate = enable;
}

void GXPokeAlphaUpdate(u8 enable)
{
    GXTraceCall("GXPokeAlphaUpdate");
    s_Poke.m_AlphaUpdate = enable;
}

void GXPokeDither(u8 enable)
{
    GXTraceCall("GXPokeDither");
    // Stored as given, not reduced to 0 or 1: passing 2 leaves 2.
    s_Poke.m_Dither = enable;
}

void GXPokeBlendMode(GXBlendMode mode, GXBlendFactor srcFactor, GXBlendFactor dstFactor, GXLogicOp op)
{
    GXTraceCall("GXPokeBlendMode");
    s_Poke.m_BlendMode = mode;
    s_Poke.m_SrcFactor = srcFactor;
    s_Poke.m_DstFactor = dstFactor;
    // Kept even when mode is not GX_BM_LOGIC.
    s_Poke.m_LogicOp = op;
}

void GXPokeAlphaMode(GXCompare func, u8 threshold)
{
    GXTraceCall("GXPokeAlphaMode");
    s_Poke.m_AlphaCompare = func;
    s_Poke.m_AlphaRef = threshold;
}

void GXPokeAlphaRead(u32 mode)
{
    GXTraceCall("GXPokeAlphaRead");
    s_Poke.m_AlphaRead = mode;
}

void GXPokeDstAlpha(u8 enable, u8 alpha)
{
    GXTraceCall("GXPokeDstAlpha");
    s_Poke.m_DstAlphaEnable = enable;
    s_Poke.m_DstAlpha = alpha;
}

void GXPokeZMode(u8 compareEnable, GXCompare func, u8 updateEnable)
{
    GXTraceCall("GXPokeZMode");
    s_Poke.m_ZCompare = compareEnable;
    s_Poke.m_ZFunc = func;
    s_Poke.m_ZUpdate = updateEnable;
}

// Returns the live record, so later pokes show through the reference; copy it to compare before
// and after.
const GXPokeState& GXTestGetPokeState()
{
    return s_Poke;
}
