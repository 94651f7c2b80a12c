#pragma once
// Debug drawing of the kit's collision shapes through DebugGraphics: one colour per collision
// layer, each layer switched on by its own registry bool under `Debug\Collision` (`CameraProxy`
// under `Debug\CameraProxy`), all off by default. No state; main thread.
#include "Tools/Engine/Physics/CollisionLayer.h"

struct hkTransform;
class hkpPhysicsSystem;
class hkpRigidBody;
class hkpShape;
class hkpShapePhantom;
class hkpWorldObject;

class CollisionRenderer
{
public:
    /// The layer's registry switch; false for layers without one (0, 15 and outside 1 to 22).
    static bool RenderLayerEnabled(CollisionLayer layer);
    /// The layer's ARGB colour; grey for layers without their own.
    static unsigned int GetRenderColor(CollisionLayer layer);

    /// Each body, then each phantom, of the system whose own layer (from its filter word) is
    /// switched on, in `color`. Under the world lock.
    static void RenderSystem(hkpPhysicsSystem* pSystem, unsigned int color);
    /// The one object when its own layer is switched on (the colour is set only then).
    static void RenderRigidBody(hkpRigidBody* pBody, unsigned int color);
    static void RenderShapePhantom(hkpShapePhantom* pPhantom, unsigned int color);
    /// One shape placed by `transform` in the current debug colour: collections, trees and moved
    /// children are walked; any other kind of shape asserts "Unprocessed shape type".
    static void RenderShape(const hkpShape* pShape, const hkTransform& transform);

private:
    /// The object's shape when its layer is on; false otherwise.
    static bool RenderObject(const hkpWorldObject* pObject, const hkTransform& transform, unsigned int color);
};
