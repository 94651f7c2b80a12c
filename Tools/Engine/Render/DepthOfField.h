#pragma once
// The depth-of-field screen pass: blurs what lies outside a focal range of camera depths, entirely on
// the graphics processor. The fog unit turns the scene's depth into a factor that a logic OR writes
// into the frame buffer's alpha bits; a half-size copy of that alpha (the mask) indexes, through an
// indirect lookup, a 1024 x 4 focal texture of sharpness by depth; and a four-tap blur of the frame is
// blended over it with alpha 1 - sharpness. The pass is off until a description enables it. Main
// thread only, inside frame rendering.
#include "Platform/Console/GX/GX.h"

class RenderTarget;
class ResourceHandle;
class TextureAsset;

class DepthOfField
{
public:
    struct Desc
    {
        /// Blur offsets in texture coordinates.
        float stepX;
        float stepY;
        /// Camera depths: focus begins to come at enterFocalStart (the start of the depth ramp), is full
        /// from enterFocalEnd to exitFocalStart and gone from exitFocalEnd (the end of the ramp).
        float enterFocalStart;
        float enterFocalEnd;
        float exitFocalStart;
        float exitFocalEnd;
        u8 enable;
        /// The focal texture is rebuilt at the next Render.
        bool isDirty;
    };

    enum
    {
        FocalWidth = 1024,
        FocalHeight = 4,
    };

    static DepthOfField* Instance();

    /// The focal texture and its 4096 bytes (current heap), and the depth target "DepthTarget" at
    /// half the frame's size; the pass is off. A second renderer started while the first lives shares
    /// them: only the last Uninit frees them.
    void Init();
    void Uninit();
    bool IsEnabled() const { return m_Desc.enable != 0; }
    /// Takes the description and marks the focal texture for rebuilding.
    void SetDesc(const Desc& desc);
    const Desc& GetDesc() const { return m_Desc; }
    /// Draws the pass from the frame's copies in the renderer's colour and depth targets; leaves the
    /// frame buffer in the 6-bit RGBA format with the renderer's viewport.
    void Render(ResourceHandle* pColorTexture, ResourceHandle* pDepthTexture);
    /// Fills the focal texture from the description: 0 (blurred) outside the ramps, rising as a square
    /// over the entering ramp, 255 (sharp) in focus, falling as a square over the leaving ramp.
    void BuildFocalTexture();

    TextureAsset* GetFocalTexture() const { return m_pFocalTexture; }
    RenderTarget* GetDepthTarget() const { return m_pDepthTarget; }

private:
    DepthOfField();

    void RenderDepthQuad(ResourceHandle* pDepthTexture);
    void RenderDepthOfField(ResourceHandle* pColorTexture);
    void RenderDepthOfFieldMask(ResourceHandle* pColorTexture);
    /// Writes `value` into all four rows of `column`.
    void WriteColumn(int column, u8 value);

    Desc m_Desc;
    int m_InitCount;
    RenderTarget* m_pDepthTarget;
    TextureAsset* m_pFocalTexture;
    void* m_pTextureData;
};
