/*
 * Keeps a placed model's world matrix in step with its physics body, its impulses and an optional
 * traversal plane. Init reads the data, Bind snaps the body to the starting matrix and adds the
 * channel methods, and Resolve later settles the matrix and passes it to the model component.
 * AddImpulse and ResetWorldMatrix raise a flag that lets Resolve work; when the flag is down,
 * Resolve returns at once. Colour and material changes go to the model and leave the matrix alone.
 * The dual variant repeats the body operations on a second body after the base class has done its
 * part.
 */
#include "VorpGame/ModelEntity.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Model/Model.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/Engine/Physics/PhysicsBase.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "VorpGame/PlacedModel.h"
#include "VorpGame/TraversalPlaneEntity.h"

Resource::DefaultSerializer<ModelEntity> ModelEntity::s_Serializer("QN.Data.Level.ModelEntityData");
Resource::DefaultSerializer<ModelDualPhysicsEntity>
    ModelDualPhysicsEntity::s_Serializer("QN.Data.Level.ModelDualPhysicsEntityData");

VQ_DEFINE_RESOURCE_TYPE(ModelEntity, "ModelEntity", "Entity", &ModelEntity::s_Serializer)
VQ_DEFINE_RESOURCE_TYPE(ModelDualPhysicsEntity, "ModelDualPhysicsEntity", "ModelEntity",
                        &ModelDualPhysicsEntity::s_Serializer)

namespace
{
const Vector kZero(0.0f, 0.0f, 0.0f, 0.0f);
// Has to stay below kZero: objects at namespace scope in one source file are initialised in order
// of definition.
const Impulse kNoImpulse(kZero, kZero);

ArgSig ModulateColorSig()
{
    // The order fixes the indexes the handler reads: handle 0, time 1, then red, green, blue and
    // alpha at 2 to 5.
    return ArgSig("ModulateColor", typeid(ResourceHandle*), typeid(float), typeid(int), typeid(int), typeid(int),
                  typeid(int));
}

ArgSig ClearModulatedColorSig()
{
    return ArgSig("ClearModulatedColor", typeid(ResourceHandle*));
}

ArgSig SwapMaterialSig()
{
    return ArgSig("SwapMaterial", typeid(ResourceHandle*), typeid(int), typeid(ResourceHandle*));
}

PhysicsBase* BodyOf(PhysicsComponent* pComponent)
{
    // Covers both a missing component and a component without a body, so callers need a single
    // null test.
    return pComponent ? pComponent->GetPhysicsBase() : nullptr;
}
} // namespace

ModelEntity::ModelEntity()
    : m_WorldMatrix(Math::IdentityMatrix), m_pModelComponent(nullptr), m_pPhysicsComponent(nullptr),
      m_SpawnCollisionEvents(0), m_Impulses(kNoImpulse), m_pTraversalPlaneHandle(nullptr), m_MovementLocked(false),
      m_LastWorldMatrix(Math::IdentityMatrix), m_WorldMatrixCouldHaveChanged(true)
{
}

ModelEntity::~ModelEntity() {}

