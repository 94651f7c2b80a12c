/*
 * Reacts to a human character's touch according to its type: a bumper switches its light on and
 * starts a timer, a spring replays its anim tree, and both then queue "BumperHit". Init reads the
 * data and finds the components, while Bind starts the tree, if wanted, and connects the trigger,
 * whose callback leads to Hit. Tick runs the trigger and the flash timer, PostTick advances the
 * tree, and Resolve moves the bumper by the tree's delta. Model and trigger follow m_WorldMatrix
 * through ResetWorldMatrix.
 */
#include "VorpGame/BumperEntity.h"

#include "Tools/Engine/Anim/AnimTreeComponent.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Model/Model.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/Engine/Physics/TriggerComponent.h"
#include "VorpGame/PlacedModel.h"

#include <cstring>

Resource::DefaultSerializer<BumperEntity> BumperEntity::s_Serializer("QN.Data.Level.BumperEntityData");

VQ_DEFINE_RESOURCE_TYPE(BumperEntity, "BumperEntity", "Entity", &BumperEntity::s_Serializer)

namespace
{
RegistryBool s_RenderMatrix("Entity\\BumperEntity", "RenderMatrix", false);
RegistryBool s_RenderBoundingBox("Entity\\BumperEntity", "RenderBoundingBox", false);
RegistryBool s_RenderTriggerComponent("Entity\\BumperEntity", "RenderTriggerComponent", false);

// Indexed by BumperType, so the order must match the enum. The same strings are parsed from the
// level data and sent in "BumperHit".
const char* const kBumperTypeNames[] = {"Bumper", "Spring"};

/// The model's asset id; empty without one.
ResourceID ModelId(Model* pModel)
{
    ResourceHandle* pHandle = pModel ? pModel->GetModelResourceHandle() : nullptr;
    return pHandle ? pHandle->GetResourceID() : ResourceID::m_Empty;
}

typedef MethodMap<BumperEntity> BumperMethod;
} // namespace

BumperType BumperEntity::BumperTypeFromString(const char* pText)
{
    // A null text fails both comparisons and takes the same assert and default as an unknown name.
    for (int type = 0; type < 2; ++type)
        if (pText && std::strcmp(pText, kBumperTypeNames[type]) == 0)
            return static_cast<BumperType>(type);
    VQASSERT(FALSE, "Invalid Bumper Type %s, defaulting to Bumper", pText ? pText : "(null)");
    return Bumper;
}

BumperEntity::BumperEntity()
    : m_BumperType(Bumper), m_WorldMatrix(Math::IdentityMatrix), m_pModelComponent(nullptr),
      m_pAnimTreeComponent(nullptr), m_pTriggerComponent(nullptr), m_pAnimTreeHandle(nullptr),
      m_pPointLightHandle(nullptr), m_BumperTimer(kFlashSeconds), m_TempTimer(0.0f), m_Velocity(0), m_BumperHit(false),
      m_BeginAnimated(false), m_AnimTreeName{}, m_MaterialName0{}, m_MaterialName1{}
{
}

BumperEntity::~BumperEntity() {}

