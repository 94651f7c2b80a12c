/*
 * Runs one instance of a visual effect: it builds elements from a private copy of the asset's
 * data, places them in the world, ticks them and takes them apart. Initialize makes the copy and
 * the elements, and Tick then applies the level-of-detail test, the minimum-distance pause and
 * tracking before advancing the elements. m_EffectDesc holds what is needed to build the effect
 * again, so it is saved around a teardown and outlives the elements. Changes to the render system
 * are queued in two lists, which UpdateRenderables carries out later.
 */
#include "Tools/Engine/Effects/Effect.h"

#include "Platform/Console/Types.h"
#include "Tools/Engine/Anim/AnimTreeComponent.h"
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/IViewport.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Effects/EffectAsset.h"
#include "Tools/Engine/Effects/EffectElementData.h"
#include "Tools/Engine/Effects/EffectsSystem.h"
#include "Tools/Engine/Effects/ParticleSystemElement.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Render/RenderSystem.h"

#include <climits>
#include <cstring>

namespace Effects
{
// FindBone goes through this hook, so another bone lookup can be put in place of the anim-tree
// one. With a null function pointer no bone is ever found.
BoneTrackingHooks g_BoneTrackingHooks = {&FindAnimTreeBone};

bool FindAnimTreeBone(Entity* pEntity, const char* pBoneName, Matrix* pBone)
{
    // No anim-tree type registered: no entity has bones.
    const ComponentType* pType = ComponentSystem::Instance()->FindComponentType("AnimTreeComponent");
    if (!pEntity || !pType || pEntity->GetComponentCount() == 0)
        return false;
    ContainerList<Component*> components(4);
    pEntity->GetComponents(*pType, &components);
    bool found = false;
    // The loop does not stop at a match, so when several enabled components have the bone, the
    // last one supplies the matrix.
    for (int i = 0; i < components.GetSize(); ++i)
    {
        AnimTreeComponent* pAnim = static_cast<AnimTreeComponent*>(components[i]);
        if (!pAnim->GetState().IsEnabled() || !pAnim->HasBone(nullptr, pBoneName))
            continue;
        pAnim->GetBoneMatrix(pBone, pBoneName, nullptr);
        found = true;
    }
    return found;
}

namespace
{
RegistryBool s_RenderEffectLODRadiuses("Effects", "RenderEffectLODRadiuses", false);

// One frame at 30 frames a second, the step of the start-up simulation.
const float kStartUpStep = 1.0f / 30.0f;
// Distances (squared) below this mean "not set".
const float kUnset = 0.0005f;

Camera* MainCamera()
{
    RenderSystem* pRender = RenderSystem::Instance();
    IViewport* pViewport = pRender ? pRender->GetViewport("MainViewport") : nullptr;
    return pViewport ? pViewport->GetCamera() : nullptr;
}

bool IsLoaded(ResourceHandle* pHandle)
{
    return pHandle && pHandle->m_pResource;
}

// Keeps the rotation part of the given matrix and replaces whatever translation it had.
Matrix WithTranslation(const Matrix& rotation, const Vector& translation)
{
    Matrix out = rotation;
    out.SetTranslation(translation);
    return out;
}

/// The rules of placement: W the entity's world matrix, B the bone's (when `pBone` is set).
Matrix Place(const Matrix& world, const Matrix* pBone, int trackPos, int trackRot)
{
    Matrix out;
    // With a bone, the chosen part of its matrix is multiplied with the whole entity matrix, so
    // the entity's own position and rotation stay in the result even when one flag is set. For an
    // unrotated entity at (10, 0, 0) and a bone at (0, 0, 2), tracking position alone gives (10,
    // 0, 2).
    if (pBone)
    {
        Matrix local;
        if (trackPos && trackRot)
            local = *pBone;
        else if (trackPos)
            local = Matrix(pBone->GetTranslation());
        else if (trackRot)
            local = WithTranslation(*pBone, Vector(0.0f, 0.0f, 0.0f));
        else
            return world;
        Math::Multiply(&out, local, world);
        return out;
    }
    if (trackPos && trackRot)
        return world;
    if (trackPos)
        return Matrix(world.GetTranslation());
    if (trackRot)
        return WithTranslation(world, Vector(0.0f, 0.0f, 0.0f));
    // No bone and no tracking puts the effect at the world origin, whereas the same flags with a
    // bone give the entity's matrix.
    return Math::IdentityMatrix;
}

bool FindBone(Entity* pEntity, const char* pName, Matrix* pBone)
{
    return g_BoneTrackingHooks.m_pFindBone && g_BoneTrackingHooks.m_pFindBone(pEntity, pName, pBone);
}

bool IsParticleType(Element* pElement)
{
    return pElement->GetType() == Element::eParticle2D || pElement->GetType() == Element::eParticle3D;
}
} // namespace

Vector GetMainCameraPosition()
{
    Camera* pCamera = MainCamera();
    // Without a main camera the distance tests in Tick and InLOD measure from the world origin.
    return pCamera ? pCamera->GetWorldMatrix().GetTranslation() : Vector(0.0f, 0.0f, 0.0f);
}

Matrix GetMainCameraMatrix()
{
    Camera* pCamera = MainCamera();
    return pCamera ? pCamera->GetWorldMatrix() : Math::IdentityMatrix;
}

void EffectDescription::Initialize()
{
    m_pHandle = nullptr;
    m_EffectID = 0;
    m_pTrackingResourceHandle = nullptr;
    m_SubpartName[0] = '\0';
    m_UseSubpart = 0;
    m_TrackPos = 0;
    m_TrackRot = 0;
    m_CameraEffect = 0;
    m_UseDims = 0;
    m_Matrix = Math::IdentityMatrix;
}

Effect::Effect()
    : m_Elements(nullptr), m_ElementCount(0), m_pEffectAssetDataCopy(nullptr), m_Initialized(0),
      m_WantsRenderSafeUninitialize(0), m_WantsRenderSafeRenderListUpdates(0), m_MinPaused(0), m_Duration(0.0f),
      m_RenderRemoveList(nullptr), m_RenderAddList(nullptr), m_ElementCapacity(0)
{
}

Effect::~Effect()
{
    // Uninitialize clears the description but keeps the handle references, so they are given back
    // separately here.
    Effect::Uninitialize();
    HoldHandles(nullptr, nullptr);
}

namespace
{
void Hold(ResourceHandle** ppHeld, ResourceHandle* pWanted)
{
    if (*ppHeld == pWanted)
        return;
    // Taken before the old one goes, so a handle held twice over never reaches zero in between.
    if (pWanted)
        pWanted->AddRef();
    if (*ppHeld)
        (*ppHeld)->Release();
    *ppHeld = pWanted;
}
} // namespace

// These references are separate from the raw pointers in m_EffectDesc. Uninitialize can wipe the
// description while the handles stay alive for a caller that saved it and will restore it.
void Effect::HoldHandles(ResourceHandle* pAsset, ResourceHandle* pTracked)
{
    Hold(&m_pHeldAsset, pAsset);
    Hold(&m_pHeldTracked, pTracked);
}

EffectAssetData* Effect::GetAssetData() const
{
    // Gives null when the asset is not loaded or is of another type. TestLODSuccess then reports
    // out of range, so a non-reference effect stays unbuilt.
    if (!IsLoaded(m_EffectDesc.m_pHandle))
        return nullptr;
    EffectAsset* pAsset = dynamic_cast<EffectAsset*>(m_EffectDesc.m_pHandle->m_pResource);
    return pAsset ? pAsset->GetEffectAssetData() : nullptr;
}

Entity* Effect::GetTrackedEntity() const
{
    ResourceHandle* pHandle = m_EffectDesc.m_pTrackingResourceHandle;
    return IsLoaded(pHandle) ? dynamic_cast<Entity*>(pHandle->m_pResource) : nullptr;
}

void Effect::CreateRenderLists()
{
    m_RenderRemoveList = new ContainerList<Element*>(10, 5, 0x7FFFFFFF);
    m_RenderAddList = new ContainerList<Element*>(10, 5, 0x7FFFFFFF);
}

// Returns 0 when the element array or an element cannot be made, and 1 otherwise, even when
// nothing was built. Check m_Initialized to learn whether elements exist. Reference effects skip
// the distance test and are built at once.
int Effect::Initialize(ResourceHandle* pAsset, ResourceHandle* pTracked, int isReference)
{
    HoldHandles(pAsset, pTracked);
    m_EffectDesc.m_pHandle = pAsset;
    m_EffectDesc.m_IsReferenceEffect = isReference;
    m_pEffectAssetDataCopy = nullptr;
    if (!isReference && !InLOD())
    {
        // Left unbuilt: Tick builds it when it comes into range.
        m_Duration = GetDuration();
        return 1;
    }
    // Uninitialize resets the description, which is why the handle and the reference flag are
    // written again just below.
    Uninitialize();
    m_EffectDesc.m_pHandle = pAsset;
    m_EffectDesc.m_IsReferenceEffect = isReference;
    EffectAssetData* pAssetData = GetAssetData();
    if (!pAssetData)
        return 1;

    // The elements are created from this copy and not from the shared asset, so it must live as
    // long as they do.
    m_pEffectAssetDataCopy = new EffectAssetData;
    pAssetData->CopyTo(m_pEffectAssetDataCopy);
    EffectsSystem* pSystem = EffectsSystem::Instance();
    int enabled = 0;
    for (int i = 0; i < m_pEffectAssetDataCopy->GetElementCount(); ++i)
        if (m_pEffectAssetDataCopy->IsElementEnabled(i))
            ++enabled;
    // The array is sized by the enabled elements, while the loop below walks the full list and
    // skips the disabled ones. With 5 elements of which 3 are enabled, capacity is 3 and
    // AddElement is called at most 3 times.
    if (!pSystem->CreateElementArray(enabled, m_Elements))
        return 0;
    m_ElementCapacity = enabled;

    Entity* pEntity = nullptr;
    if (IsLoaded(pTracked))
        pEntity = dynamic_cast<Entity*>(pTracked->m_pResource);

    bool failed = false;
    for (int i = 0; i < m_pEffectAssetDataCopy->GetElementCount() && !failed; ++i)
    {
        ElementData* pData = m_pEffectAssetDataCopy->GetElement(i);
        if (!pData)
        {
            failed = true;
            break;
        }
        if (!m_pEffectAssetDataCopy->IsElementEnabled(i))
            continue;
        Element* pElement = nullptr;
        if (!pSystem->CreateElement(pData, m_pEffectAssetDataCopy, pEntity, pElement))
        {
            // A made element whose Initialize failed is still ours to take apart.
            if (pElement)
            {
                pElement->Uninitialize();
                pSystem->DeleteElement(pElement);
            }
            failed = true;
            break;
        }
        AddElement(pElement);
    }
    if (failed)
    {
        Uninitialize();
        return 0;
    }

    // Going backwards lets a failed element be replaced by the last one without missing any, since
    // the last one has already been through PostInitialize. With 4 elements and a failure at index
    // 1, element 3 moves into slot 1, the count drops to 3 and the loop goes on at 0. A failure
    // here drops that element but not the effect.
    for (int i = m_ElementCount - 1; i >= 0; --i)
    {
        if (m_Elements[i]->PostInitialize(this))
            continue;
        m_Elements[i]->Uninitialize();
        pSystem->DeleteElement(m_Elements[i]);
        m_Elements[i] = m_Elements[m_ElementCount - 1];
        m_Elements[m_ElementCount - 1] = nullptr;
        --m_ElementCount;
    }

    m_Initialized = 1;
    m_MinPaused = 0;
    m_Duration = GetDuration();
    // The lists appear after the PostInitialize pass, so add and remove requests made before this
    // point are ignored. They must exist before the start-up ticks for requests made there to be
    // queued.
    CreateRenderLists();
    m_WantsRenderSafeRenderListUpdates = 0;

    // Single precision on purpose: 0.1 s leaves 0.0333333 after two steps, which is not more than
    // a step, so it runs two.
    float t = m_pEffectAssetDataCopy->GetStartUpSimulationTime();
    while (t > kStartUpStep)
    {
        for (int i = 0; i < m_ElementCount; ++i)
            m_Elements[i]->Tick(kStartUpStep);
        t -= kStartUpStep;
    }
    return 1;
}

// The description is taken by value because the build resets m_EffectDesc, which is where Tick and
// ReloadAsset get theirs from.
int Effect::Initialize(EffectDescription description)
{
    if (!Initialize(description.m_pHandle, description.m_pTrackingResourceHandle, 0))
        return 0;
    // Snaps, so that the elements do not trail from their starting matrix to the effect's real
    // place.
    SetMatrix(&description.m_Matrix, 1);
    // Restores the tracking flags, sub-part name and other settings that the build cleared. The
    // emitter size is applied afterwards because SetEmitterDims writes into this same description.
    m_EffectDesc = description;
    HoldHandles(m_EffectDesc.m_pHandle, m_EffectDesc.m_pTrackingResourceHandle);
    if (description.m_UseDims)
        SetEmitterDims(description.m_Dims);
    EffectsSystem::Instance()->AddEffectToScene(this);
    return 1;
}

// Can be called on an effect that was never built: the counts are zero and the pointers null, so
// the loop and the deletes do nothing.
void Effect::Uninitialize()
{
    // Elements go first, while the data copy they were created from still exists.
    for (int i = 0; i < m_ElementCount; ++i)
    {
        m_Elements[i]->Uninitialize();
        EffectsSystem::Instance()->DeleteElement(m_Elements[i]);
    }
    delete[] m_Elements;
    m_Elements = nullptr;
    m_ElementCount = 0;
    m_ElementCapacity = 0;
    m_Initialized = 0;
    m_EffectDesc.Initialize();
    if (m_pEffectAssetDataCopy)
    {
        m_pEffectAssetDataCopy->Uninit();
        delete m_pEffectAssetDataCopy;
        m_pEffectAssetDataCopy = nullptr;
    }
    delete m_RenderRemoveList;
    m_RenderRemoveList = nullptr;
    delete m_RenderAddList;
    m_RenderAddList = nullptr;
}

// Carries out the teardown that Tick asks for through m_WantsRenderSafeUninitialize. The effect
// leaves the scene while its elements still exist, and the saved description lets Tick build it
// again when the camera returns.
void Effect::RenderSafeUninitialize()
{
    EffectDescription saved = m_EffectDesc;
    EffectsSystem::Instance()->RemoveEffectFromScene(this);
    Uninitialize();
    m_EffectDesc = saved;
    m_WantsRenderSafeUninitialize = 0;
}

// Frees the built parts and keeps the description, as RenderSafeUninitialize does, but leaves the
// scene and the request flag alone.
void Effect::LODEffect()
{
    EffectDescription saved = m_EffectDesc;
    Uninitialize();
    m_EffectDesc = saved;
}

void Effect::RegisterForID()
{
    m_EffectDesc.m_EffectID = EffectsSystem::Instance()->GetNextID();
}

void Effect::AddElement(Element* pElement)
{
    VQASSERT(m_ElementCount < m_ElementCapacity, "Effect:AddElement: the element array of %s holds %d elements",
             GetName(), m_ElementCapacity);
    if (m_ElementCount >= m_ElementCapacity)
        return;
    m_Elements[m_ElementCount++] = pElement;
}

// Returns 1 while the effect should live on and 0 when it has finished. An effect outside its
// range counts as alive until m_Duration runs out, even with nothing built.
int Effect::Tick(float deltaSeconds)
{
    // Cleared at the start of the tick, so that a request queued while the elements run raises it
    // again.
    m_WantsRenderSafeRenderListUpdates = 0;
    if (s_RenderEffectLODRadiuses)
    {
        EffectAssetData* pData = m_pEffectAssetDataCopy ? m_pEffectAssetDataCopy : GetAssetData();
        if (pData)
        {
            DebugGraphics* pGraphics = DebugGraphics::Instance();
            const Vector position = m_EffectDesc.m_Matrix.GetTranslation();
            if (pData->GetLODDistance() > kUnset)
            {
                // The colour shows whether the effect has its data copy or is waiting unbuilt.
                pGraphics->SetColor(m_pEffectAssetDataCopy ? 0x0000FF00u : 0x00FF0000u);
                pGraphics->RenderSphere(position, pData->GetLODDistance(), 5);
            }
            if (pData->GetMinDistance() > kUnset)
            {
                pGraphics->SetColor(0x0000FFFFu);
                pGraphics->RenderSphere(position, pData->GetMinDistance(), 5);
            }
        }
    }

    Vector camera = GetMainCameraPosition();
    if (!m_Initialized && m_EffectDesc.m_pTrackingResourceHandle)
    {
        // The level-of-detail test follows the entity while nothing is built.
        Entity* pEntity = GetTrackedEntity();
        if (pEntity && pEntity->IsEnabled())
            pEntity->GetWorldMatrix(&m_EffectDesc.m_Matrix);
    }
    // Time runs on while the effect is out of range or paused, so an effect that nobody comes near
    // still ends.
    m_Duration -= deltaSeconds;

    if (!m_EffectDesc.m_IsReferenceEffect && !TestLODSuccess(&camera))
    {
        // The teardown is requested here and not done, because the elements may still be
        // registered with the render system.
        if (m_Initialized)
            m_WantsRenderSafeUninitialize = 1;
        return m_Duration > 0.0f ? 1 : 0;
    }
    // m_MinPaused stays set while the camera remains near, so the distance check further down does
    // not pause the elements again and they can finish.
    if (m_MinPaused && m_Duration <= 0.0f)
    {
        // Out of time while held: let the particles die out.
        TurnOff(0.0f);
        Pause(0);
    }
    if (!m_EffectDesc.m_IsReferenceEffect && !m_Initialized)
    {
        // An effect whose time ran out while it was unbuilt ends here instead of being built for
        // nothing. Otherwise the rebuild sets m_Duration afresh.
        if (m_Duration <= 0.0f)
            return 0;
        EffectDescription description = m_EffectDesc;
        return Initialize(description);
    }
    if (((m_EffectDesc.m_TrackPos || m_EffectDesc.m_TrackRot) && IsLoaded(m_EffectDesc.m_pTrackingResourceHandle)) ||
        m_EffectDesc.m_CameraEffect)
        UpdateMatrix();

    const int minPaused = TestMinDistSuccess(&camera);
    // Pause is called on a change of state only, not on each tick spent near the camera.
    if (!m_MinPaused && minPaused)
    {
        Pause(1);
        m_MinPaused = 1;
    }
    else if (m_MinPaused && !minPaused)
    {
        Pause(0);
        m_MinPaused = 0;
    }

    // The asset's time scale affects the elements but not m_Duration: at a scale of 2, a tick of
    // 0.1 s moves the elements by 0.2 s and takes 0.1 s off the duration.
    const float scaled = deltaSeconds * (m_pEffectAssetDataCopy ? m_pEffectAssetDataCopy->GetTimeScale() : 1.0f);
    int alive = 0;
    // All elements are ticked without an early exit, and one that is still running keeps the whole
    // effect alive.
    for (int i = 0; i < m_ElementCount; ++i)
        if (m_Elements[i]->Tick(scaled))
            alive = 1;
    return alive;
}

void Effect::Pause(int paused)
{
    for (int i = 0; i < m_ElementCount; ++i)
        m_Elements[i]->Pause(paused);
}

void Effect::TurnOff(float seconds)
{
    for (int i = 0; i < m_ElementCount; ++i)
        m_Elements[i]->TurnOff(seconds);
    // Zeroing the duration lets Tick drop the effect when it is out of range, without waiting for
    // its normal length.
    m_Duration = 0.0f;
}

void Effect::AddRenderableElement(Element* pElement)
{
    // Elements taken apart before the lists exist were never in the render system.
    if (!m_RenderAddList)
        return;
    // The list keeps a bare pointer that UpdateRenderables follows later, so the element must
    // still exist at that time.
    m_RenderAddList->Add(pElement);
    m_WantsRenderSafeRenderListUpdates = 1;
}

void Effect::RemoveRenderableElement(Element* pElement)
{
    if (!m_RenderRemoveList)
        return;
    m_RenderRemoveList->Add(pElement);
    m_WantsRenderSafeRenderListUpdates = 1;
}

void Effect::UpdateRenderables()
{
    RenderSystem* pRender = RenderSystem::Instance();
    ContainerList<Renderable*> renderables(16);
    // Removals go before additions, so an element queued in both lists ends up registered. The
    // lists are emptied even without a render system.
    if (m_RenderRemoveList)
    {
        for (int i = 0; i < m_RenderRemoveList->GetSize(); ++i)
        {
            renderables.Clear();
            (*m_RenderRemoveList)[i]->GetRenderables(&renderables);
            for (int j = 0; pRender && j < renderables.GetSize(); ++j)
                pRender->RemoveRenderable(renderables[j]);
        }
        m_RenderRemoveList->Clear();
    }
    if (m_RenderAddList)
    {
        for (int i = 0; i < m_RenderAddList->GetSize(); ++i)
        {
            renderables.Clear();
            (*m_RenderAddList)[i]->GetRenderables(&renderables);
            for (int j = 0; pRender && j < renderables.GetSize(); ++j)
                pRender->AddRenderable(renderables[j]);
        }
        m_RenderAddList->Clear();
    }
}

void Effect::GetRenderables(ContainerList<Renderable*>* pList)
{
    for (int i = 0; i < m_ElementCount; ++i)
        m_Elements[i]->GetRenderables(pList);
}

// On an unbuilt effect this just stores the matrix, which the distance tests and a later build
// then use.
void Effect::SetMatrix(const Matrix* pMatrix, int snap)
{
    m_EffectDesc.m_Matrix = *pMatrix;
    for (int i = 0; i < m_ElementCount; ++i)
        m_Elements[i]->SetMatrix(pMatrix);
    // The second call makes each element's previous matrix its current one: no trail along a jump.
    if (snap)
        for (int i = 0; i < m_ElementCount; ++i)
            m_Elements[i]->SetMatrix(pMatrix);
}

void Effect::SetPosition(const Vector& position)
{
    Matrix matrix = m_EffectDesc.m_Matrix;
    matrix.SetTranslation(position);
    SetMatrix(&matrix, 0);
}

// Sends the same matrix again, so that each element's previous matrix catches up with its current
// one and motion left from the last move ends.
void Effect::TouchMatrix()
{
    Matrix matrix = m_EffectDesc.m_Matrix;
    SetMatrix(&matrix, 0);
}

void Effect::SetTrackingData(ResourceHandle* pTracked, const char* pSubpartName, int trackPos, int trackRot)
{
    m_EffectDesc.m_TrackPos = trackPos;
    m_EffectDesc.m_TrackRot = trackRot;
    m_EffectDesc.m_pTrackingResourceHandle = pTracked;
    // The new handle is held at once, because later ticks follow it through the description.
    HoldHandles(m_EffectDesc.m_pHandle, pTracked);
    Matrix matrix = Math::IdentityMatrix;
    Entity* pEntity = GetTrackedEntity();
    if (pEntity)
    {
        Matrix world = Math::IdentityMatrix;
        pEntity->GetWorldMatrix(&world);
        if (pSubpartName && pSubpartName[0])
        {
            Matrix bone;
            // An unknown bone falls back to the entity's own matrix. With neither flag set that is
            // the full world matrix, unlike the call without a name, which gives identity.
            if (FindBone(pEntity, pSubpartName, &bone))
            {
                m_EffectDesc.m_UseSubpart = 1;
                matrix = Place(world, &bone, trackPos, trackRot);
            }
            else
            {
                VQASSERT(FALSE, "Effect:SetTrackingData: Unknown Sub part name:  %s  Using base matrix", pSubpartName);
                matrix = (trackPos || trackRot) ? Place(world, nullptr, trackPos, trackRot) : world;
            }
            std::strncpy(m_EffectDesc.m_SubpartName, pSubpartName, sizeof(m_EffectDesc.m_SubpartName) - 1);
            // strncpy adds no terminator when the name fills the buffer, so the last byte is set
            // by hand and longer names are cut.
            m_EffectDesc.m_SubpartName[sizeof(m_EffectDesc.m_SubpartName) - 1] = '\0';
        }
        else
        {
            matrix = Place(world, nullptr, trackPos, trackRot);
        }
    }
    SetMatrix(&matrix, 0);
}

void Effect::SetCameraTracking()
{
    const Matrix matrix = GetMainCameraMatrix();
    SetMatrix(&matrix, 0);
    // From now on Tick calls UpdateMatrix for this effect even without a tracked entity, and the
    // camera takes priority over any tracking set earlier.
    m_EffectDesc.m_CameraEffect = 1;
}

void Effect::SetViewAlways()
{
    for (int i = 0; i < m_ElementCount; ++i)
        m_Elements[i]->SetViewAlways();
}

void Effect::UpdateMatrix()
{
    Matrix matrix;
    if (m_EffectDesc.m_CameraEffect)
    {
        matrix = GetMainCameraMatrix();
    }
    else if (m_EffectDesc.m_UseSubpart)
    {
        Entity* pEntity = GetTrackedEntity();
        // With the entity gone the effect keeps its last matrix instead of jumping elsewhere.
        if (!pEntity)
            return;
        Matrix world = Math::IdentityMatrix;
        pEntity->GetWorldMatrix(&world);
        Matrix bone;
        // The bone is looked up again on each update, since animation moves it. If it is missing
        // this time, the entity's matrix is used.
        const bool found = FindBone(pEntity, m_EffectDesc.m_SubpartName, &bone);
        matrix = Place(world, found ? &bone : nullptr, m_EffectDesc.m_TrackPos, m_EffectDesc.m_TrackRot);
    }
    else if (!m_EffectDesc.m_TrackPos && !m_EffectDesc.m_TrackRot)
    {
        matrix = Math::IdentityMatrix;
    }
    else
    {
        Entity* pEntity = GetTrackedEntity();
        if (!pEntity)
            return;
        Matrix world = Math::IdentityMatrix;
        pEntity->GetWorldMatrix(&world);
        matrix = Place(world, nullptr, m_EffectDesc.m_TrackPos, m_EffectDesc.m_TrackRot);
    }
    SetMatrix(&matrix, 0);
}

void Effect::SetEmitterDims(Vector dims)
{
    // Stored as well as applied, so that Initialize can give the same size to the elements of a
    // rebuilt effect.
    m_EffectDesc.m_UseDims = 1;
    m_EffectDesc.m_Dims = dims;
    for (int i = 0; i < m_ElementCount; ++i)
        if (IsParticleType(m_Elements[i]))
            static_cast<ParticleSystemElement*>(m_Elements[i])->OverrideEmitterDims(dims);
}

ElementData* Effect::GetElementData(int index) const
{
    return m_pEffectAssetDataCopy ? m_pEffectAssetDataCopy->GetElement(index) : nullptr;
}

// When several elements share a name the last one is returned, whereas FindFrameSet returns its
// first match.
ElementData* Effect::GetElementData(const char* pName) const
{
    ElementData* pFound = nullptr;
    if (!m_pEffectAssetDataCopy || !pName)
        return nullptr;
    for (int i = 0; i < m_pEffectAssetDataCopy->GetElementCount(); ++i)
    {
        ElementData* pData = m_pEffectAssetDataCopy->GetElement(i);
        if (pData && std::strcmp(pData->GetName(), pName) == 0)
            pFound = pData;
    }
    return pFound;
}

FrameSetData* Effect::FindFrameSet(ResourceID id) const
{
    if (!m_pEffectAssetDataCopy)
        return nullptr;
    for (int i = 0; i < m_pEffectAssetDataCopy->GetFrameSetCount(); ++i)
    {
        FrameSetData* pFrameSet = m_pEffectAssetDataCopy->GetFrameSet(i);
        if (pFrameSet && pFrameSet->GetFrameSetID() == id)
            return pFrameSet;
    }
    return nullptr;
}

const char* Effect::GetName() const
{
    // An unloaded asset gives an empty string, not null, so the result can go straight into a
    // message.
    return IsLoaded(m_EffectDesc.m_pHandle) ? m_EffectDesc.m_pHandle->m_pResource->GetName() : "";
}

float Effect::GetDuration()
{
    // Without elements the length comes from the asset data, which gives an unbuilt effect a
    // duration to count down. With elements lasting 1.5, 4 and 2.5 seconds the result is 4.
    if (m_ElementCount == 0)
        return GetAssetDuration();
    float longest = 0.0f;
    for (int i = 0; i < m_ElementCount; ++i)
    {
        const float duration = m_Elements[i]->GetDuration();
        if (duration > longest)
            longest = duration;
    }
    return longest;
}

float Effect::GetAssetDuration() const
{
    EffectAssetData* pData = m_pEffectAssetDataCopy ? m_pEffectAssetDataCopy : GetAssetData();
    float longest = 0.0f;
    // Disabled elements count here too, so the result can be longer than that of the built
    // elements.
    for (int i = 0; pData && i < pData->GetElementCount(); ++i)
    {
        ElementData* pElement = pData->GetElement(i);
        if (pElement && pElement->GetFullDuration() > longest)
            longest = pElement->GetFullDuration();
    }
    return longest;
}

int Effect::UsesAsset(ResourceHandle* pHandle)
{
    if (pHandle == m_EffectDesc.m_pHandle)
        return 1;
    for (int i = 0; i < m_ElementCount; ++i)
        if (m_Elements[i]->UsesAsset(pHandle))
            return 1;
    return 0;
}

int Effect::Matches(ResourceHandle* pAsset, ResourceHandle* pTracked, const char* pSubpartName, int trackPos,
                    int trackRot) const
{
    if (pAsset != m_EffectDesc.m_pHandle)
        return 0;
    // For a camera effect with no tracked handle the asset alone decides, and the flags and
    // sub-part name are not compared.
    if (!pTracked && m_EffectDesc.m_CameraEffect)
        return 1;
    // A null name is treated as empty, which is how the description stores the lack of a sub-part.
    const char* pName = pSubpartName ? pSubpartName : "";
    return pTracked == m_EffectDesc.m_pTrackingResourceHandle && trackPos == m_EffectDesc.m_TrackPos &&
           trackRot == m_EffectDesc.m_TrackRot && std::strcmp(pName, m_EffectDesc.m_SubpartName) == 0;
}

int Effect::Validate()
{
    if (!m_EffectDesc.m_pHandle || !ResourceHandle::CheckResourceLoaded(m_EffectDesc.m_pHandle, __FILE__, __LINE__))
        return 0;
    for (int i = 0; i < m_ElementCount; ++i)
        if (!m_Elements[i]->Validate())
            return 0;
    return 1;
}

int Effect::InLOD()
{
    Vector camera = GetMainCameraPosition();
    return TestLODSuccess(&camera);
}

// Returns 1 when the effect is near enough to be built. A limit that is not set means in range at
// any distance, while missing data means out of range.
int Effect::TestLODSuccess(Vector* pCameraPosition)
{
    EffectAssetData* pData = m_pEffectAssetDataCopy ? m_pEffectAssetDataCopy : GetAssetData();
    if (!pData)
        return 0;
    const float limit = pData->GetLODDistanceSqr();
    if (limit < kUnset)
        return 1;
    // Measured in the X-Y plane only.
    Vector d = m_EffectDesc.m_Matrix.GetTranslation() - *pCameraPosition;
    d.vector.z = 0.0f;
    // Squares are compared to avoid a square root. With a limit of 100, an offset of (6, 7, 50)
    // gives 36 + 49 = 85 and passes, since height is ignored.
    return d.vector.x * d.vector.x + d.vector.y * d.vector.y < limit ? 1 : 0;
}

// Returns 1 when the camera is so close that the effect should be paused. Unlike the
// level-of-detail test, an unset limit gives 0, so such an effect is never held. The comparison is
// strict: with a limit of 25, an offset of (3, 4) is not too close.
int Effect::TestMinDistSuccess(Vector* pCameraPosition)
{
    EffectAssetData* pData = m_pEffectAssetDataCopy ? m_pEffectAssetDataCopy : GetAssetData();
    if (!pData)
        return 0;
    const float limit = pData->GetMinDistanceSqr();
    if (limit < kUnset)
        return 0;
    Vector d = m_EffectDesc.m_Matrix.GetTranslation() - *pCameraPosition;
    d.vector.z = 0.0f;
    return d.vector.x * d.vector.x + d.vector.y * d.vector.y < limit ? 1 : 0;
}

int Effect::ReloadAsset(ResourceHandle* pHandle, int keepScene)
{
    if (!UsesAsset(pHandle))
        return 0;
    EffectsSystem* pSystem = EffectsSystem::Instance();
    if (!keepScene)
        pSystem->RemoveEffectFromScene(this);
    // If the effect's own asset changed, the private copy is stale and everything is rebuilt from
    // the description. For any other asset the elements stay, and the particle elements are asked
    // to reload it themselves.
    if (pHandle == m_EffectDesc.m_pHandle)
    {
        RenderSafeUninitialize();
        EffectDescription description = m_EffectDesc;
        if (!Initialize(description))
            return 0;
        if (!keepScene)
            pSystem->AddEffectToScene(this);
        return 1;
    }
    int any = 0;
    for (int i = 0; i < m_ElementCount; ++i)
        if (IsParticleType(m_Elements[i]) && static_cast<ParticleSystemElement*>(m_Elements[i])->ReloadAsset(pHandle))
            any = 1;
    if (any && !keepScene)
        pSystem->AddEffectToScene(this);
    return any;
}
} // namespace Effects
