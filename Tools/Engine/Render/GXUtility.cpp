/*
 * Converts frame lights into GX light objects, draws a screen rectangle and debug lines straight
 * through GX, and turns frame buffer or texture contents into bitmaps for the PC tools. The light
 * initialisers share one pattern: flip the view to GX's convention, bring the light into that
 * space, then encode its falloff in the six attenuation coefficients. The draw helpers set
 * fixed-function state by hand and take their vertex formats from WiiVertexManager. Both
 * screenshot paths end in SendBitmapToComputer, but a frame buffer copy must first be waited for
 * and untiled, while a texture is read texel by texel.
 */
#include "Tools/Engine/Render/GXUtility.h"

#include "Platform/Console/OSFastCast.h"
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/EngineStandIns.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/Render/FrameLight.h"
#include "Tools/Engine/Render/GpuValidate.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/WiiCamera.h"
#include "Tools/Engine/Render/WiiVertexManager.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"

#include <cmath>

namespace
{
// Null before a render system exists, so callers need a fallback: FrameSize uses default
// dimensions, RenderLines draws nothing and TakeScreenShot waits with GXDrawDone.
Renderer* ActiveRendererOrNull()
{
    RenderSystem* pSystem = RenderSystem::Instance();
    return pSystem ? pSystem->GetRenderer() : nullptr;
}

// Width and height fall back separately, so neither result is ever zero; RenderQuad divides by
// both.
void FrameSize(u32* pWidth, u32* pHeight)
{
    Renderer* pRenderer = ActiveRendererOrNull();
    const GXRenderModeObj* pMode = pRenderer ? &pRenderer->GetRenderMode() : nullptr;
    *pWidth = pMode && pMode->fbWidth ? pMode->fbWidth : 640;
    *pHeight = pMode && pMode->efbHeight ? pMode->efbHeight : 456;
}

// Works on a copy because NegateZ changes the matrix in place. GX looks down negative z, and
// lights must be in the same space as the vertices they light.
Matrix ViewSpace(const Matrix& view)
{
    Matrix v = view;
    v.NegateZ();
    return v;
}

// GX divides a0 + a1*c + a2*c*c by k0 + k1*c + k2*c*c, where c is the cosine between the normal
// and the half-angle. These values give c*c / (s/2 + (1 - s/2)*c*c), which is 1 at c = 1 for any
// shininess s. With s = 16 the divisor terms are 8 and -7, so c*c = 0.5 gives 0.5 / 4.5, about
// 0.11: a higher s makes a tighter highlight.
void InitSpecularAttenuation(GXLightObj* pLight, float shininess)
{
    GXInitLightAttn(pLight, 0.0f, 0.0f, 1.0f, shininess * 0.5f, 0.0f, 1.0f - shininess * 0.5f);
}

/// The point light's distance factor for an object, and the direction from the light to it.
float PointLightFactor(const FrameLight* pFrameLight, const Vector& objectCenter, float objectRadius,
                       const Matrix& v, Vector* pPosition, Vector* pDirection)
{
    Vector center;
    Math::Transform(&center, objectCenter, v);
    Math::Transform(pPosition, pFrameLight->position, v);
    Vector d;
    Math::Subtract(&d, center, *pPosition);
    // A light exactly at the object's centre has length 0; the direction then becomes the zero
    // vector instead of a division by zero.
    float length = Math::Magnitude(d);
    // Measured to the near side of the object's sphere. It goes negative when the light is inside
    // the sphere, and the clamp below turns that into full strength.
    float distance = length - objectRadius;
    *pDirection = length > 0.0f ? Vector(d.GetX() / length, d.GetY() / length, d.GetZ() / length) : Math::ZeroVector;
    // A light of no reach lights nothing (the ratio would be 0 / 0).
    if (pFrameLight->radius == 0.0f)
        return 0.0f;
    // For a length of 12, an object radius of 2 and a reach of 20, the distance is 10 and the
    // factor 1 - 0.5 = 0.5. From a distance of 20 on it is 0.
    return 1.0f - Math::Clamp(distance / pFrameLight->radius, 0.0f, 1.0f);
}

// Rotates rather than transforms, so the view's translation does not get into the direction.
void LightDirection(const FrameLight* pFrameLight, const Matrix& v, Vector* pOut)
{
    Vector direction;
    pFrameLight->camera.GetDirection(&direction);
    Math::Rotate(pOut, direction, v);
}

// Vertex lists of the quad (2-D position and texture coordinate) and the lines (position and
// colour), all direct; they go through the vertex manager so its format cache stays true.
const GXVtxAttrFmtList kQuadFormat[] = {
    {GX_VA_POS, GX_POS_XY, GX_F32, 0}, {GX_VA_TEX0, GX_TEX_ST, GX_F32, 0}, {GX_VA_NULL, GX_POS_XY, GX_F32, 0}};
// Direct attributes are read from the FIFO in this order, so each vertex in RenderQuad must send
// its position first and then its texture coordinate.
const GXVtxDescList kQuadDesc[] = {{GX_VA_POS, GX_DIRECT}, {GX_VA_TEX0, GX_DIRECT}, {GX_VA_NULL, GX_NONE}};
const GXVtxAttrFmtList kLineFormat[] = {
    {GX_VA_POS, GX_POS_XYZ, GX_F32, 0}, {GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0}, {GX_VA_NULL, GX_POS_XY, GX_F32, 0}};
const GXVtxDescList kLineDesc[] = {{GX_VA_POS, GX_DIRECT}, {GX_VA_CLR0, GX_DIRECT}, {GX_VA_NULL, GX_NONE}};

// Shifts make the byte order independent of the host: 0x1234 is stored as 34 12.
void PutLittle16(unsigned char* p, u16 value)
{
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}

// Lowest byte first, so 54 is stored as 36 00 00 00. Signed values arrive cast to u32 and keep
// their two's complement bits.
void PutLittle32(unsigned char* p, u32 value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Writes only the given columns and rows, so a tile that hangs over the right or bottom edge of
// the image does not spill into the next row or past the buffer.
void UnbuildTileClipped(unsigned char* pDestination, const unsigned char* pTile, int rowWidth, int columns, int rows)
{
    for (int y = 0; y < rows; ++y)
    {
        for (int x = 0; x < columns; ++x)
        {
            // The tile is always four texels wide in memory, even when fewer columns are wanted,
            // so the index uses 4 and not `columns`.
            int texel = y * 4 + x;
            const unsigned char* pAR = pTile + texel * 2;
            // The second half of the 64-byte tile. For x = 1, y = 1 the texel is 5: alpha and red
            // are at bytes 10 and 11, green and blue at 42 and 43.
            const unsigned char* pGB = pTile + 32 + texel * 2;
            unsigned char* pOut = pDestination + (static_cast<size_t>(y) * rowWidth + x) * 4;
            pOut[0] = pGB[1];
            pOut[1] = pGB[0];
            pOut[2] = pAR[1];
            pOut[3] = pAR[0];
        }
    }
}
} // namespace

// The light initialisers pass colorAndIntensity here, so the intensity in w ends up in the
// colour's alpha and does not scale red, green or blue.
void GXUtility::GXColorFromVector(GXColor* pOut, const Vector& in)
{
    pOut->r = OSf32tou8(in.GetX() * 255.0f);
    pOut->g = OSf32tou8(in.GetY() * 255.0f);
    pOut->b = OSf32tou8(in.GetZ() * 255.0f);
    pOut->a = OSf32tou8(in.GetW() * 255.0f);
}

// The distance falloff is worked out once on the CPU for the whole object, so the light object has
// to be refilled for each object it lights.
void GXUtility::InitPointLight(GXLightObj* pLight, const FrameLight* pFrameLight, const Vector& objectCenter,
                               float objectRadius, const Matrix& view)
{
    Matrix v = ViewSpace(view);
    Vector position, direction;
    float a = PointLightFactor(pFrameLight, objectCenter, objectRadius, v, &position, &direction);
    GXColor color;
    GXColorFromVector(&color, pFrameLight->colorAndIntensity);
    GXInitLightPos(pLight, position.GetX(), position.GetY(), position.GetZ());
    GXInitLightColor(pLight, color);
    GXInitLightDir(pLight, direction.GetX(), direction.GetY(), direction.GetZ());
    // With k0 = 1 and the other terms 0, the attenuation is the constant `a` at every vertex,
    // whatever its angle or distance.
    GXInitLightAttn(pLight, a, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
}

// The shininess curve occupies all the attenuation coefficients, so the distance factor has to be
// multiplied into the colour instead.
void GXUtility::InitPointLightSpecular(GXLightObj* pLight, const FrameLight* pFrameLight, const Vector& objectCenter,
                                       float objectRadius, const Matrix& view, float shininess)
{
    Matrix v = ViewSpace(view);
    Vector position, direction;
    float a = PointLightFactor(pFrameLight, objectCenter, objectRadius, v, &position, &direction);
    Vector scaled;
    Math::Scale(&scaled, pFrameLight->colorAndIntensity, a);
    GXColor color;
    GXColorFromVector(&color, scaled);
    GXInitLightColor(pLight, color);
    InitSpecularAttenuation(pLight, shininess);
    // Sets the light's position as well as its half-angle direction, which is why there is no
    // GXInitLightPos here.
    GXInitSpecularDir(pLight, direction.GetX(), direction.GetY(), direction.GetZ());
}

void GXUtility::InitDirectionalLight(GXLightObj* pLight, const FrameLight* pFrameLight, const Matrix& view)
{
    Matrix v = ViewSpace(view);
    Vector direction;
    LightDirection(pFrameLight, v, &direction);
    // A point far behind the light stands in for a light at infinity.
    const float kFar = -1048576.0f;
    // The factor is negative because the light sits opposite to the way it shines: direction (0,
    // 0, -1) puts it at z = +1048576. At that range the direction to the light hardly changes
    // across a scene.
    GXInitLightPos(pLight, direction.GetX() * kFar, direction.GetY() * kFar, direction.GetZ() * kFar);
    GXInitLightDir(pLight, direction.GetX(), direction.GetY(), direction.GetZ());
    GXColor color;
    GXColorFromVector(&color, pFrameLight->colorAndIntensity);
    GXInitLightColor(pLight, color);
    // Both the angle and the distance polynomial reduce to 1, so the light never weakens.
    GXInitLightAttn(pLight, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
}

void GXUtility::InitDirectionalLightSpecular(GXLightObj* pLight, const FrameLight* pFrameLight, const Matrix& view,
                                             float shininess)
{
    Matrix v = ViewSpace(view);
    Vector direction;
    LightDirection(pFrameLight, v, &direction);
    GXColor color;
    GXColorFromVector(&color, pFrameLight->colorAndIntensity);
    GXInitLightColor(pLight, color);
    InitSpecularAttenuation(pLight, shininess);
    GXInitSpecularDir(pLight, direction.GetX(), direction.GetY(), direction.GetZ());
}

// The hardware computes this falloff per vertex, so unlike the point light it needs neither the
// object's centre nor its radius.
void GXUtility::InitSpotLight(GXLightObj* pLight, const FrameLight* pFrameLight, const Matrix& view)
{
    Matrix v = ViewSpace(view);
    Vector position, worldPosition, direction;
    pFrameLight->camera.GetPosition(&worldPosition);
    Math::Transform(&position, worldPosition, v);
    LightDirection(pFrameLight, v, &direction);
    GXInitLightPos(pLight, position.GetX(), position.GetY(), position.GetZ());
    GXInitLightDir(pLight, direction.GetX(), direction.GetY(), direction.GetZ());

    float f = pFrameLight->falloffCosine;
    float h = pFrameLight->hotspotCosine;
    // A hard-edged cone (equal angles) would divide by zero: hold the pair a little apart.
    float cone = h - f;
    if (cone == 0.0f)
        cone = 0.0001f;
    float n = pFrameLight->nearClip;
    float r = pFrameLight->farClip;
    // Left at zero, these keep the distance divisor at 1, which means no falloff with distance.
    float k1 = 0.0f, k2 = 0.0f;
    // A far clip of 0 has no distance to fall off over.
    if (r != 0.0f)
    {
        // The fourth power of the clip range's share of the far distance. At distance r the
        // divisor is 1 + 4q + q: with n = 0, q is 1 and the light keeps 1/6 of its strength there;
        // with n = r / 2, q is 0.0625 and it keeps about 0.76.
        float q = 1.0f - n / r;
        q = q * q * q * q;
        k1 = 4.0f * q / r;
        k2 = q / (r * r);
    }
    // The angle term is (cosine - f) / (h - f). With f = 0.5 and h = 0.75 the coefficients are -2
    // and 4, so a cosine of 0.5 gives 0, 0.625 gives 0.5 and 0.75 gives 1.
    GXInitLightAttn(pLight, -f / cone, 1.0f / cone, 0.0f, 1.0f, k1, k2);
    GXColor color;
    GXColorFromVector(&color, pFrameLight->colorAndIntensity);
    GXInitLightColor(pLight, color);
}

// The highlight is treated as directional: the shininess curve fills the attenuation coefficients,
// so neither the cone nor the clip planes limit it.
void GXUtility::InitSpotLightSpecular(GXLightObj* pLight, const FrameLight* pFrameLight, const Matrix& view,
                                      float shininess)
{
    Matrix v = ViewSpace(view);
    Vector direction;
    LightDirection(pFrameLight, v, &direction);
    GXColor color;
    GXColorFromVector(&color, pFrameLight->colorAndIntensity);
    GXInitLightColor(pLight, color);
    InitSpecularAttenuation(pLight, shininess);
    GXInitSpecularDir(pLight, direction.GetX(), direction.GetY(), direction.GetZ());
}

void GXUtility::RenderQuad(int x, int y, int width, int height, const GXColor& color, int zMode,
                           ResourceHandle* pTexture, int blend, int depthWrite, int alphaOnly)
{
    Matrix4x4 projection;
    Math::GPUOrtho(&projection, -1.0f, 1.0f, 1.0f, -1.0f, 0.0f, 1.0f);
    GXSetProjection(projection.matrix, GX_ORTHOGRAPHIC);
    GXLoadPosMtxImm(Math::IdentityMatrix.matrix, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);

    GXSetNumTexGens(1);
    GXSetNumTevStages(1);
    GXSetCullMode(GX_CULL_NONE);
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetZCompLoc(FALSE);
    // Off by default; the `alphaOnly` branch turns it back on and so must come after this.
    GXSetAlphaUpdate(FALSE);
    GXSetClipMode(GX_CLIP_ENABLE);
    // Swap table 0 stays as the caller left it: the outline pass's debug view draws the ids through
    // (alpha, alpha, alpha, alpha) and puts the table back afterwards, as every pass that changes it does.
    GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP0);
    // Supplies the colour, and when blending the alpha, of an untextured quad. A textured quad is
    // not tinted by it; there `color` matters only for its alpha under `alphaOnly`.
    GXSetTevKColor(GX_KCOLOR0, color);
    GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_K0);

    // A null handle, a handle without a resource and a resource of another type all take the plain
    // colour path.
    TextureAsset* pAsset = pTexture && pTexture->m_pResource ? dynamic_cast<TextureAsset*>(pTexture->m_pResource) : nullptr;
    if (pAsset)
    {
        GXSetNumChans(0);
        // A copy of the texture object: the quad's filtering must not change the asset's own.
        GXTexObj texture = *pAsset->GetTexture();
        if (pAsset->HasTlut())
        {
            GXLoadTlut(pAsset->GetTlut(), GX_TLUT0);
            // Must name the slot the palette was just loaded into. Palette textures are then
            // sampled with nearest filtering, and the object is loaded only after these changes
            // because GXLoadTexObj sends its current contents.
            GXInitTexObjTlut(&texture, GX_TLUT0);
            GXInitTexObjFilter(&texture, GX_NEAR_MIP_NEAR, GX_NEAR);
        }
        GXLoadTexObj(&texture, GX_TEXMAP0);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
        // The stage computes d plus a blend of a and b by c. With the first three inputs zero, the
        // last one passes through unchanged.
        GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
    }
    else
    {
        GXSetNumChans(1);
        GXSetChanCtrl(GX_COLOR0A0, FALSE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
        GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST);
    }
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, FALSE, GX_PTIDENTITY);

