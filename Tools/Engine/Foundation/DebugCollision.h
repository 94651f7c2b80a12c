#pragma once
// Collision contacts made visible: each contact becomes a short-lived arrow along its normal, and
// every entity's physics components can be asked to draw their shapes. Both are switched by
// registry values under "Debug\Collision" and are off by default. Main thread only. The contacts
// arrive from the channel tree through DebugCollisionListener, which lives with the object model.
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/VQMath.h"

class DebugCollision
{
public:
    struct CollisionMarker
    {
        /// Contact point, world space.
        Vector mark;
        Vector normal;
        /// Seconds of scaled game time still to show.
        float time;
        /// ARGB.
        unsigned int color;
    };

    /// Created on the first call, destroyed at program exit.
    static DebugCollision* Instance();

    DebugCollision();
    ~DebugCollision() = default;
    DebugCollision(const DebugCollision&) = delete;
    DebugCollision& operator=(const DebugCollision&) = delete;

    /// Appends a marker while `RenderContactPoints` is on; otherwise does nothing.
    void Add(const Vector& mark, const Vector& normal, float time, unsigned int color);
    /// The contact point and normal of an "OnCollisionDetected" event as the entities send it (nine
    /// arguments; the point and the normal are arguments 3 and 4): a red marker for one second.
    void OnCollisionDetected(const Vector& point, const Vector& normal);
    /// Once per frame: ages, expires and draws the markers, then the collision shapes.
    void Render();

    int GetNumMarkers() const { return m_Collisions.GetSize(); }
    const CollisionMarker& GetMarker(int index) const { return m_Collisions[index]; }
    const ContainerList<CollisionMarker>& GetMarkers() const { return m_Collisions; }

private:
    /// Removing moves the last marker into the gap.
    ContainerList<CollisionMarker> m_Collisions;
};
