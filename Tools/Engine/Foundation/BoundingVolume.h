#pragma once
// The collision volume value and the bounds stored with level objects. The physics subsystem owns
// what volumes mean; the foundation holds the value so that splines can carry their bounds.
#include "Tools/Engine/Foundation/VQMath.h"

/// A shape and its full sizes (not halves) on x, y and z.
class Volume
{
public:
    Volume() : m_Shape(ShapeType_Box), m_Dimensions(0.0f, 0.0f, 0.0f, 0.0f) {}

    void SetShape(ShapeType shape) { m_Shape = shape; }
    void SetDimensions(const Vector& dimensions) { m_Dimensions = dimensions; }
    ShapeType GetShape() const { return m_Shape; }
    float GetWidth() const { return m_Dimensions.vector.x; }
    float GetHeight() const { return m_Dimensions.vector.y; }
    float GetDepth() const { return m_Dimensions.vector.z; }

    ShapeType m_Shape;
    Vector m_Dimensions;
};

/// A volume around a centre; a new one has a zero centre.
class BoundingVolume : public Volume
{
public:
    BoundingVolume() : m_Center(0.0f, 0.0f, 0.0f, 0.0f) {}

    Vector m_Center;
};
