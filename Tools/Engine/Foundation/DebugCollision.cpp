#include "Tools/Engine/Foundation/DebugCollision.h"

#include "Tools/Engine/Foundation/DebugDisplayHooks.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Foundation/VQMemory.h"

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

DebugCollision::DebugCollision() : m_pCollisions(nullptr), m_Size(0), m_Capacity(0)
{
    m_pCollisions =
        static_cast<CollisionMarker*>(VQmalloc(sizeof(CollisionMarker) * INITIAL_CAPACITY, __FILE__, __LINE__));
    if (m_pCollisions)
        m_Capacity = INITIAL_CAPACITY;
}

DebugCollision::~DebugCollision()
{
    VQfree(m_pCollisions);
}

void DebugCollision::Add(const Vector& mark, const Vector& normal, float time, unsigned int color)
{
    if (!RenderContactPoints())
        return;
    if (m_Size == m_Capacity)
    {
        void* pGrown = VQrealloc(m_pCollisions, sizeof(CollisionMarker) * (m_Capacity + GROW_BY), __FILE__, __LINE__);
        // Out of memory: this contact gets no marker; the recorded ones stay.
        if (!pGrown)
            return;
        m_pCollisions = static_cast<CollisionMarker*>(pGrown);
        m_Capacity += GROW_BY;
    }
    CollisionMarker& marker = m_pCollisions[m_Size++];
    marker.mark = mark;
    marker.normal = normal;
    marker.time = time;
    marker.color = color;
}

void DebugCollision::OnCollisionDetected(const Vector& point, const Vector& normal)
{
    Add(point, normal, 1.0f, 0xFFFF0000);
}

void DebugCollision::Remove(int index)
{
    m_pCollisions[index] = m_pCollisions[m_Size - 1];
    --m_Size;
}

void DebugCollision::Render()
{
    float dt = g_DebugDisplayHooks.m_pGetDeltaSeconds ? g_DebugDisplayHooks.m_pGetDeltaSeconds() : 0.0f;

    // While the switch is off the markers are frozen: neither aged nor drawn.
    if (RenderContactPoints())
    {
        DebugGraphics* pGraphics = DebugGraphics::Instance();
        int i = 0;
        while (i < m_Size)
        {
            CollisionMarker& marker = m_pCollisions[i];
            marker.time -= dt;
            if (marker.time <= 0.0f)
            {
                // The last marker now fills slot i and is examined in this same pass.
                Remove(i);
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
