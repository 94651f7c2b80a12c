#pragma once
// How a character proxy is built, with every tuning value of the proxy in one place. The values
// were chosen for characters about a metre wide stepped at 30 to 60 steps a second on level
// geometry made of meshes (see each value for why).
#include "Platform/Havok/Common/hkBaseTypes.h"

class hkpShapePhantom;

struct hkpCharacterProxyCinfo
{
    /// The proxy's body: a phantom of a convex shape (a sphere, capsule, box or cylinder), which the
    /// proxy moves. The proxy takes a reference to it.
    hkpShapePhantom* m_shapePhantom = nullptr;

    /// See hkpSurfaceConstraintInfo: each plane the proxy touches takes these two.
    hkReal m_dynamicFriction = 0.0f;
    hkReal m_staticFriction = 0.0f;

    /// Which way is up: the side from which surfaces carry the proxy's weight.
    hkVector4 m_up = {{0.0f, 1.0f, 0.0f, 0.0f}};

    /// The gap the proxy keeps from everything it touches. Large enough that float noise in the
    /// distances of a resting shape (well under a millimetre) never makes it touch, so casts along a
    /// floor or wall never hit it; small enough not to show between the character and the ground,
    /// and equal to the shell of the kit's boxes.
    hkReal m_keepDistance = 0.05f;

    /// How much farther than the keep distance surfaces are gathered at the start of a step: a
    /// surface within it is a plane the solve respects before any cast. At 0.1 a surface coming at
    /// the proxy at up to 3 m/s (0.1 in a 30 Hz step) is seen a step before it would reach it, so
    /// platforms lift and push the proxy without first running into it.
    hkReal m_contactTolerance = 0.1f;

    /// The speed at which the proxy leaves what it overlaps. 1 m/s undoes a typical overlap (a few
    /// centimetres) in two or three steps without a visible jump, and is slow enough that two
    /// surfaces squeezing the proxy never throw it.
    hkReal m_penetrationRecoverySpeed = 1.0f;

    /// Casts (and so solves) per step at most. A step that slides along a wall into a corner
    /// needs three; ten covers the worst corners of level geometry with room to spare and bounds the
    /// work of a step.
    int m_maxCastIterations = 10;

    /// The largest force (newtons) with which the proxy pushes a dynamic body it walks into; the
    /// impulse of a step is at most this times the step. 1000 N moves a box of a few tens of
    /// kilograms at walking speed within a step or two, and cannot shift a body whose friction on
    /// the ground needs more than the weight of about 100 kg to overcome.
    hkReal m_characterStrength = 1000.0f;

    /// The mass (kilograms) whose weight the proxy puts on the dynamic bodies it stands on. The
    /// proxy itself has no mass (it moves exactly as its velocity says), so this is only how heavy
    /// it is to what carries it; 28 is the mass the character code gives every character's body.
    hkReal m_characterMass = 28.0f;
};