    if (blend)
    {
        GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
        // Without a texture there is no texture alpha: the colour's own alpha blends instead.
        if (pAsset)
            GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
        else
        {
            GXSetTevKAlphaSel(GX_TEVSTAGE0, GX_TEV_KASEL_K0_A);
            GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
        }
    }
    else
    {
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
        // The constant 8/8 is an alpha of 1, so an opaque quad ignores the alpha of both its
        // texture and its colour.
        GXSetTevKAlphaSel(GX_TEVSTAGE0, GX_TEV_KASEL_8_8);
        GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
    }
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);

    if (depthWrite)
    {
        // `depthWrite` takes precedence over `zMode`. The test stays enabled with GX_ALWAYS
        // because GX does not update depth while the compare is disabled.
        GXSetZMode(TRUE, GX_ALWAYS, TRUE);
        GXSetZScaleOffset(1.0f, 1.0f);
    }
    else if (zMode == 1)
    {
        GXSetZMode(TRUE, GX_LEQUAL, FALSE);
        GXSetZScaleOffset(1.0f, 1.0f);
    }
    else
    {
        GXSetZMode(FALSE, GX_ALWAYS, FALSE);
        GXSetZScaleOffset(1.0f, 0.0f);
    }

    if (alphaOnly)
    {
        GXSetColorUpdate(FALSE);
        GXSetAlphaUpdate(TRUE);
        // Replaces the alpha written to the frame buffer with this constant, whatever the TEV
        // stage produced.
        GXSetDstAlpha(TRUE, color.a);
    }
    else
        GXSetColorUpdate(TRUE);

    WiiVertexManager* pVertexManager = WiiVertexManager::Instance();
    // The byte size leaves out the GX_VA_NULL terminator. The returned format slot is the one
    // GXBegin must be given.
    GXVtxFmt format = pVertexManager->SetVertexFormat(kQuadFormat, sizeof(kQuadFormat) - sizeof(kQuadFormat[0]), nullptr);
    pVertexManager->SetVertexDesc(kQuadDesc, sizeof(kQuadDesc) - sizeof(kQuadDesc[0]));

    u32 frameWidth = 0, frameHeight = 0;
    FrameSize(&frameWidth, &frameHeight);
    float w = static_cast<float>(frameWidth);
    float h = static_cast<float>(frameHeight);
    // Maps pixels to -1..1: in a 640-wide frame, x = 160 with width 320 gives -0.5 and 0.5.
    float x0 = 2.0f * x / w - 1.0f;
    float x1 = 2.0f * (x + width) / w - 1.0f;
    // Negated because pixel rows count downwards while clip space y points up: in a 456-high
    // frame, y = 114 gives 0.5.
    float y0 = -(2.0f * y / h - 1.0f);
    float y1 = -(2.0f * (y + height) / h - 1.0f);
    {
        GpuValidateScope validate("RenderQuad");
        // Exactly four vertices must follow, each with every attribute in the descriptor, or the
        // graphics processor misreads the command stream.
        GXBegin(GX_QUADS, format, 4);
        GXPosition2f32(x0, y0);
        GXTexCoord2f32(0.0f, 0.0f);
        GXPosition2f32(x1, y0);
        GXTexCoord2f32(1.0f, 0.0f);
        GXPosition2f32(x1, y1);
        GXTexCoord2f32(1.0f, 1.0f);
        GXPosition2f32(x0, y1);
        GXTexCoord2f32(0.0f, 1.0f);
        GXEnd();
    }
    // The GX calls above bypass the material's own state setup, so this has to come after them.
    pVertexManager->InvalidateMaterial();
}

