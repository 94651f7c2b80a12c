#pragma once
// What the placed model, the animated model, the moving platform, the bumper and the destructible share:
// the frame's impulses, their bodies' snaps and stops, the current anim tree and its name from its asset
// id, the model's box and renderables, the contact event and who counts as a human-controlled toucher.
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/VQMath.h"

class AnimTreeComponent;
class ModelComponent;
class PhysicsBase;
class Renderable;
class PhysicsComponent;
class Resource;
class ResourceHandle;
class hkpContactPointConfirmedEvent;

namespace PlacedModel
{
/// No impulse: both parts zero in x, y and z (w is never part of an impulse).
bool IsZero(const Impulse& impulse);
/// The matrix `world` moved by the impulse that carries it to `target` plus `impulses`.
void AddImpulses(Matrix* pOut, const Matrix& world, const Matrix& target, const Impulse& impulses);
/// The tree's name: the id text of `pTree`, at most 36 characters, cut at its last "."; empty
/// without a handle. `pName` holds 37 characters.
void TreeNameOf(ResourceHandle* pTree, char* pName);
/// Makes `pTree` (null: none) the current tree in `*ppCurrent` and `pName`: the tree named `pName`
/// is stopped, the new tree's reference taken before the old one's is released (so playing the
/// current tree again never frees it), and the new tree started once with `blendOutTime` (unit: s).
void ReplaceTree(AnimTreeComponent* pTrees, ResourceHandle** ppCurrent, char* pName, ResourceHandle* pTree,
                 float blendOutTime);
/// A character whose player is human by nature (a human player handed to the AI still counts).
bool IsHumanCharacter(ResourceHandle* pHandle);
/// The body's velocities set (linear, then angular), under the world's write lock.
void SetVelocities(PhysicsBase* pBody, const Vector& linear, const Vector& angular);
/// The body snapped to `matrix` and stopped, under the world's write lock.
void SnapAndStop(PhysicsBase* pBody, const Matrix& matrix);
/// The body takes the impulse, linear part first, under the world's write lock.
void ApplyImpulse(PhysicsBase* pBody, const Impulse& impulse);
/// The model's box centre and half extents (zeros without a model); returns its bounding radius.
float GetBoundingBox(ModelComponent* pModel, Vector* pCenter, Vector* pHalfExtents);
/// The model, then the model's own renderables; nothing without a model.
void GetRenderables(ModelComponent* pModel, ContainerList<Renderable*>* pList);
/// Queues "OnCollisionDetected" on `pSelf`'s channel for a manifold contact (a time-of-impact point,
/// or no event, raises nothing): own handle, other handle, the other component's name, position,
/// normal, the normal's w (the contact distance), projected velocity, this body's index, the other's.
void QueueCollisionDetected(Resource* pSelf, ResourceHandle* pOther, PhysicsComponent* pOtherComponent,
                            hkpContactPointConfirmedEvent* pEvent, int bodyIndex, int otherBodyIndex,
                            const Vector& normal);
} // namespace PlacedModel
