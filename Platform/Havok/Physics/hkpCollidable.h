#pragma once
// What the collision side knows of a world object: its shape, filter word, owner and quality.
#include "Platform/Havok/Physics/hkpShape.h"

class hkpCollidable;
class hkpWorldObject;

/// A shape as a query or contact met it: the root collidable itself, or a child of it (a triangle
/// of a mesh) named by its key, whose parent is the root. A child's shape is the root's: take the
/// child itself from the collection with the key.
class hkpCdBody
{
public:
    hkpCdBody() = default;
    hkpCdBody(const hkpShape* shape, hkpShapeKey key, const hkpCdBody* parent)
        : m_shape(shape), m_shapeKey(key), m_parent(parent)
    {
    }
    const hkpShape* getShape() const { return m_shape; }
    /// The child's key within its parent's shape, HK_INVALID_SHAPE_KEY for a whole shape.
    hkpShapeKey getShapeKey() const { return m_shapeKey; }
    const hkpCdBody* getParent() const { return m_parent; }
    /// The collidable of the world object this body belongs to.
    const hkpCollidable* getRootCollidable() const;

protected:
    const hkpShape* m_shape = nullptr;
    hkpShapeKey m_shapeKey = HK_INVALID_SHAPE_KEY;
    const hkpCdBody* m_parent = nullptr;
};

enum hkpCollidableQualityType
{
    HK_COLLIDABLE_QUALITY_INVALID = -1,
    HK_COLLIDABLE_QUALITY_FIXED = 0,
    HK_COLLIDABLE_QUALITY_KEYFRAMED,
    HK_COLLIDABLE_QUALITY_DEBRIS,
    HK_COLLIDABLE_QUALITY_MOVING,
    HK_COLLIDABLE_QUALITY_CRITICAL,
    HK_COLLIDABLE_QUALITY_BULLET,
    HK_COLLIDABLE_QUALITY_USER,
    HK_COLLIDABLE_QUALITY_CHARACTER,
    HK_COLLIDABLE_QUALITY_KEYFRAMED_REPORTING,
    HK_COLLIDABLE_QUALITY_MAX
};

class hkpCollidable : public hkpCdBody
{
public:
    /// The broad-phase type of the owner: hkpWorldObject::BROAD_PHASE_ENTITY or BROAD_PHASE_PHANTOM.
    int getType() const { return m_broadPhaseType; }
    hkUint32 getCollisionFilterInfo() const { return m_collisionFilterInfo; }
    hkpWorldObject* getOwner() const { return m_owner; }
    hkpCollidableQualityType getQualityType() const { return m_quality; }

private:
    friend class hkpWorldObject;
    friend class hkpRigidBody;
    friend class hkpPhantom;
    int m_broadPhaseType = 0;
    hkUint32 m_collisionFilterInfo = 0;
    hkpWorldObject* m_owner = nullptr;
    hkpCollidableQualityType m_quality = HK_COLLIDABLE_QUALITY_INVALID;
};

inline const hkpCollidable* hkpCdBody::getRootCollidable() const
{
    const hkpCdBody* body = this;
    while (body->m_parent)
        body = body->m_parent;
    return static_cast<const hkpCollidable*>(body);
}