void GXUtility::RenderLines(ContainerList<Renderer::Line>* pLines)
{
    Renderer* pRenderer = ActiveRendererOrNull();
    // These early returns skip the Clear at the end: without a renderer or a frame camera the
    // lines stay queued.
    if (!pLines || pLines->GetSize() == 0 || !pRenderer || !pRenderer->GetFrameCamera())
        return;
    const Camera& camera = *pRenderer->GetFrameCamera();
    Matrix view;
    camera.GetViewMatrix(&view);
    Matrix positionView;
    // The line points are already in world space, so the model matrix is the identity and only the
    // view applies.
    Math::Multiply(&positionView, Math::IdentityMatrix, view);
    positionView.NegateZ();
    GXLoadPosMtxImm(positionView.matrix, GX_PNMTX0);
    GXLoadNrmMtxImm(positionView.matrix, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    Matrix4x4 projection;
    WiiCamera::GetWiiGPUProjectionMatrix(camera, &projection);
    // The projection type must agree with the matrix, because GX loads different elements for
    // perspective and orthographic projections.
    GXSetProjection(projection.matrix, camera.IsOrthographic() ? GX_ORTHOGRAPHIC : GX_PERSPECTIVE);

    WiiVertexManager* pVertexManager = WiiVertexManager::Instance();
    GXVtxFmt format = pVertexManager->SetVertexFormat(kLineFormat, sizeof(kLineFormat) - sizeof(kLineFormat[0]), nullptr);
    pVertexManager->SetVertexDesc(kLineDesc, sizeof(kLineDesc) - sizeof(kLineDesc[0]));

    GXSetNumTexGens(0);
    GXSetNumTevStages(1);
    GXSetNumChans(1);
    // Lighting is off and the material colour comes from the vertex, so the rasterised colour read
    // by the TEV stage is the line's own, interpolated between its ends.
    GXSetChanCtrl(GX_COLOR0A0, FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetCullMode(GX_CULL_NONE);
    GXSetZMode(TRUE, GX_LEQUAL, TRUE);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetZCompLoc(FALSE);
    GXSetAlphaUpdate(FALSE);
    GXSetColorUpdate(TRUE);
    GXSetClipMode(GX_CLIP_ENABLE);
    GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP0);
    // Unlike RenderQuad, this puts swap table 0 back to straight red, green, blue, alpha, so a
    // table changed by an earlier pass cannot recolour the lines.
    GXSetTevSwapModeTable(GX_TEV_SWAP0, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);

    {
        GpuValidateScope validate("RenderLines");
        for (int i = 0; i < pLines->GetSize(); ++i)
        {
            const Renderer::Line& line = (*pLines)[i];
            const Vector* const points[2] = {&line.startPos, &line.endPos};
            const Vector* const colors[2] = {&line.startColor, &line.endColor};
            // One primitive per line keeps the vertex count at 2, so the 16-bit count of GXBegin
            // does not limit the list's length.
            GXBegin(GX_LINES, format, 2);
            for (int k = 0; k < 2; ++k)
            {
                GXColor color;
                GXColorFromVector(&color, *colors[k]);
                GXPosition3f32(points[k]->GetX(), points[k]->GetY(), points[k]->GetZ());
                GXColor4u8(color.r, color.g, color.b, color.a);
            }
            GXEnd();
        }
    }
    // Direct vertices were copied into the FIFO, so the list can be emptied before the graphics
    // processor has drawn them.
    pLines->Clear();
}

void GXUtility::TakeScreenShot()
{
    u32 width = 0, height = 0;
    FrameSize(&width, &height);
    // Four bytes per pixel for both the tiled and the linear image: 640 x 456 needs 1,167,360
    // bytes each.
    u32 size = width * height * 4;
    AllocationScope scope("Debug", "GXUtility::TakeScreenShot");
    VQSetMemoryInfo(__FILE__, __LINE__);
    unsigned char* pTiled = static_cast<unsigned char*>(VQmalloc(size, __FILE__, __LINE__));
    VQSetMemoryInfo(__FILE__, __LINE__);
    unsigned char* pLinear = static_cast<unsigned char*>(VQmalloc(size, __FILE__, __LINE__));
    if (pTiled && pLinear)
    {
        // Turns off antialiasing and the vertical filter so that the copy holds the pixels as
        // rendered, without blending between rows.
        GXSetCopyFilter(FALSE, GXNtsc480ProgSoft.sample_pattern, FALSE, GXNtsc480ProgSoft.vfilter);
        GXSetTexCopySrc(0, 0, static_cast<u16>(width), static_cast<u16>(height));
        GXSetTexCopyDst(static_cast<u16>(width), static_cast<u16>(height), GX_TF_RGBA8, FALSE);
        // FALSE keeps the frame buffer from being cleared by the copy. The call only queues the
        // copy, so the CPU must wait below before it reads pTiled.
        GXCopyTex(pTiled, FALSE);
        if (Renderer* pRenderer = ActiveRendererOrNull())
        {
            pRenderer->WaitForGX();
            pRenderer->PixModeSync();
        }
        else
            GXDrawDone();
        UnbuildRgba32(pLinear, pTiled, static_cast<int>(width), static_cast<int>(height));
        SendBitmapToComputer(pLinear, static_cast<int>(width), static_cast<int>(height));
    }
    VQfree(pLinear);
    VQfree(pTiled);
}

void GXUtility::TakeScreenShotFromTextureAsset(TextureAsset* pTexture)
{
    if (!pTexture)
        return;
    int width = pTexture->GetWidth();
    int height = pTexture->GetHeight();
    AllocationScope scope("Debug", "GXUtility::TakeScreenShotFromTextureAsset");
    VQSetMemoryInfo(__FILE__, __LINE__);
    unsigned char* pPixels = static_cast<unsigned char*>(VQmalloc(static_cast<u32>(width * height * 4), __FILE__, __LINE__));
    if (!pPixels)
        return;
    unsigned char* pOut = pPixels;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x, pOut += 4)
        {
            float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
            // Reading through the asset yields float channels, so this loop does not depend on how
            // the texels are stored.
            pTexture->Read(x, y, &r, &g, &b, &a);
            // Blue goes first, as the bitmap's 32-bit pixels expect.
            pOut[0] = OSf32tou8(b * 255.0f);
            pOut[1] = OSf32tou8(g * 255.0f);
            pOut[2] = OSf32tou8(r * 255.0f);
            pOut[3] = OSf32tou8(a * 255.0f);
        }
    }
    SendBitmapToComputer(pPixels, width, height);
    VQfree(pPixels);
}

