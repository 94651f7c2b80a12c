/*
 * Drives the camera from a camera entity while keeping track of a focal entity. SetCutParams and
 * SetFocalEntity store the two handles, and SwitchOn restarts the time and the look-point filter
 * before the base starts its blend. Each Tick refreshes the focal point, smooths the look point,
 * works out position, orientation and size from the path or the fixed placement, and then runs the
 * base tick. Only after that does the time advance and CheckDone decide whether to call Exit. The
 * bone readers are a static table shared by all cuts.
 */
#include "Tools/Engine/Camera/CutCamera.h"

#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Camera/CameraEntity.h"
#include "Tools/Engine/Camera/CameraPath.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Anim/KeyframeBlendedAnim.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Core/ResourceType.h"
#include "Tools/Engine/Foundation/DebugOverlay.h"
#include "Tools/Engine/Foundation/Filter.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/String.h"

#include <cfloat>
#include <cstdio>
#include <cstring>

VQ_DEFINE_RESOURCE_TYPE(CutCamera, "CutCamera", "CameraBehavior", nullptr)

namespace
{
const char kCameraInfoPage[] = "CameraInfo";
const float kLookPointTimeConstant = 0.3f;

// Pairs a type name, of at most 32 characters and its terminator, with the reader for that type.
struct BoneReaderEntry
{
    char m_Type[33];
    CutCamera::BoneMatrixReader m_Reader;
};
// Only the first s_NumBoneReaders entries are in use, and each type name occurs at most once
// because SetBoneMatrixReader replaces a match instead of adding a second.
BoneReaderEntry s_BoneReaders[4];
int s_NumBoneReaders = 0;

CutCamera::BoneMatrixReader FindBoneReader(const ResourceType* pType)
{
    // Walks from the entity's own type towards its bases, so the reader of the nearest registered
    // type wins over one registered for a more general type.
    for (; pType; pType = pType->GetBaseType())
        for (int i = 0; i < s_NumBoneReaders; ++i)
            if (std::strcmp(s_BoneReaders[i].m_Type, pType->ToString()) == 0)
                return s_BoneReaders[i].m_Reader;
    return nullptr;
}

/// The world up made perpendicular to the look direction.
void LookAt(const Vector& from, const Vector& to, Vector* pLook, Vector* pUp)
{
    // Two cross products give an up vector at right angles to the look direction: for a look of
    // (0, 0, 1) the side is (-1, 0, 0) and the up is (0, 1, 0).
    Math::Normalize(pLook, to - from);
    Vector side;
    Math::CrossProduct(&side, *pLook, Math::YVector);
    Math::CrossProduct(pUp, side, *pLook);
}
} // namespace

void CutCamera::SetBoneMatrixReader(const char* pEntityType, BoneMatrixReader reader)
{
    for (int i = 0; i < s_NumBoneReaders; ++i)
    {
        if (std::strcmp(s_BoneReaders[i].m_Type, pEntityType) != 0)
            continue;
        // A null reader removes the entry by moving the last one into its slot. This changes the
        // order, which does not matter because lookups go by unique name.
        if (reader)
            s_BoneReaders[i].m_Reader = reader;
        else
            s_BoneReaders[i] = s_BoneReaders[--s_NumBoneReaders];
        return;
    }
    // Removing a type that was never registered does nothing.
    if (!reader)
        return;
    // The check below repeats the condition so that a full table is left unchanged even if the
    // assertion lets execution go on.
    VQASSERT(s_NumBoneReaders < 4, "CutCamera::SetBoneMatrixReader - no room for %s", pEntityType);
    if (s_NumBoneReaders >= 4)
        return;
    String::Copy(s_BoneReaders[s_NumBoneReaders].m_Type, pEntityType, sizeof(s_BoneReaders[0].m_Type));
    s_BoneReaders[s_NumBoneReaders++].m_Reader = reader;
}

CutCamera::CutCamera()
    : m_pResourceHandle(nullptr), m_FocalBone{}, m_pObjectPosFilter(nullptr), m_pCameraHandle(nullptr),
      m_TimeOn(-1.0f), m_CutDuration(-1.0f), m_BlendOutType(BlendType_None), m_BlendOutRate(0.0f),
      m_ResetToDefault(true), m_IsPaused(false), m_ObjectPosition(0.0f, 0.0f, 0.0f)
{
}

