#pragma once
// Cartoon outlines as a screen pass after the scene. Every renderable writes its object id into the
// frame buffer's alpha while it is drawn; the renderer copies the frame, ids included, into its colour
// target "RGBTarget", and this pass compares each pixel's id with its neighbours' in that copy on the
// texture environment and paints the outline colour where they differ: a hard outline one or two
// pixels thick, or a soft one that covers each pixel by the fraction of its eight neighbours that
// carry another id. The level decides whether outlines are drawn and their colour; the registry
// values under "Cartoon" choose the variant, the hard variant's thickness and a debug view of the
// ids. Main thread only, inside frame rendering.
#include "Tools/Engine/Foundation/VQMath.h"

class ResourceHandle;

class CartoonOutlining
{
public:
    static void Init() {}
    static void Uninit() {}
    static bool IsEnabled() { return m_UseCartoonOutlining != 0; }
    /// Draws the outlines over the frame from the colour target's texture. Leaves a no-fog entry on
    /// the renderer's fog stack until the next frame's set-up, and the frame buffer's alpha holding
    /// the soft variant's coverage instead of the ids.
    static void Render(ResourceHandle* pColorTexture);

    /// Written by the level's settings; they keep the last level's values.
    static int m_UseCartoonOutlining;
    /// Red, green, blue, alpha in 0..1.
    static Vector m_CartoonOutliningColor;
    /// The one object id every 2-D particle system draws with.
    static int m_ParticleOutlineId;

private:
    static void RenderNonAntialiased();
    static void RenderAntialiased();
    static void ClearAlpha();
};
