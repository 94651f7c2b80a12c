#pragma once
// The console back end of the debug graphics: copies the closed buffer's lines into the graphics
// processor's vertex arrays and draws them, then draws the queued images.
#include "Tools/Engine/Foundation/DebugGraphics.h"

class WiiDebugGraphics : public DebugGraphics
{
public:
    enum
    {
        POSITION_ARRAY_SIZE = MAX_VERTICES * 16,
        COLOR_ARRAY_SIZE = MAX_VERTICES * 4,
    };

    WiiDebugGraphics();

    /// Also takes "DebugGraphics.material" and allocates the vertex arrays in the heap "Debug".
    void Init() override;
    void Uninit() override;
    /// Draws the buffer that is not being filled, then sets its counts to 0.
    void PerformRenderEvent() override;

    const Vector* GetPositions() const { return m_pPositions; }
    /// Four bytes per vertex: red, green, blue, alpha.
    const unsigned char* GetColors() const { return m_pColors; }

private:
    ResourceHandle* m_pMaterial;
    Vector* m_pPositions;
    unsigned char* m_pColors;
};