void ModelEntity::Init(ObjectSerializer* pSerializer)
{
    {
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    m_SpawnCollisionEvents = 1;
    m_WorldMatrix = Math::IdentityMatrix;
    pSerializer->ReadMatrix("WorldMatrix", &m_WorldMatrix);
    m_pPhysicsComponent = dynamic_cast<PhysicsComponent*>(GetComponent("PhysicsComponent"));
    m_pModelComponent = dynamic_cast<ModelComponent*>(GetComponent("ModelComponent"));
    ResourceID plane;
    pSerializer->ReadResourceID("TraversalPlane", &plane);
    // The entity holds this reference from here on; Uninit gives it back through
    // SetTraversalPlane(nullptr).
    m_pTraversalPlaneHandle = plane.IsEmpty() ? nullptr : ResourceSystem::Instance()->GetHandle(plane);
    PlaceModel();
    m_Impulses = kNoImpulse;
    m_MovementLocked = false;
    // Gives Resolve a valid matrix to return to if movement is locked before the first Resolve.
    m_LastWorldMatrix = m_WorldMatrix;
    m_WorldMatrixCouldHaveChanged = true;
}

void ModelEntity::Uninit()
{
    SetTraversalPlane(nullptr);
    Entity::Uninit();
}

void ModelEntity::Bind()
{
    Entity::Bind();
    // Comes before the body is snapped, so the body starts from the aligned matrix and not from
    // the one in the data.
    if (!m_MovementLocked && m_pTraversalPlaneHandle)
        SnapToTraversalPlane();
    if (PhysicsBase* pBody = GetBody())
        pBody->SnapRootToMatrix(m_WorldMatrix);
    ChannelMethods(true);
}

void ModelEntity::Unbind()
{
    ChannelMethods(false);
    Entity::Unbind();
}

void ModelEntity::ChannelMethods(bool add)
{
    Channel* pChannel = GetChannel();
    if (!pChannel)
        return;
    // One table serves both adding and removing, so Unbind takes off exactly what Bind put on.
    const MethodMap<ModelEntity> methods[] = {
        MethodMap<ModelEntity>(ModulateColorSig(), this, &ModelEntity::OnModulateColor),
        MethodMap<ModelEntity>(ClearModulatedColorSig(), this, &ModelEntity::OnClearModulatedColor),
        MethodMap<ModelEntity>(SwapMaterialSig(), this, &ModelEntity::OnSwapMaterial),
    };
    for (const MethodMap<ModelEntity>& method : methods)
    {
        if (add)
            pChannel->AddMethod(method);
        else
            pChannel->RemoveMethod(method);
    }
}

PhysicsBase* ModelEntity::GetBody() const
{
    return BodyOf(m_pPhysicsComponent);
}

void ModelEntity::PlaceModel()
{
    if (m_pModelComponent)
        m_pModelComponent->SetWorldMatrix(m_WorldMatrix);
}

void ModelEntity::Resolve()
{
    if (!m_WorldMatrixCouldHaveChanged)
        return;
    if (m_MovementLocked)
    {
        const Matrix last = m_LastWorldMatrix;
        // A virtual call, so the dual variant puts its second body back too.
        ResetWorldMatrix(last);
        // Must come after the reset, which raises the flag again; the other way round, a locked
        // entity would be reset on each Resolve.
        m_WorldMatrixCouldHaveChanged = false;
    }
    else
    {
        if (PhysicsBase* pBody = GetBody())
        {
            // With a body, physics decides the matrix, and the entity copies it.
            pBody->GetPhysicsMatrix(&m_WorldMatrix);
            // A keyframed body would keep moving at its last velocity, so it is stopped here and
            // has to be driven anew after each Resolve.
            if (pBody->GetKeyframedMotion())
                PlacedModel::SetVelocities(pBody, kZero, kZero);
            // A body in the fixed layer needs no more polling until AddImpulse or ResetWorldMatrix
            // raises the flag; for other layers the flag stays up and the matrix is read each
            // time.
            if (m_pPhysicsComponent->GetCollisionLayer() == CollisionLayer_EnvironmentFixed)
                m_WorldMatrixCouldHaveChanged = false;
        }
        else if (!PlacedModel::IsZero(m_Impulses))
        {
            Matrix moved;
            // Without a body, the impulses summed since the last Resolve move the matrix directly.
            // The result goes through a local so that the input is not overwritten while it is
            // being read.
            Math::CalculateMatrix(&moved, m_WorldMatrix, m_Impulses);
            m_WorldMatrix = moved;
            m_WorldMatrixCouldHaveChanged = false;
        }
        // The body itself stays where physics put it.
        if (m_pTraversalPlaneHandle)
            SnapToTraversalPlane();
    }
    PlaceModel();
    // Cleared once used, or the same impulses would move the entity again on the next pass.
    m_Impulses = kNoImpulse;
    m_LastWorldMatrix = m_WorldMatrix;
}

void ModelEntity::AddImpulse(const Impulse& impulse)
{
    m_WorldMatrixCouldHaveChanged = true;
    PhysicsBase* pBody = GetBody();
    if (!pBody)
    {
        // Impulses add up until Resolve when there is no body; with one, they go to physics at
        // once and nothing is stored.
        m_Impulses += impulse;
        return;
    }
    PlacedModel::ApplyImpulse(pBody, impulse);
}

void ModelEntity::ResetWorldMatrix(const Matrix& matrix)
{
    m_WorldMatrixCouldHaveChanged = true;
    // m_LastWorldMatrix is left alone, so while movement is locked a matrix set here holds just
    // until the next Resolve.
    m_WorldMatrix = matrix;
    PlaceModel();
    if (PhysicsBase* pBody = GetBody())
        PlacedModel::SnapAndStop(pBody, m_WorldMatrix);
}

float ModelEntity::GetBoundingBox(Vector* pCenter, Vector* pHalfExtents)
{
    return PlacedModel::GetBoundingBox(m_pModelComponent, pCenter, pHalfExtents);
}

float ModelEntity::GetMass()
{
    PhysicsBase* pBody = GetBody();
    return pBody ? pBody->GetMass() : 0.0f;
}

void ModelEntity::GetLinearVelocity(Vector* pVelocity)
{
    if (PhysicsBase* pBody = GetBody())
        pBody->GetLinearVelocity(pVelocity);
    else
        *pVelocity = kZero;
}

float ModelEntity::GetSurfaceDamage()
{
    PhysicsBase* pBody = GetBody();
    return pBody ? pBody->GetSurfaceDamage() : 0.0f;
}

void ModelEntity::SetTraversalPlane(ResourceHandle* pHandle)
{
    // The new reference first, so setting the same plane again never frees it.
    if (pHandle)
        pHandle->AddRef();
    if (m_pTraversalPlaneHandle)
        m_pTraversalPlaneHandle->Release();
    // Only the handle changes here. The matrix is aligned later, by Bind or by a Resolve that
    // finds the flag up.
    m_pTraversalPlaneHandle = pHandle;
}

void ModelEntity::SnapToTraversalPlane()
{
    TraversalPlaneEntity* pPlane = GetResourceAs<TraversalPlaneEntity>(m_pTraversalPlaneHandle, __FILE__, __LINE__);
    // If the handle yields no plane, the matrix stays as it was.
    if (!pPlane)
        return;
    // Copied because the call writes to m_WorldMatrix, which is also its input.
    const Matrix source = m_WorldMatrix;
    pPlane->GetAlignedMatrix(&m_WorldMatrix, source);
    m_LastWorldMatrix = m_WorldMatrix;
}

void ModelEntity::SwapMaterial(int surface, ResourceHandle* pMaterial)
{
    if (Model* pModel = m_pModelComponent ? m_pModelComponent->GetModel() : nullptr)
        pModel->SetMaterialResourceHandle(surface, pMaterial);
}

void ModelEntity::ModulateColor(float time, int red, int green, int blue, int alpha)
{
    Model* pModel = m_pModelComponent ? m_pModelComponent->GetModel() : nullptr;
    if (!pModel)
        return;
    // Keeps the time at 0.001 or more, because a later call divides by it when it cuts this fade
    // short.
    time = Math::FastFpCompare(time, 0.001f, time, 0.001f);
    const float now = Engine::Instance()->GetTimestamp();
    // From the colour shown now, so a fade cut short never jumps.
    const Model::ModulatedColor& current = pModel->GetModulatedColor();
    Model::ModulatedColor color;
    if (current.enable)
    {
        float t = (now - current.startTime) / current.interpolateTime;
        // Capped at 1, so a finished fade starts the next one from its end colour. A fade of time
        // 2 from white to red, cut at 1, has t = 0.5 and starts the new one at (1, 0.5, 0.5, 1).
        t = Math::FastFpCompare(t, 1.0f, 1.0f, t);
        Math::Lerp(&color.start, current.start, current.end, t);
    }
    else
    {
        // With no modulation active the fade starts from white at full alpha.
        color.start = Vector(1.0f, 1.0f, 1.0f, 1.0f);
    }
    color.end = Vector(red / 255.0f, green / 255.0f, blue / 255.0f, alpha / 255.0f);
    color.startTime = now;
    color.interpolateTime = time;
    color.enable = 1;
    pModel->SetModulatedColor(color);
}

void ModelEntity::ClearModulatedColor()
{
    Model* pModel = m_pModelComponent ? m_pModelComponent->GetModel() : nullptr;
    if (!pModel)
        return;
    // Works on a copy and changes just the enable field. The old colours remain stored, but the
    // next ModulateColor ignores them and starts from white.
    Model::ModulatedColor color = pModel->GetModulatedColor();
    color.enable = 0;
    pModel->SetModulatedColor(color);
}

void ModelEntity::OnModulateColor(const ArgList& list)
{
    ModulateColor(list.GetFloat(1), list.GetInt(2), list.GetInt(3), list.GetInt(4), list.GetInt(5));
}

void ModelEntity::OnClearModulatedColor(const ArgList&)
{
    ClearModulatedColor();
}

void ModelEntity::OnSwapMaterial(const ArgList& list)
{
    // Acts on the entity named by argument 0, which need not be the one whose channel received the
    // call; a handle that yields no ModelEntity is ignored.
    if (ModelEntity* pTarget = GetResourceAs<ModelEntity>(list.GetResourceHandle(0), __FILE__, __LINE__))
        pTarget->SwapMaterial(list.GetInt(1), list.GetResourceHandle(2));
}

void ModelEntity::FireCollisionDetectedEvent(ResourceHandle* pOther, PhysicsComponent* pOtherComponent,
                                             hkpContactPointConfirmedEvent* pEvent, int bodyIndex, int otherBodyIndex,
                                             Vector normal, float distance)
{
    if (m_SpawnCollisionEvents)
        PlacedModel::QueueCollisionDetected(this, pOther, pOtherComponent, pEvent, bodyIndex, otherBodyIndex, normal);
}

ModelDualPhysicsEntity::ModelDualPhysicsEntity() : m_pPhysicsComponent2(nullptr) {}

ModelDualPhysicsEntity::~ModelDualPhysicsEntity() {}

void ModelDualPhysicsEntity::Init(ObjectSerializer* pSerializer)
{
    {
        // Opens the base class's namespace, inside which ModelEntity::Init opens the entity's own.
        SerializerScope scope(ModelEntity::GetNamespace(), pSerializer);
        ModelEntity::Init(pSerializer);
    }
    m_pPhysicsComponent2 = dynamic_cast<PhysicsComponent*>(GetComponent("PhysicsComponent2"));
}

PhysicsBase* ModelDualPhysicsEntity::GetBody2() const
{
    return BodyOf(m_pPhysicsComponent2);
}

void ModelDualPhysicsEntity::Bind()
{
    ModelEntity::Bind();
    // After the base Bind, so any alignment to the plane is already in the matrix and both bodies
    // start from the same place.
    if (PhysicsBase* pBody2 = GetBody2())
        pBody2->SnapRootToMatrix(m_WorldMatrix);
}

void ModelDualPhysicsEntity::Resolve()
{
    ModelEntity::Resolve();
    PhysicsBase* pBody2 = GetBody2();
    // Tested after the base Resolve, which may have lowered the flag. The second body never feeds
    // the matrix; it is just stopped when keyframed, and the locked case has already stopped it
    // through ResetWorldMatrix.
    if (m_WorldMatrixCouldHaveChanged && !m_MovementLocked && pBody2 && pBody2->GetKeyframedMotion())
        PlacedModel::SetVelocities(pBody2, kZero, kZero);
}

void ModelDualPhysicsEntity::AddImpulse(const Impulse& impulse)
{
    ModelEntity::AddImpulse(impulse);
    if (PhysicsBase* pBody2 = GetBody2())
        PlacedModel::ApplyImpulse(pBody2, impulse);
}

void ModelDualPhysicsEntity::ResetWorldMatrix(const Matrix& matrix)
{
    ModelEntity::ResetWorldMatrix(matrix);
    // Relies on the base call having stored the new matrix first.
    if (PhysicsBase* pBody2 = GetBody2())
        PlacedModel::SnapAndStop(pBody2, m_WorldMatrix);
}

float ModelDualPhysicsEntity::GetMass()
{
    PhysicsBase* pBody2 = GetBody2();
    // A missing body counts as 0: masses of 10 and 5 give 15, and 10 with no second body gives 10.
    return ModelEntity::GetMass() + (pBody2 ? pBody2->GetMass() : 0.0f);
}
