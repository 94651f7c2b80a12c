#include "Tools/Engine/Foundation/DebugCollision.h"

#include "Tools/Engine/Foundation/DebugDisplayHooks.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"

namespace
{
bool RenderContactPoints()
{
    return DebugGetRegistryBool("Debug\\Collision", "RenderContactPoints", false);
}

bool RenderCollision()
{
    return DebugGetRegistryBool("Debug\\Collision", "RenderCollision", false);
}
} // namespace

DebugCollision* DebugCollision::Instance()
{
    static DebugCollision s_Instance;
    return &s_Instance;
}

// Room for 10, growing by 10 with no practical limit: a burst of contacts all gets markers.
DebugCollision::DebugCollision() : m_Collisions(10, 10, 0x7FFFFFFF) {}

void DebugCollision::Add(const Vector& mark, const Vector& normal, float time, unsigned int color)
{
    if (!RenderContactPoints())
        return;
    CollisionMarker marker;
    marker.mark = mark;
    marker.normal = normal;
    marker.time = time;
    marker.color = color;
    m_Collisions.Add(marker);
}

void DebugCollision::OnCollisionDetected(const Vector& point, const Vector& normal)
{
    Add(point, normal, 1.0f, 0xFFFF0000);
}

void DebugCollision::Render()
{
    float dt = g_DebugDisplayHooks.m_pGetDeltaSeconds ? g_DebugDisplayHooks.m_pGetDeltaSeconds() : 0.0f;

    // While the switch is off the markers are frozen: neither aged nor drawn.
    if (RenderContactPoints())
    {
        DebugGraphics* pGraphics = DebugGraphics::Instance();
        int i = 0;
        while (i < m_Collisions.GetSize())
        {
            CollisionMarker& marker = m_Collisions[i];
            marker.time -= dt;
            if (marker.time <= 0.0f)
            {
                // The last marker now fills slot i and is examined in this same pass.
                m_Collisions.Remove(i);
                continue;
            }
            pGraphics->SetColor(marker.color);
            pGraphics->RenderArrow(marker.mark, &marker.normal, &Math::YVector, 1.0f, &Math::IdentityMatrix);
            ++i;
        }
    }

    if (RenderCollision() && g_DebugDisplayHooks.m_pRenderCollisionShapes)
        g_DebugDisplayHooks.m_pRenderCollisionShapes();
}