CutCamera::~CutCamera()
{
    delete m_pObjectPosFilter;
}

bool CutCamera::Init(Camera* pCamera, const char* pName)
{
    bool result = CameraBehavior::Init(pCamera, pName);
    // Deleting the earlier filter lets Init run again without leaking it; on the first run the
    // pointer is null.
    delete m_pObjectPosFilter;
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pObjectPosFilter = new VectorFilter(Vector(0.0f, 0.0f, 0.0f), kLookPointTimeConstant, FLT_MAX);
    m_TimeOn = -1.0f;
    return result;
}

void CutCamera::Uninit()
{
    if (m_pCameraHandle)
        m_pCameraHandle->Release();
    if (m_pResourceHandle)
        m_pResourceHandle->Release();
    // The pointers are cleared below so that the destructor does not delete the filter a second
    // time and a later Uninit does not release the handles again.
    delete m_pObjectPosFilter;
    m_pCameraHandle = nullptr;
    m_pResourceHandle = nullptr;
    m_pObjectPosFilter = nullptr;
    Resource::Uninit();
}

CameraEntity* CutCamera::GetPlayedEntity() const
{
    // A handle that is set but not loaded counts as no entity, as does a resource of another type,
    // for which the cast gives null. Callers therefore test the result each time instead of
    // keeping it.
    if (!m_pCameraHandle || !ResourceHandle::CheckResourceLoaded(m_pCameraHandle, __FILE__, __LINE__))
        return nullptr;
    return dynamic_cast<CameraEntity*>(m_pCameraHandle->m_pResource);
}

Entity* CutCamera::GetFocalResource() const
{
    if (!m_pResourceHandle || !ResourceHandle::CheckResourceLoaded(m_pResourceHandle, __FILE__, __LINE__))
        return nullptr;
    return dynamic_cast<Entity*>(m_pResourceHandle->m_pResource);
}

void CutCamera::SetFocalEntity(ResourceHandle* pEntity, const char* pBone)
{
    // The new reference is taken before the old one is released, so passing the handle already
    // held cannot drop its last reference in between.
    if (pEntity)
        pEntity->AddRef();
    if (m_pResourceHandle)
        m_pResourceHandle->Release();
    m_pResourceHandle = pEntity;
    String::Copy(m_FocalBone, pBone ? pBone : "", sizeof(m_FocalBone));
}

void CutCamera::SetCutParams(ResourceHandle* pCameraHandle, float cutDuration, bool resetToDefault,
                             CameraBlendType blendOutType, float blendOutRate)
{
    VQASSERT(pCameraHandle || cutDuration >= 0.0f,
             "CutCamera::SetCutParams - trying to set invalid params - you need to specify either a CameraEntity or a "
             "duration!");
    // Referenced before the old one goes, in case both are the same entity.
    if (pCameraHandle)
        pCameraHandle->AddRef();
    if (m_pCameraHandle)
        m_pCameraHandle->Release();
    m_pCameraHandle = pCameraHandle;
    m_CutDuration = cutDuration;
    m_BlendOutType = blendOutType;
    m_BlendOutRate = blendOutRate;
    m_ResetToDefault = resetToDefault;
    // Runs after the handle has been replaced, so it is the new entity that is reset, and only if
    // it is already loaded.
    if (CameraEntity* pEntity = GetPlayedEntity())
        pEntity->Reset();
}

Vector CutCamera::LookPointOf(Entity* pFocal, CameraEntity* pEntity, const Vector& objectPosition) const
{
    const Matrix* pWorld = pFocal->GetWorldMatrix();
    if (!pEntity || !pWorld)
        return objectPosition;
    Vector lookPoint;
    // The offset is given in the focal entity's own space, so the look point moves and turns with
    // that entity.
    Math::Transform(&lookPoint, pEntity->m_TargetLookOffset, *pWorld);
    return lookPoint;
}

