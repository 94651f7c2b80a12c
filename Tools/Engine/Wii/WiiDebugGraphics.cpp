/*
 * Draws queued debug lines and images through the function pointers in g_DebugDisplayHooks. Init
 * fetches the material and allocates two vertex arrays; PerformRenderEvent copies the lines into
 * them, draws them, then draws the images, and Uninit gives it all back. A hook that is not set is
 * skipped, and the queues are emptied all the same.
 */
#include "Tools/Engine/Wii/WiiDebugGraphics.h"

#include "Tools/Engine/Foundation/DebugDisplayHooks.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMemory.h"

DebugGraphics* DebugGraphics::Instance()
{
    static DebugGraphics* s_pInstance = nullptr;
    if (!s_pInstance)
    {
        VQSetMemoryInfo(__FILE__, __LINE__);
        s_pInstance = new WiiDebugGraphics();
    }
    return s_pInstance;
}

WiiDebugGraphics::WiiDebugGraphics() : m_pMaterial(nullptr), m_pPositions(nullptr), m_pColors(nullptr) {}

void WiiDebugGraphics::Init()
{
    DebugGraphics::Init();
    AllocationScope scope("Debug", "WiiDebugGraphics");
    if (g_DebugDisplayHooks.m_pGetResourceHandle)
        m_pMaterial = g_DebugDisplayHooks.m_pGetResourceHandle("DebugGraphics.material");
    m_pPositions = static_cast<Vector*>(VQmalloc(POSITION_ARRAY_SIZE, __FILE__, __LINE__));
    m_pColors = static_cast<unsigned char*>(VQmalloc(COLOR_ARRAY_SIZE, __FILE__, __LINE__));
}

void WiiDebugGraphics::Uninit()
{
    if (m_pMaterial && g_DebugDisplayHooks.m_pReleaseResourceHandle)
        g_DebugDisplayHooks.m_pReleaseResourceHandle(m_pMaterial);
    m_pMaterial = nullptr;
    VQfree(m_pPositions);
    VQfree(m_pColors);
    m_pPositions = nullptr;
    m_pColors = nullptr;
    DebugGraphics::Uninit();
}

void WiiDebugGraphics::PerformRenderEvent()
{
    // m_CurrentGraphics is the index being filled, 0 or 1; XOR with 1 picks the other buffer, so
    // while 0 is filled, 1 is drawn.
    Graphics& graphics = m_Graphics[m_CurrentGraphics ^ 1];
    int count = graphics.m_CurrentVertexIndex;
    // Without the arrays, as before Init or after Uninit, the lines are dropped: the count still
    // goes back to 0 below.
    if (count > 0 && m_pPositions && m_pColors)
    {
        for (int i = 0; i < count; ++i)
        {
            const DebugGraphicsVertex& vertex = graphics.m_pVertices[i];
            m_pPositions[i] = vertex.position;
            // A colour takes four bytes, so vertex 3 starts at byte 12.
            unsigned char* pColor = &m_pColors[4 * i];
            pColor[0] = Color::GetRed(vertex.color);
            pColor[1] = Color::GetGreen(vertex.color);
            pColor[2] = Color::GetBlue(vertex.color);
            pColor[3] = Color::GetAlpha(vertex.color);
        }
        // The host has no processor cache to flush before the graphics processor reads the arrays.
        if (g_DebugDisplayHooks.m_pDrawLineList)
            g_DebugDisplayHooks.m_pDrawLineList(m_pMaterial, m_pPositions, m_pColors, count);
    }
    // Reset outside the test above, or lines that could not be drawn would pile up in the buffer.
    graphics.m_CurrentVertexIndex = 0;

    for (int i = 0; i < graphics.m_CurrentImageIndex; ++i)
    {
        const DebugGraphicsImage& image = graphics.m_pImages[i];
        if (g_DebugDisplayHooks.m_pRenderQuad)
            g_DebugDisplayHooks.m_pRenderQuad(image.x, image.y, image.width, image.height, 0xFFFFFFFF,
                                              image.pAssetHandle);
    }
    graphics.m_CurrentImageIndex = 0;
}