void GXUtility::WriteBitmapHeaders(unsigned char* pOut, int width, int height)
{
    u32 imageSize = static_cast<u32>(width) * static_cast<u32>(height) * 4u;
    // The bitmap format is little-endian on every host: explicit little-endian stores.
    pOut[0] = 'B';
    pOut[1] = 'M';
    // Whole file size, headers included: 1,167,360 + 54 = 1,167,414 for a 640 x 456 image.
    PutLittle32(pOut + 2, imageSize + BitmapHeadersSize);
    PutLittle16(pOut + 6, 0);
    PutLittle16(pOut + 8, 0);
    PutLittle32(pOut + 10, BitmapHeadersSize);
    PutLittle32(pOut + 14, BitmapInfoHeaderSize);
    PutLittle32(pOut + 18, static_cast<u32>(width));
    // A negative height marks rows as running top to bottom, so the pixels need no flipping: -456
    // is stored as 38 FE FF FF.
    PutLittle32(pOut + 22, static_cast<u32>(-height));
    PutLittle16(pOut + 26, 1);
    // At 32 bits per pixel every row is a multiple of four bytes, so the format's row padding
    // never applies.
    PutLittle16(pOut + 28, 32);
    PutLittle32(pOut + 30, 0);
    PutLittle32(pOut + 34, imageSize);
    // Clears the remaining resolution and palette fields, bytes 38 to 53. SendBitmapToComputer
    // passes an uninitialised stack array, so they must be written.
    for (int i = 38; i < BitmapHeadersSize; ++i)
        pOut[i] = 0;
}