bool CutCamera::SwitchOn(int resetToDefault, CameraBlendType blendType, float blendRate)
{
    // Must come before the base call: Reset ends any blend, and in the other order it would cancel
    // the one the base is about to start.
    Reset();
    return CameraBehavior::SwitchOn(resetToDefault, blendType, blendRate);
}

void CutCamera::Reset()
{
    // Without a loaded focal entity only the time restarts; the camera entity is not started, and
    // the filter and any blend stay as they are.
    if (Entity* pFocal = GetFocalResource())
    {
        pFocal->GetPosition(&m_ObjectPosition);
        CameraEntity* pEntity = GetPlayedEntity();
        if (pEntity)
            pEntity->Start();
        Vector lookPoint = LookPointOf(pFocal, pEntity, m_ObjectPosition);
        // Puts the filter directly on the new look point, so the view does not glide there from
        // the previous cut's target.
        if (m_pObjectPosFilter)
            m_pObjectPosFilter->Reset(lookPoint, FLT_MAX, FLT_MAX);
        EndBlend();
    }
    m_TimeOn = 0.0f;
}

void CutCamera::ReadFocalBone(Entity* pFocal, const char* pBone)
{
    BoneMatrixReader reader = FindBoneReader(pFocal->GetResourceType());
    if (!reader)
    {
        VQASSERT(FALSE, "Trying to use a focal bone name ('%s') on a resource that isn't supported.\n", pBone);
        return;
    }
    Matrix bone;
    // When the reader fails, the focal point keeps its last value, so the camera goes on aiming at
    // the last known place.
    if (reader(pFocal, pBone, &bone))
        m_ObjectPosition = bone.GetTranslation();
}

void CutCamera::Tick(float deltaSeconds)
{
    if (!m_pCamera)
        return;
    CameraEntity* pEntity = GetPlayedEntity();
    Entity* pFocal = GetFocalResource();
    // Without a focal entity the last known focal point stays in use.
    Vector lookPoint = m_ObjectPosition;
    if (pFocal)
    {
        // A bone is read only when the shot looks at its target and the camera entity names one;
        // otherwise the entity's own position serves.
        if (pEntity && pEntity->m_LookAtTarget && pEntity->m_FocalBone[0])
            ReadFocalBone(pFocal, pEntity->m_FocalBone);
        else
            pFocal->GetPosition(&m_ObjectPosition);
        lookPoint = LookPointOf(pFocal, pEntity, m_ObjectPosition);
    }
    else if (pEntity)
    {
        VQASSERT(FALSE == pEntity->m_LookAtTarget,
                 "LookAtTarget set for camera entity, but no focal point object is specified");
    }
    // Only the look point is smoothed. m_ObjectPosition stays raw, and a path measures its size
    // from that raw point.
    if (m_pObjectPosFilter)
        lookPoint = m_pObjectPosFilter->Update(lookPoint, deltaSeconds);

    // Without a camera entity the cut holds the camera where it is.
    if (pEntity)
    {
        Vector position, look, up;
        float size;
        CameraPath* pPath = pEntity->m_pCameraPath;
        // A spline path without vertices has nothing to follow: it plays as a fixed camera.
        if (pPath && pPath->GetTotalFrames() == 0 && !pPath->GetKeyframeAnim())
            pPath = nullptr;
        if (pPath)
        {
            // Both points are handed over because they serve different ends: the raw one for the
            // distance that sets the size, the smoothed one for the direction of view.
            ComputePathCameraData(m_ObjectPosition, lookPoint, &position, &look, &up, &size);
        }
        else
        {
            position = pEntity->m_WorldMatrix.GetTranslation();
            // Unlike a path, a fixed placement measures the distance to the smoothed look point.
            size = ComputeFOV(position, lookPoint);
            if (pEntity->m_LookAtTarget)
            {
                LookAt(position, lookPoint, &look, &up);
            }
            else
            {
                look = pEntity->m_WorldMatrix.GetLook();
                up = pEntity->m_WorldMatrix.GetUp();
            }
        }
        m_pCamera->SetPosition(position);
        m_pCamera->SetOrientation(look, up);
        if (m_pCamera->IsOrthographic())
        {
            float aspect = 1.0f;
            m_pCamera->GetAspectRatio(&aspect);
            // The size is the width, and the height follows from the aspect ratio: a width of 16
            // at an aspect of 1.6 gives a height of 10.
            m_pCamera->SetOrthographicDimensions(size, size / aspect);
        }
        else
        {
            m_pCamera->SetFOV(size);
        }
        ShowCameraEntity(pEntity);
    }

    // Has to follow the placement above, since the base blends and applies the modifiers on top of
    // what the camera holds now.
    CameraBehavior::Tick(deltaSeconds);
    // The time moves on after the camera was placed, so the first tick after a reset shows the
    // move at time 0.
    if (!m_IsPaused)
    {
        m_TimeOn += deltaSeconds;
        CheckDone();
    }
}

