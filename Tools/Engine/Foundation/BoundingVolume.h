#pragma once
// The collision volume value and the bounds stored with level objects. The physics subsystem owns
// what volumes mean; the foundation holds the value so that splines can carry their bounds.
#include "Tools/Engine/Foundation/VQMath.h"

#include <cmath>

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
    void SetWidth(float width) { m_Dimensions.vector.x = width; }
    void SetHeight(float height) { m_Dimensions.vector.y = height; }
    void SetDepth(float depth) { m_Dimensions.vector.z = depth; }
    const Vector& GetDimensions() const { return m_Dimensions; }
    /// Half the dimensions.
    Vector GetExtents() const
    {
        return Vector(m_Dimensions.vector.x * 0.5f, m_Dimensions.vector.y * 0.5f, m_Dimensions.vector.z * 0.5f);
    }
    /// Half the length of the dimension vector: the radius of the sphere around a box of them.
    float GetBoundingRadius() const
    {
        const float x = m_Dimensions.vector.x, y = m_Dimensions.vector.y, z = m_Dimensions.vector.z;
        return std::sqrt((x * x + y * y + z * z) * 0.25f);
    }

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
