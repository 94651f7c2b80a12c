/*
 * Holds the fill styles and turns each into GX texture stage, channel and coordinate settings. The
 * setters only record a mode, textures, colour and colour transform; the hardware is programmed
 * when Apply runs just before a draw. Apply chains stages through the previous-result register:
 * first the fill, then the colour transform and factor where needed, then the mask test, and last
 * a multiply of colour by alpha. It reads the renderer's mask level, blend mode and vertex format,
 * so those must be set first, and a false result means the draw must be dropped.
 */
#include "Tools/Engine/Wii/PlatformGFXRenderer.h"

#include "Tools/Engine/Foundation/Assert.h"

#include <cstring>

namespace
{
// The inputs a, b, c and d of one stage, in that order, for colour and for alpha.
struct StageInputs
{
    GXTevColorArg c[4];
    GXTevAlphaArg a[4];
};

/// out = d + (1 - c) a + c b, clamped, into the previous-result register.
void Stage(int stage, u32 coord, u32 map, u32 channel, const StageInputs& in, GXTevSwapSel rasSwap = GX_TEV_SWAP0,
           GXTevOp alphaOp = GX_TEV_ADD)
{
    // Each stage writes GX_TEVPREV, so a later stage can read it as CPREV and APREV. Stages must
    // therefore be numbered in the order they are to run, without gaps.
    const GXTevStageID id = static_cast<GXTevStageID>(GX_TEVSTAGE0 + stage);
    GXSetTevOrder(id, coord, map, channel);
    GXSetTevColorIn(id, in.c[0], in.c[1], in.c[2], in.c[3]);
    GXSetTevAlphaIn(id, in.a[0], in.a[1], in.a[2], in.a[3]);
    GXSetTevColorOp(id, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
    // With a compare operation the alpha formula changes to d + (c if a equals b, else 0); the
    // mask test in Apply relies on this.
    GXSetTevAlphaOp(id, alphaOp, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
    // The swap applies to the rasterised colour alone; the texture keeps table 0. It is set on
    // every call so that a swap from an earlier fill does not linger in this stage.
    GXSetTevSwapMode(id, rasSwap, GX_TEV_SWAP0);
}

s16 ClampS16(float value, float low, float high)
{
    // NaN fails both tests and ends at `low`.
    if (!(value > low))
        return static_cast<s16>(low);
    if (value > high)
        return static_cast<s16>(high);
    // Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    return static_cast<s16>(value >= 0.0f ? value + 0.5f : value - 0.5f);
}

/// colour = C x multiplier + add, alpha = A x alpha multiplier + alpha add: the adds in the signed
/// register 0, the multipliers x 255 in register 1. A stage's weight input has eight bits, so a
/// multiplier saturates at 1 (and at 0 below it).
void CxformStage(int stage, const Cxform& cxform, GXTevColorArg color, GXTevAlphaArg alpha, u32 coord, u32 map,
                 u32 channel)
{
    GXColorS10 add, multiply;
    s16* const pAdd[4] = {&add.r, &add.g, &add.b, &add.a};
    s16* const pMultiply[4] = {&multiply.r, &multiply.g, &multiply.b, &multiply.a};
    // Column 0 of the transform is the multiplier and column 1 the add. A multiplier of 0.5
    // becomes 127.5 and rounds to 128, while 2.0 becomes 510 and is held at 255. An add of -300 is
    // kept, as the register is signed.
    for (int i = 0; i < 4; ++i)
    {
        *pAdd[i] = ClampS16(cxform.M_[i][1], -1024.0f, 1023.0f);
        *pMultiply[i] = ClampS16(cxform.M_[i][0] * 255.0f, 0.0f, 255.0f);
    }
    GXSetTevColorS10(GX_TEVREG0, add);
    GXSetTevColorS10(GX_TEVREG1, multiply);
    // With a at zero the stage yields C0 + C1 x input. Registers 0 and 1 are taken by this, which
    // is why the mask test keeps its value in register 2.
    Stage(stage, coord, map, channel,
          {{GX_CC_ZERO, color, GX_CC_C1, GX_CC_C0}, {GX_CA_ZERO, alpha, GX_CA_A1, GX_CA_A0}});
}

/// Colour unchanged, alpha = previous alpha x the channel's alpha.
void FactorStage(int stage, u32 channel)
{
    // Reads the previous result, so it must come after a stage that has produced the fill's colour
    // and alpha.
    Stage(stage, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, channel,
          {{GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV}, {GX_CA_ZERO, GX_CA_APREV, GX_CA_RASA, GX_CA_ZERO}});
}

// Takes the channel colours straight from the vertex, with lighting off. Both channels are set up,
// but only `count` are rasterised, and the vertex layout of the draw has to supply that many
// colours.
void ChannelsFromVertices(int count)
{
    GXSetNumChans(static_cast<u8>(count));
    GXSetChanCtrl(GX_COLOR0A0, FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetChanCtrl(GX_COLOR1A1, FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
}

/// The fill's texture when it can be drawn; asserts otherwise.
PlatformGFXTexture* DrawableTexture(const GRenderer::FillTexture& fill)
{
    PlatformGFXTexture* pTexture = static_cast<PlatformGFXTexture*>(fill.pTexture);
    // A width of 0 is also refused because SetTexgenState divides by it.
    if (!pTexture || pTexture->Width == 0)
    {
        VQASSERT(false, "Fill style without a texture");
        return nullptr;
    }
    return pTexture;
}

/// The fill's wrap mode on its texture; false, after an assert, for a mode outside the two.
bool ApplyWrap(const GRenderer::FillTexture& fill, PlatformGFXTexture* pTexture)
{
    // Read as a word: a value outside the enum may not be loaded as one.
    int mode;
    static_assert(sizeof(mode) == sizeof(fill.WrapMode), "wrap modes are words");
    std::memcpy(&mode, &fill.WrapMode, sizeof(mode));
    if (mode != GRenderer::Wrap_Repeat && mode != GRenderer::Wrap_Clamp)
    {
        VQASSERT(false, "Wrap mode %d not supported", mode);
        return false;
    }
    pTexture->SetWrapMode(mode == GRenderer::Wrap_Repeat ? GX_REPEAT : GX_CLAMP);
    return true;
}

/// The texture (and its palette, into palette `map`) in texture map `map`.
void LoadTexture(PlatformGFXTexture* pTexture, int map)
{
    // Works on a copy of the texture object, so the palette slot chosen for this draw is not
    // written back to the texture.
    GXTexObj texture = *pTexture->GetDrawTexture();
    if (GXTlutObj* pTlut = pTexture->GetDrawTlut())
    {
        // Each texture map has its own palette slot, so two paletted textures in one fill do not
        // overwrite each other's palette. The slot must be named in the object before the object
        // is loaded.
        GXInitTexObjTlut(&texture, GX_TLUT0 + static_cast<u32>(map));
        GXLoadTlut(pTlut, GX_TLUT0 + static_cast<u32>(map));
    }
    GXLoadTexObj(&texture, static_cast<GXTexMapID>(GX_TEXMAP0 + map));
}

GXTevColorArg TextureColor(const PlatformGFXTexture* pTexture)
{
    // Intensity textures carry alpha only: their colour is white.
    return pTexture->IsAlpha ? GX_CC_ONE : GX_CC_TEXC;
}
} // namespace

PlatformGFXRenderer::GFxFillStyle::GFxFillStyle() : Mode(FM_None), GouraudType(GFill_Color), Color(0xFFFFFFFFu) {}

// Stores the transform with its alpha multiplier held at 0 or above. The negated test also catches
// NaN, which fails every comparison.
void PlatformGFXRenderer::GFxFillStyle::SetCxform(const Cxform& cxform)
{
    BitmapColorTransform = cxform;
    if (!(BitmapColorTransform.M_[Cxform::A][0] >= 0.0f))
        BitmapColorTransform.M_[Cxform::A][0] = 0.0f;
}

// The colour transform is not touched here, and the FM_Color case of Apply does not use it.
void PlatformGFXRenderer::GFxFillStyle::SetColor(GColor color)
{
    Mode = FM_Color;
    Color = color;
    Fill = FillTexture();
    Fill2 = FillTexture();
}

// A null fill is accepted and stored as a default FillTexture; whether it can be drawn is decided
// later, in Apply.
void PlatformGFXRenderer::GFxFillStyle::SetBitmap(const FillTexture* pFill, const Cxform& cxform)
{
    Mode = FM_Bitmap;
    Fill = pFill ? *pFill : FillTexture();
    Fill2 = FillTexture();
    Color = GColor(0xFFFFFFFFu);
    SetCxform(cxform);
}

void PlatformGFXRenderer::GFxFillStyle::SetGouraud(GouraudFillType type, const FillTexture* pTexture0,
                                                   const FillTexture* pTexture1, const Cxform& cxform)
{
    Mode = FM_Gouraud;
    GouraudType = type;
    SetCxform(cxform);
    // If only the second texture is given, it serves as the first as well, so a one-texture fill
    // works whichever pointer the caller filled in.
    Fill = pTexture0 ? *pTexture0 : pTexture1 ? *pTexture1 : FillTexture();
    Fill2 = pTexture1 ? *pTexture1 : FillTexture();
}

// Text and bitmaps have no fill matrix to apply, since their coordinates come with the vertices.
// Clamping keeps the edges of a glyph from picking up texels of the opposite side.
void PlatformGFXRenderer::GFxFillStyle::SetBitmapText(GTexture* pTexture, const Cxform& cxform)
{
    Mode = FM_BitmapText;
    Fill = FillTexture();
    Fill.pTexture = pTexture;
    Fill.WrapMode = Wrap_Clamp;
    Fill.SampleMode = Sample_Linear;
    Fill2 = FillTexture();
    Color = GColor(0xFFFFFFFFu);
    SetCxform(cxform);
}

// Apply returns false for this mode, so fills and lines are skipped. Mask shapes are still drawn,
// because Apply handles them before it looks at the mode.
void PlatformGFXRenderer::GFxFillStyle::Disable()
{
    Mode = FM_None;
    Fill = FillTexture();
    Fill2 = FillTexture();
}

// Derives texture coordinates from the vertex position, so fills need none in their vertices. The
// matrix leads to texels, and dividing by the size gives the 0 to 1 range: on a texture 64 wide,
// texel 32 becomes 0.5.
void PlatformGFXRenderer::SetTexgenState(PlatformGFXTexture* pTexture, const GMatrix2D& matrix, int coordinate, int map)
{
    const f32 width = static_cast<f32>(pTexture->Width), height = static_cast<f32>(pTexture->Height);
    // The position enters as x, y, z and 1, so the translation sits in the fourth column and z is
    // ignored. Only the first two rows are loaded with GX_MTX2x4.
    Mtx texture = {{matrix.M_[0][0] / width, matrix.M_[0][1] / width, 0.0f, matrix.M_[0][2] / width},
                   {matrix.M_[1][0] / height, matrix.M_[1][1] / height, 0.0f, matrix.M_[1][2] / height},
                   {0.0f, 0.0f, 1.0f, 0.0f}};
    // A texture matrix takes three rows of matrix memory, so coordinate 1 uses the one that starts
    // at GX_TEXMTX0 + 3.
    const u32 id = GX_TEXMTX0 + 3 * static_cast<u32>(coordinate);
    GXLoadTexMtxImm(texture, id, GX_MTX2x4);
    GXSetTexCoordGen(static_cast<GXTexCoordID>(GX_TEXCOORD0 + coordinate), GX_TG_MTX2x4, GX_TG_POS, id);
    LoadTexture(pTexture, map);
}

// Programs everything a draw needs apart from the vertex layout and position matrix. On false the
// hardware may hold a partial setup, so the caller must not send vertices.
bool PlatformGFXRenderer::GFxFillStyle::Apply(PlatformGFXRenderer* pRenderer, const GMatrix2D& matrix) const
{
    if (pRenderer->DrawingMasks > 0)
    {
        // Mask shapes write only the level step into the destination alpha.
        GXSetNumChans(1);
        GXSetNumTexGens(0);
        // The output is a constant alpha of 4, one mask level, whatever style is set. The blend
        // row chosen by BeginSubmitMask decides whether it is added, subtracted or written.
        GXSetTevColor(GX_TEVREG0, GXColor{0, 0, 0, 4});
        Stage(0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0,
              {{GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO}, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_A0}});
        GXSetNumTevStages(1);
        return true;
    }

    int stages = 0, coordinates = 0;
    const bool identity = BitmapColorTransform.IsIdentity();
    switch (Mode)
    {
    case FM_Color:
    {
        GXSetNumChans(1);
        // The material comes from a register and not from the vertex, so plain positions without
        // colours can be drawn in the style's colour.
        GXSetChanCtrl(GX_COLOR0A0, FALSE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
        GXSetChanMatColor(GX_COLOR0A0, GXColor{Color.GetRed(), Color.GetGreen(), Color.GetBlue(), Color.GetAlpha()});
        Stage(stages++, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0,
              {{GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC}, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA}});
        break;
    }
    case FM_Bitmap:
    {
        PlatformGFXTexture* pTexture = DrawableTexture(Fill);
        // The wrap mode is set on the texture before SetTexgenState loads it into the map.
        if (!pTexture || !ApplyWrap(Fill, pTexture))
            return false;
        GXSetNumChans(1);
        pRenderer->SetTexgenState(pTexture, Fill.TextureMatrix, coordinates++, 0);
        CxformStage(stages++, BitmapColorTransform, TextureColor(pTexture), GX_CA_TEXA, GX_TEXCOORD0, GX_TEXMAP0,
                    GX_COLOR_NULL);
        break;
    }
    case FM_BitmapText:
    {
        PlatformGFXTexture* pTexture = DrawableTexture(Fill);
        if (!pTexture)
            return false;
        pTexture->SetWrapMode(GX_CLAMP);
        GXSetNumChans(1);
        GXSetChanCtrl(GX_COLOR0A0, FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
        LoadTexture(pTexture, 0);
        // Passes the vertex's own texture coordinates through unchanged, in contrast to the fills,
        // which generate them from the position.
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        ++coordinates;
        if (pTexture->IsAlpha)
        {
            // The transform acts on the vertex colour alone; the next stage then scales its alpha
            // by the texture's coverage. Transforming after that product would let an alpha add
            // show up where the glyph is empty.
            CxformStage(stages++, BitmapColorTransform, GX_CC_RASC, GX_CA_RASA, GX_TEXCOORD_NULL, GX_TEXMAP_NULL,
                        GX_COLOR0A0);
            Stage(
                stages++, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL,
                {{GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV}, {GX_CA_ZERO, GX_CA_TEXA, GX_CA_APREV, GX_CA_ZERO}});
        }
        else
            CxformStage(stages++, BitmapColorTransform, GX_CC_TEXC, GX_CA_TEXA, GX_TEXCOORD0, GX_TEXMAP0,
                        GX_COLOR_NULL);
        break;
    }
    case FM_Gouraud:
        switch (GouraudType)
        {
        case GFill_Color:
            CxformStage(stages++, BitmapColorTransform, GX_CC_RASC, GX_CA_RASA, GX_TEXCOORD_NULL, GX_TEXMAP_NULL,
                        GX_COLOR0A0);
            // XY16iC32 has no factor word, so one channel is enough. Otherwise the second colour
            // is the factor, and its alpha scales the result after the transform.
            if (pRenderer->VertexFmt == Vertex_XY16iC32)
                ChannelsFromVertices(1);
            else
            {
                ChannelsFromVertices(2);
                FactorStage(stages++, GX_COLOR1A1);
            }
            break;
        case GFill_1Texture:
        {
            PlatformGFXTexture* pTexture = DrawableTexture(Fill);
            if (!pTexture || !ApplyWrap(Fill, pTexture))
                return false;
            ChannelsFromVertices(1);
            pRenderer->SetTexgenState(pTexture, Fill.TextureMatrix, coordinates++, 0);
            // Without a transform one stage can multiply texture alpha by the factor alpha. With
            // one, the weight input is taken by the multiplier, so the factor needs a stage of its
            // own.
            if (identity)
                Stage(stages++, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0,
                      {{GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, TextureColor(pTexture)},
                       {GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO}});
            else
            {
                CxformStage(stages++, BitmapColorTransform, TextureColor(pTexture), GX_CA_TEXA, GX_TEXCOORD0,
                            GX_TEXMAP0, GX_COLOR0A0);
                FactorStage(stages++, GX_COLOR0A0);
            }
            break;
        }
        case GFill_1TextureColor:
        {
            PlatformGFXTexture* pTexture = DrawableTexture(Fill);
            if (!pTexture || !ApplyWrap(Fill, pTexture))
                return false;
            ChannelsFromVertices(2);
            pRenderer->SetTexgenState(pTexture, Fill.TextureMatrix, coordinates++, 0);
            Stage(stages++, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0,
                  {{GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC}, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA}});
            // The second colour through swap table 1: its blue weighs the alpha.
            Stage(stages++, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR1A1,
                  {{GX_CC_CPREV, TextureColor(pTexture), GX_CC_RASC, GX_CC_ZERO},
                   {GX_CA_APREV, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO}},
                  GX_TEV_SWAP1);
            if (!identity)
                CxformStage(stages++, BitmapColorTransform, GX_CC_CPREV, GX_CA_APREV, GX_TEXCOORD_NULL, GX_TEXMAP_NULL,
                            GX_COLOR_NULL);
            // Uses the same second colour through the default swap, so this time its real alpha
            // scales the result, after the transform.
            FactorStage(stages++, GX_COLOR1A1);
            break;
        }
        case GFill_2Texture:
        case GFill_2TextureColor:
        case GFill_3Texture:
        {
            PlatformGFXTexture* pTexture0 = DrawableTexture(Fill);
            // The second texture is looked up only if the first is good, so testing pTexture1
            // covers both and a failure asserts once.
            PlatformGFXTexture* pTexture1 = pTexture0 ? DrawableTexture(Fill2) : nullptr;
            if (!pTexture1 || !ApplyWrap(Fill, pTexture0) || !ApplyWrap(Fill2, pTexture1))
                return false;
            ChannelsFromVertices(2);
            pRenderer->SetTexgenState(pTexture0, Fill.TextureMatrix, coordinates++, 0);
            pRenderer->SetTexgenState(pTexture1, Fill2.TextureMatrix, coordinates++, 1);
            Stage(stages++, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0,
                  {{GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, TextureColor(pTexture0)},
                   {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA}});
            // Here the weight runs from the second texture at 0 to the first at 255, so a full
            // weight shows `Fill`, as in the case above.
            Stage(stages++, GX_TEXCOORD1, GX_TEXMAP1, GX_COLOR1A1,
                  {{TextureColor(pTexture1), GX_CC_CPREV, GX_CC_RASC, GX_CC_ZERO},
                   {GX_CA_TEXA, GX_CA_APREV, GX_CA_RASA, GX_CA_ZERO}},
                  GX_TEV_SWAP1);
            if (!identity)
                CxformStage(stages++, BitmapColorTransform, GX_CC_CPREV, GX_CA_APREV, GX_TEXCOORD_NULL, GX_TEXMAP_NULL,
                            GX_COLOR_NULL);
            break;
        }
        default:
            VQASSERT(false, "Gouraud fill %d not supported", static_cast<int>(GouraudType));
            return false;
        }
        break;
    default:
        // A disabled style draws nothing.
        return false;
    }

    if (pRenderer->StencilCounter > 0)
    {
        // Only pixels whose copied mask alpha is the current level keep their alpha.
        const int coordinate = coordinates++;
        const int map = coordinate;
        // Takes the vertex position through the draw's matrix and the viewport matrix to a place
        // in the mask texture. The result goes to GX_TEXMTX7, clear of the matrices the fill
        // textures use.
        GMatrix2D toMask = pRenderer->ViewportMatrix2;
        toMask.Prepend(matrix);
        Mtx mask = {{toMask.M_[0][0], toMask.M_[0][1], 0.0f, toMask.M_[0][2]},
                    {toMask.M_[1][0], toMask.M_[1][1], 0.0f, toMask.M_[1][2]},
                    {0.0f, 0.0f, 1.0f, 0.0f}};
        GXLoadTexMtxImm(mask, GX_TEXMTX7, GX_MTX2x4);
        GXSetTexCoordGen(static_cast<GXTexCoordID>(GX_TEXCOORD0 + coordinate), GX_TG_MTX2x4, GX_TG_POS, GX_TEXMTX7);
        GXLoadTexObj(&pRenderer->AlphaTexture, static_cast<GXTexMapID>(GX_TEXMAP0 + map));
        // At level 3 the reference alpha is 12. The test is for equality, so pixels at a lower or
        // a higher level both end with alpha 0.
        GXSetTevColor(GX_TEVREG2, GXColor{207, 0, 0, static_cast<u8>(4 * pRenderer->StencilCounter)});
        Stage(stages++, GX_TEXCOORD0 + coordinate, GX_TEXMAP0 + map, GX_COLOR_NULL,
              {{GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV}, {GX_CA_TEXA, GX_CA_A2, GX_CA_APREV, GX_CA_ZERO}},
              GX_TEV_SWAP0, GX_TEV_COMP_A8_EQ);
        // Drops the pixels whose alpha the mask stage made 0. The depth compare is moved behind
        // texturing so that dropped pixels do not write depth.
        GXSetAlphaCompare(GX_GREATER, 0, GX_AOP_AND, GX_ALWAYS, 0);
        GXSetZCompLoc(FALSE);
    }
    // Multiplies colour by alpha and passes the alpha on. It has to be last, so that it sees the
    // alpha after the factor and the mask.
    if (pRenderer->BlendMode == Blend_Multiply || pRenderer->BlendMode == Blend_Subtract || pRenderer->RenderMode)
        Stage(stages++, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL,
              {{GX_CC_ZERO, GX_CC_CPREV, GX_CC_APREV, GX_CC_ZERO}, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV}});
    // The counters must match the stages and coordinates set above. The longest chain is a
    // GFill_1TextureColor fill with transform, mask and final multiply, at 6 stages; two textures
    // and the mask need 3 coordinates.
    GXSetNumTevStages(static_cast<u8>(stages));
    GXSetNumTexGens(static_cast<u8>(coordinates));
    return true;
}
