#pragma once
// The particle records a particle element simulates and the 2-D particle renderer draws, and the
// cubic Bezier evaluation the renderer smooths ribbons with. They live with the renderer because the
// effects library sits above it: the renderer must read them without reaching upwards.
#include "Tools/Engine/Foundation/VQMath.h"

namespace Effects
{
enum Particle2DRenderMode : int
{
    /// Camera-facing quads.
    eRenderMode_Particle = 0,
    /// A strip through the particles.
    eRenderMode_Ribbon = 1,
};

/// The state of the child element that rides on a particle.
enum ChildElementState : int
{
    eWaiting = 0,
    ePlaying = 1,
    eEnded = 2,
};

/// Plain record: the pool's memory is zero-filled, never constructed.
struct Particle
{
    /// Seconds: the life drawn at emission.
    float m_LifeTime;
    /// Seconds left; the particle dies when this drops below 0.
    float m_CurrentLife;
    /// Local space: relative to the effect's frame. World space: the start point.
    Vector m_Pos;
    /// What is drawn.
    Vector m_WorldPos;
    /// Units per second.
    Vector m_Vel;
    /// The remaining life at which the fade-in ends.
    float m_BlendInTime;
    /// The remaining life at which the fade-out starts.
    float m_BlendOutTime;
    /// Radians per tick.
    float m_RotationSpeed;
    float m_RotationAngle;
    float m_SizeStart;
    float m_SizeMid;
    float m_SizeEnd;
    /// The age at which the mid size is reached.
    float m_MidSizeTime;
    /// The element's running particle number: the key of the particle's child element.
    int m_UniqueID;
    ChildElementState m_ChildState;
    /// The remaining life below which the child starts.
    float m_ChildTriggerTime;
};

struct Particle2D : public Particle
{
    /// The texture rectangle of the current frame; for ribbons m_U0 runs along the strip and scrolls.
    float m_U0;
    float m_V0;
    float m_U1;
    float m_V1;
    float m_SizeX;
    float m_SizeY;
    /// Red, green, blue, alpha in x, y, z, w, each 0 to 1.
    Vector m_Color;
    /// Seconds left on the current frame.
    float m_FrameTime;
    unsigned char m_FrameIndex;
};

/// The cubic Bezier through P0..P3 at t (de Casteljau, all four components): the point, and the unit
/// tangent from the last two intermediate points.
void CubicBezierSolver(float t, Vector p0, Vector p1, Vector p2, Vector& p3, Vector* pPoint, Vector* pTangent);
} // namespace Effects