void CutCamera::ShowCameraEntity(CameraEntity* pEntity)
{
    DebugOverlay* pOverlay = DebugOverlay::Instance();
    if (pOverlay->GetNumPages() == 0 || !pOverlay->IsPageDisplayed(kCameraInfoPage))
        return;
    pOverlay->SetPage(kCameraInfoPage);
    char line[256];
    const char* pName = pEntity->GetName();
    // An entity with a null or empty name is shown by its resource ID.
    std::snprintf(line, sizeof(line), "Camera: %s", pName && pName[0] ? pName : pEntity->GetResourceID().ToString());
    pOverlay->PrintLine(line, 0xFFFFFFFFu);
    CameraPath* pPath = pEntity->m_pCameraPath;
    ResourceHandle* pAnim = pEntity->m_pAnimHandle;
    if (pPath && pPath->GetKeyframeAnim() && pAnim && pAnim->m_pResource)
    {
        std::snprintf(line, sizeof(line), "  Anim: %s", pAnim->m_pResource->GetName());
        pOverlay->PrintLine(line, 0xFFFFFFFFu);
    }
}

void CutCamera::PauseTick(float deltaSeconds)
{
    // The flag is set just for this one call, so the next ordinary Tick counts time again.
    m_IsPaused = true;
    Tick(deltaSeconds);
    m_IsPaused = false;
}

float CutCamera::ComputeFOV(Vector cameraPosition, Vector objectPosition)
{
    CameraEntity* pEntity = GetPlayedEntity();
    if (!pEntity || !m_pCamera)
        return 0.0f;
    const bool orthographic = m_pCamera->IsOrthographic();
    const float minValue = orthographic ? pEntity->m_MinHeight : pEntity->m_MinFOV;
    const float maxValue = orthographic ? pEntity->m_MaxHeight : pEntity->m_MaxFOV;
    const float minDistance = orthographic ? pEntity->m_MinHeightDistance : pEntity->m_MinFOVDistance;
    const float maxDistance = orthographic ? pEntity->m_MaxHeightDistance : pEntity->m_MaxFOVDistance;
    // With equal limits there is no ramp, and the distance does not matter.
    if (minValue == maxValue)
        return minValue;
    if (!pEntity->m_LookAtTarget)
        return maxValue;
    // Height is left out: only the distance in the horizontal plane counts, so a target that rises
    // or falls does not change the size.
    const float dx = objectPosition.GetX() - cameraPosition.GetX();
    const float dz = objectPosition.GetZ() - cameraPosition.GetZ();
    const float distance = Math::Sqrt(dx * dx + dz * dz);
    // Equal distances make a step: the limit of the ramp as its two ends meet.
    if (maxDistance == minDistance)
        return distance >= maxDistance ? minValue : maxValue;
    // The size shrinks as the distance grows: with values 30 to 60 and distances 10 to 40, a
    // distance of 20 gives 30 + 30 * 20 / 30 = 50. A distance of 50 would give 20 and is clamped
    // to 30.
    float value = minValue + (maxValue - minValue) * (maxDistance - distance) / (maxDistance - minDistance);
    return Math::Clamp(value, minValue, maxValue);
}

