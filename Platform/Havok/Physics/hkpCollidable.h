#pragma once
// What the collision side knows of a world object: its shape, filter word, owner and quality.
#include "Platform/Havok/Common/hkBaseTypes.h"

class hkpShape;
class hkpWorldObject;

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

class hkpCollidable
{
public:
    const hkpShape* getShape() const { return m_shape; }
    hkUint32 getCollisionFilterInfo() const { return m_collisionFilterInfo; }
    hkpWorldObject* getOwner() const { return m_owner; }
    hkpCollidableQualityType getQualityType() const { return m_quality; }

private:
    friend class hkpWorldObject;
    friend class hkpRigidBody;
    friend class hkpPhantom;
    const hkpShape* m_shape = nullptr;
    hkUint32 m_collisionFilterInfo = 0;
    hkpWorldObject* m_owner = nullptr;
    hkpCollidableQualityType m_quality = HK_COLLIDABLE_QUALITY_INVALID;
};