void GXUtility::SendBitmapToComputer(const unsigned char* pPixels, int width, int height)
{
    u32 imageSize = static_cast<u32>(width) * static_cast<u32>(height) * 4u;
    u32 fileSize = imageSize + BitmapHeadersSize;
    unsigned char headers[BitmapHeadersSize];
    WriteBitmapHeaders(headers, width, height);
    AllocationScope scope("Debug", "GXUtility::SendBitmapToComputer");
    // The extra 4 bytes hold the size that precedes the file.
    NetworkMessage message(fileSize + 4);
    message.Add(static_cast<int>(fileSize));
    message.Add(headers, BitmapHeadersSize);
    message.Add(pPixels, static_cast<int>(imageSize));
    RealtimePreviewSystem::Instance()->SendScreenShot(&message);
}

// Always writes all sixteen pixels, so the destination needs four rows with four pixels available
// in each; partial tiles at an edge go through UnbuildRgba32.
void GXUtility::UnbuildTile(unsigned char* pDestination, const unsigned char* pTile, int rowWidth)
{
    UnbuildTileClipped(pDestination, pTile, rowWidth, 4, 4);
}

void GXUtility::UnbuildRgba32(unsigned char* pDestination, const unsigned char* pSource, int width, int height)
{
    // Rounds up so that partial tiles count: a width of 642 gives 161 tiles, the last with 2
    // columns in use. The source still advances a full 64 bytes for it.
    int tilesAcross = (width + 3) / 4;
    int tilesDown = (height + 3) / 4;
    const unsigned char* pTile = pSource;
    for (int ty = 0; ty < tilesDown; ++ty)
    {
        for (int tx = 0; tx < tilesAcross; ++tx, pTile += 64)
        {
            int columns = width - tx * 4 < 4 ? width - tx * 4 : 4;
            int rows = height - ty * 4 < 4 ? height - ty * 4 : 4;
            // Start of the tile's top left pixel: for tx = 1, ty = 1 and a width of 640 this is
            // (2560 + 4) * 4 = byte 10256.
            unsigned char* pOut = pDestination + (static_cast<size_t>(ty) * 4 * width + tx * 4) * 4;
            UnbuildTileClipped(pOut, pTile, width, columns, rows);
        }
    }
}