float CutCamera::PathDuration(CameraEntity* pEntity) const
{
    CameraPath* pPath = pEntity ? pEntity->m_pCameraPath : nullptr;
    // The cut's own duration counts only when there is no path; with one, the clip's length or the
    // entity's spline duration decides.
    if (!pPath)
        return m_CutDuration;
    if (pEntity->m_SplineType == SplineType_Anim && pPath->GetKeyframeAnim())
        return pPath->GetKeyframeAnim()->GetDuration();
    return pEntity->m_LESplineDuration;
}

void CutCamera::ComputePathCameraData(Vector objectPosition, Vector lookPoint, Vector* pPosition, Vector* pLook,
                                      Vector* pUp, float* pSize)
{
    CameraEntity* pEntity = GetPlayedEntity();
    CameraPath* pPath = pEntity ? pEntity->m_pCameraPath : nullptr;
    // Leaves all outputs unwritten, so the caller must make sure that there is a path, as Tick
    // does.
    if (!pPath)
        return;
    // What a spline path does not give comes from the entity, as for a fixed camera.
    *pPosition = pEntity->m_WorldMatrix.GetTranslation();
    *pLook = pEntity->m_WorldMatrix.GetLook();
    *pUp = pEntity->m_WorldMatrix.GetUp();
    const bool anim = pPath->GetKeyframeAnim() != nullptr;
    *pSize = 0.0f;

    const float duration = PathDuration(pEntity);
    // A path of no length is over at once.
    float t = duration > 0.0f ? m_TimeOn / duration : 1.0f;
    t = Math::Clamp(t, 0.0f, 1.0f);
    // At 1.02 s into a 2.5 s clip of 75 frames, t is 0.408 and the position 30.6, which means
    // frame 30 and a fraction of 0.6.
    const float framePosition = t * static_cast<float>(pPath->GetTotalFrames());
    const int frame = static_cast<int>(framePosition);
    // The two ends are read directly. At t = 1 the frame equals the frame count, which
    // GetKeyFrameData accepts, whereas the interpolating call would hold it to the last index.
    if (t == 0.0f || t == 1.0f)
        pPath->GetCameraData(frame, pPosition, pLook, pUp, pSize);
    else
        pPath->GetInterpolatedCameraData(frame, framePosition - static_cast<float>(frame), pPosition, pLook, pUp,
                                         pSize);
    // A spline path has no size of its own, so the distance supplies it. An animation keeps its
    // "FOV" value unless the entity looks at its target, in which case the block below replaces
    // it.
    if (!anim)
        *pSize = ComputeFOV(*pPosition, objectPosition);
    if (pEntity->m_LookAtTarget)
    {
        LookAt(*pPosition, lookPoint, pLook, pUp);
        *pSize = ComputeFOV(*pPosition, objectPosition);
    }
}

void CutCamera::CheckDone()
{
    // Exactly -1 means that the cut runs until something else stops it, even when its path has a
    // finite length.
    if (m_CutDuration == -1.0f)
        return;
    // A duration of 0 ends the cut on its first unpaused tick.
    if (m_TimeOn >= PathDuration(GetPlayedEntity()))
        Exit();
}

void CutCamera::Exit()
{
    ResourceSystem* pResources = ResourceSystem::Instance();
    if (pResources->DoesTypeExist("CameraBehaviorEntity"))
    {
        Channel* pChannel =
            pResources->GetResourceTypeChannel(*pResources->GetResourceType("CameraBehaviorEntity"));
        // This handle is released at the end of the block, after the event that carries it has
        // been sent.
        ResourceHandle* pOwn = GetHandle();
        ArgList list("CameraBehaviorDone");
        list.PackResourceHandle(pOwn);
        // These three values are the ones stored by SetCutParams and describe how to leave the
        // cut, not how it was entered.
        list.PackBool(m_ResetToDefault);
        list.PackInt(m_BlendOutType);
        list.PackFloat(m_BlendOutRate);
        if (pChannel)
            pChannel->SendEvent(list);
        pOwn->Release();
    }
    // Runs even when the type "CameraBehaviorEntity" does not exist and no event was sent.
    StopCameraEntity();
}

void CutCamera::StopCameraEntity()
{
    if (CameraEntity* pEntity = GetPlayedEntity())
        pEntity->Stop();
}