void BumperEntity::Init(ObjectSerializer* pSerializer)
{
    {
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    m_pModelComponent = dynamic_cast<ModelComponent*>(GetComponent("ModelComponent"));
    m_pAnimTreeComponent = dynamic_cast<AnimTreeComponent*>(GetComponent("AnimTreeComponent"));
    VQASSERT(m_pAnimTreeComponent, "Your scene file is out of date, please reexport the level");
    // This and the values below get a default before they are read, so nothing from an earlier
    // Init remains where the reader leaves the value alone.
    m_BeginAnimated = false;
    pSerializer->ReadBool("BeginAnimated", &m_BeginAnimated);
    m_pTriggerComponent = dynamic_cast<TriggerComponent*>(GetComponent("TriggerComponent"));
    m_pAnimTreeHandle = nullptr;
    pSerializer->ReadResourceHandle("AnimTreeAsset", &m_pAnimTreeHandle, true);
    m_BumperType = BumperTypeFromString(pSerializer->GetEnumPointer("BType"));
    m_PointLightID.Empty();
    pSerializer->ReadResourceID("PointLight", &m_PointLightID);
    // The reference taken here is held until Uninit, unlike the entity's own handle in Bind, which
    // is given back at once.
    m_pPointLightHandle = m_PointLightID.IsEmpty() ? nullptr : ResourceSystem::Instance()->GetHandle(m_PointLightID);
    m_Velocity = 0;
    pSerializer->ReadInt("Velocity", &m_Velocity);
    m_WorldMatrix = Math::IdentityMatrix;
    pSerializer->ReadMatrix("WorldMatrix", &m_WorldMatrix);
    if (m_pModelComponent)
        m_pModelComponent->SetWorldMatrix(m_WorldMatrix);
    if (m_pTriggerComponent)
        m_pTriggerComponent->SetWorldMatrix(&m_WorldMatrix);
    m_BumperTimer = kFlashSeconds;
    m_TempTimer = 0.0f;
    m_BumperHit = false;
    // Left empty until Bind derives the name from the tree handle.
    m_AnimTreeName[0] = '\0';
}

void BumperEntity::Uninit()
{
    if (m_pAnimTreeHandle)
        m_pAnimTreeHandle->Release();
    // Nulled after the release so that a second Uninit cannot give the same reference back twice.
    m_pAnimTreeHandle = nullptr;
    if (m_pPointLightHandle)
        m_pPointLightHandle->Release();
    m_pPointLightHandle = nullptr;
    Entity::Uninit();
}

// Writes the model, or null, to the out parameter even when the answer is false, so callers can
// still name the model in their asserts.
bool BumperEntity::HasSkeleton(Model** ppModel) const
{
    *ppModel = m_pModelComponent ? m_pModelComponent->GetModel() : nullptr;
    return *ppModel && (*ppModel)->GetSkeleton();
}

void BumperEntity::Bind()
{
    Model* pModel = m_pModelComponent ? m_pModelComponent->GetModel() : nullptr;
    // Before the components bind: the anim-tree component then keeps this model.
    if (m_pAnimTreeComponent && pModel)
        m_pAnimTreeComponent->SetModelAsset(pModel->GetModelResourceHandle());
    Entity::Bind();
    // Only a spring must have a skeleton, since its hit plays a tree; a bumper's hit needs none.
    if (m_BumperType == Spring)
    {
        // The model makes its skeleton as it binds.
        VQASSERT(HasSkeleton(&pModel),
                 "BumperEntity::Bind - model '%s' in entity '%s' does not have a valid skeleton - can't be used as "
                 "an animated model.",
                 ModelId(pModel).ToString(), GetName());
    }
    SetCanTick(true);
    ChannelMethods(true);
    // Must come before the start below, which looks the tree up by this name.
    PlacedModel::TreeNameOf(m_pAnimTreeHandle, m_AnimTreeName);
    if (m_BeginAnimated && m_pAnimTreeHandle && m_pAnimTreeComponent)
    {
        m_pAnimTreeComponent->StartAnimTree(m_AnimTreeName, 1, 0.0f);
        // A tick of zero seconds evaluates the tree without moving its time on, so ApplyPose has a
        // pose to write before the first frame.
        m_pAnimTreeComponent->Tick(0.0f);
        ApplyPose();
    }
    if (m_pTriggerComponent)
    {
        // The entity's own attachment keeps its handle alive while it is loaded.
        ResourceHandle* pHandle = ResourceSystem::Instance()->GetHandle(GetResourceID());
        pHandle->Release();
        // The handle comes back as pUserData in OnTriggerEntered, which finds the bumper through
        // it.
        m_pTriggerComponent->SetCallbacks(&OnTriggerEntered, &OnTriggerExited, pHandle);
    }
}

void BumperEntity::Unbind()
{
    Entity::Unbind();
    ChannelMethods(false);
}

void BumperEntity::ChannelMethods(bool add)
{
    Channel* pChannel = GetChannel();
    if (!pChannel)
        return;
    // One table serves both adding and removing, so a method added here is also removed by Unbind.
    // Each entry's signature has to fit the arguments its handler reads.
    const BumperMethod methods[] = {
        BumperMethod(ArgSig("Play", typeid(ResourceHandle*)), this, &BumperEntity::OnPlay),
        BumperMethod(ArgSig("Stop", typeid(ResourceHandle*)), this, &BumperEntity::OnStop),
        BumperMethod(ArgSig("PlayAnimtree", typeid(ResourceHandle*), typeid(ResourceHandle*)), this,
                     &BumperEntity::OnPlayAnimtree),
    };
    for (const BumperMethod& method : methods)
    {
        if (add)
            pChannel->AddMethod(method);
        else
            pChannel->RemoveMethod(method);
    }
}

Entity* BumperEntity::GetPointLight() const
{
    // Tested without an assert: point lights are not level types, so the handle may never load.
    return m_pPointLightHandle ? dynamic_cast<Entity*>(m_pPointLightHandle->m_pResource) : nullptr;
}

void BumperEntity::OnTriggerEntered(TriggerComponent*, ResourceHandle* pOther, void* pUserData)
{
    if (!PlacedModel::IsHumanCharacter(pOther))
        return;
    ResourceHandle* pSelf = static_cast<ResourceHandle*>(pUserData);
    // The handle's resource may be gone or be of another type; the cast then gives null and the
    // touch is dropped.
    if (BumperEntity* pBumper = pSelf ? dynamic_cast<BumperEntity*>(pSelf->m_pResource) : nullptr)
        pBumper->Hit();
}

void BumperEntity::Hit()
{
    if (m_BumperType == Bumper)
    {
        if (Entity* pLight = GetPointLight())
            pLight->Enable(true);
        // A touch during a flash sets the full time again, so the light stays on longer instead of
        // the two times adding up.
        m_TempTimer = m_BumperTimer;
        m_BumperHit = true;
    }
    else
    {
        // Passes the current tree back in, so every touch starts the bounce over.
        Play(m_pAnimTreeHandle);
    }
    ResourceHandleScope self(this);
    // Queued for both types, even when no light is loaded or the spring could not play. The name
    // index is forced to 0 or 1, because SetBumperType accepts any int.
    if (self.GetHandle() && self.GetHandle()->GetChannel())
        self.GetHandle()->GetChannel()->QueueEvent(
            ArgList("BumperHit", self.GetHandle(), kBumperTypeNames[m_BumperType == Spring ? 1 : 0], m_Velocity));
}

void BumperEntity::Tick(float deltaSeconds)
{
    // Runs before the flash timer, so a touch found now already loses this frame's time. At 0.1 s
    // a frame, 0.15 goes to 0.05, then to -0.05, and the third Tick switches the light off.
    if (m_pTriggerComponent)
        m_pTriggerComponent->Tick(deltaSeconds);
    if (m_BumperHit)
    {
        // Checked before counting down, so the light stays on for the flash plus up to one frame. A
        // bumper that names no light keeps counting: nothing is waiting to be switched off.
        if (m_TempTimer <= 0.0f && m_pPointLightHandle)
        {
            // The light may not be loaded; the flash still ends, so the timer does not run on.
            if (Entity* pLight = GetPointLight())
                pLight->Enable(false);
            m_BumperHit = false;
        }
        else
        {
            m_TempTimer -= deltaSeconds;
        }
    }
    RenderDebug();
}

void BumperEntity::RenderDebug()
{
    if (!s_RenderMatrix && !s_RenderBoundingBox && !s_RenderTriggerComponent)
        return;
    DebugGraphics* pGraphics = DebugGraphics::Instance();
    if (s_RenderMatrix)
        pGraphics->RenderMatrix(&m_WorldMatrix, 8.0f, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu);
    if (s_RenderBoundingBox)
    {
        Vector center, halfExtents;
        GetBoundingBox(&center, &halfExtents);
        pGraphics->SetColor(0xFFFFFFFFu);
        // The box is drawn through the world matrix, so center and extents are taken as relative
        // to the bumper.
        pGraphics->RenderBox(center, halfExtents, &m_WorldMatrix);
    }
    if (s_RenderTriggerComponent && m_pTriggerComponent)
        m_pTriggerComponent->Render(0xFF00FF00u);
}

void BumperEntity::PostTick(float deltaSeconds)
{
    // Only advances the tree. Its pose and delta are picked up in Resolve.
    if (m_pAnimTreeComponent)
        m_pAnimTreeComponent->Tick(deltaSeconds);
}

void BumperEntity::ApplyPose()
{
    Model* pModel = nullptr;
    // Does nothing without a skeleton or an anim tree component, so callers need not check for
    // them first.
    if (HasSkeleton(&pModel) && m_pAnimTreeComponent)
        m_pAnimTreeComponent->ApplyPose(pModel->WriteSkeleton());
}

void BumperEntity::Resolve()
{
    Matrix next = m_WorldMatrix;
    if (m_pAnimTreeComponent && m_pAnimTreeComponent->IsAnimTreePlaying())
    {
        ApplyPose();
        Matrix delta;
        m_pAnimTreeComponent->GetDeltaMatrix(&delta);
        // The delta goes on top of the present placement, so root motion adds up from one Resolve
        // to the next. Without a playing tree the matrix stays as it is and is merely handed out
        // again below.
        Math::Multiply(&next, delta, m_WorldMatrix);
    }
    ResetWorldMatrix(next);
}

void BumperEntity::ResetWorldMatrix(const Matrix& matrix)
{
    m_WorldMatrix = matrix;
    if (m_pModelComponent)
        m_pModelComponent->SetWorldMatrix(m_WorldMatrix);
    // The trigger gets the address of the member, not of the argument, which may be a local such
    // as the one in Resolve.
    if (m_pTriggerComponent)
        m_pTriggerComponent->SetWorldMatrix(&m_WorldMatrix);
}

float BumperEntity::GetBoundingBox(Vector* pCenter, Vector* pHalfExtents)
{
    return PlacedModel::GetBoundingBox(m_pModelComponent, pCenter, pHalfExtents);
}

void BumperEntity::GetRenderables(ContainerList<Renderable*>* pList)
{
    PlacedModel::GetRenderables(m_pModelComponent, pList);
}

void BumperEntity::Play(ResourceHandle* pTree)
{
    Model* pModel = nullptr;
    if (!HasSkeleton(&pModel))
    {
        VQASSERT(FALSE, "Play():  BumperEntity %s has model %s which does not have a skeleton.", GetName(),
                 ModelId(pModel).ToString());
        // Leaves before anything is changed, so the current tree, its handle and its name stay as
        // they were.
        return;
    }
    // The handle and the name are passed by address and go together: the name has to belong to the
    // tree that the handle refers to.
    PlacedModel::ReplaceTree(m_pAnimTreeComponent, &m_pAnimTreeHandle, m_AnimTreeName, pTree, 0.0f);
}

void BumperEntity::Stop()
{
    // The tree handle and its name are kept, so a later "Play" can start the same tree again.
    if (m_pAnimTreeComponent)
        m_pAnimTreeComponent->StopAllAnimTrees();
}

void BumperEntity::OnPlay(const ArgList&)
{
    // The argument list is ignored; the tree played is the one last set by Init or by an earlier
    // Play.
    Play(m_pAnimTreeHandle);
}

void BumperEntity::OnStop(const ArgList&)
{
    Stop();
}

void BumperEntity::OnPlayAnimtree(const ArgList& list)
{
    // Argument 1, the second handle of the "PlayAnimtree" signature, is the tree; argument 0 is
    // not read. The tree stays current, so later "Play" calls and spring hits use it too.
    Play(list.GetResourceHandle(1));
}
