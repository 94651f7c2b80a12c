/*
 * Plays an authored camera placement or path through the shared cut camera, driven by script calls
 * on the entity's channel. Init reads the authored values, Bind builds the path and adds the
 * channel methods, and Unbind takes both away again. A "Start" call reaches OnStart, which hands
 * its arguments to the behaviour registered as "Cut" and either switches to it or, when it is
 * already current, only begins a new blend. The entity does not move the camera itself: its Tick
 * only draws a debug spline, and Start and Stop only queue events.
 */
#include "Tools/Engine/Camera/CameraEntity.h"

#include "Tools/Engine/Camera/CameraBehaviorEntity.h"
#include "Tools/Engine/Camera/CameraPath.h"
#include "Tools/Engine/Camera/CutCamera.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Physics/SplineComponent.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Spline.h"
#include "Tools/Engine/Foundation/String.h"

#include <cstring>
#include <strings.h>

Resource::DefaultSerializer<CameraEntity> CameraEntity::s_Serializer("QN.Data.Level.CameraEntityData");

VQ_DEFINE_RESOURCE_TYPE(CameraEntity, "CameraEntity", "Entity", &CameraEntity::s_Serializer)

namespace
{
RegistryBool g_RenderCameraSplines("Cameras", "RenderCameraSplines", false);

// Pi / 180, so an authored 60 becomes about 1.0472.
const float kDegreesToRadians = 0.01745329f;
// Yellow: alpha, red and green full, no blue.
const unsigned int kSplineColor = 0xFFFFFF00u;

// The order of the Add calls fixes the indices OnStart reads: 0 camera handle, 1 float for the
// cut, 2 and 3 blend type and rate going in, 4 and 5 the pair stored with the cut, 6 focal entity,
// 7 focal bone. Change both together.
ArgSig StartSig()
{
    ArgSig sig("Start");
    sig.AddResourceHandle();
    sig.AddFloat();
    sig.AddInt();
    sig.AddFloat();
    sig.AddInt();
    sig.AddFloat();
    sig.AddResourceHandle();
    sig.AddString();
    return sig;
}

// OnBlendOut reads index 1 as the blend type and 2 as the rate; the handle at 0 is not read.
ArgSig BlendOutSig()
{
    ArgSig sig("BlendOut");
    sig.AddResourceHandle();
    sig.AddInt();
    sig.AddFloat();
    return sig;
}

ArgSig StopSig()
{
    ArgSig sig("Stop");
    sig.AddResourceHandle();
    return sig;
}

// The number from the script must already be a CameraBlendType value, since the cast passes it on
// as it is.
CameraBlendType ToBlendType(int value)
{
    return static_cast<CameraBlendType>(value);
}

/// The cut camera of the behaviour entity, or null (asserting) when there is none.
CutCamera* FindCutCamera(CameraBehaviorEntity* pBehaviors)
{
    VQASSERT(pBehaviors, "CameraEntity - there is no camera behaviour entity to play the camera on");
    ResourceHandle* pHandle = pBehaviors ? pBehaviors->GetBehavior("Cut") : nullptr;
    // The handle is not counted for the caller, so it is not released. The dynamic_cast also gives
    // null when the behaviour under "Cut" is of another type, and callers then do nothing.
    return pHandle ? dynamic_cast<CutCamera*>(pHandle->m_pResource) : nullptr;
}
} // namespace

CameraEntity::CameraEntity()
    : m_WorldMatrix(Math::IdentityMatrix), m_pSplineComponent(nullptr), m_pCameraPath(nullptr), m_pAnimHandle(nullptr),
      m_TrackingDistance(0.0f), m_TargetLookOffset(0.0f, 0.0f, 0.0f), m_LookAtTarget(false), m_MaxFOV(0.0f),
      m_MinFOV(0.0f), m_MaxFOVDistance(0.0f), m_MinFOVDistance(0.0f), m_MaxHeight(0.0f), m_MinHeight(0.0f),
      m_MaxHeightDistance(0.0f), m_MinHeightDistance(0.0f), m_SplineType(SplineType_None),
      m_SplineTraversalType(SplineTraversalType_Frame), m_LESplineDuration(0.0f), m_pFocalEntity(nullptr),
      m_FocalBone{}
{
}

CameraEntity::~CameraEntity()
{
    // Uninit and Unbind null the pointer after deleting, so this only frees a path that neither
    // has removed.
    delete m_pCameraPath;
}

void CameraEntity::Init(ObjectSerializer* pSerializer)
{
    {
        // The inner block limits the base namespace to the entity part; the camera's own fields
        // below are read after it has ended.
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    pSerializer->ReadFloat("MaximumFOV", &m_MaxFOV);
    m_MaxFOV *= kDegreesToRadians;
    pSerializer->ReadFloat("MinimumFOV", &m_MinFOV);
    m_MinFOV *= kDegreesToRadians;
    pSerializer->ReadFloat("MaximumFOVDistance", &m_MaxFOVDistance);
    pSerializer->ReadFloat("MinimumFOVDistance", &m_MinFOVDistance);
    pSerializer->ReadFloat("MaximumHeight", &m_MaxHeight);
    pSerializer->ReadFloat("MinimumHeight", &m_MinHeight);
    pSerializer->ReadFloat("MaximumHeightDistance", &m_MaxHeightDistance);
    pSerializer->ReadFloat("MinimumHeightDistance", &m_MinHeightDistance);
    pSerializer->ReadBool("LookAtTarget", &m_LookAtTarget);
    pSerializer->ReadVector("TargetLookOffset", &m_TargetLookOffset);
    pSerializer->ReadFloat("TrackingDistance", &m_TrackingDistance);
    pSerializer->ReadResourceHandle("CameraPath", &m_pAnimHandle, false);
    pSerializer->ReadMatrix("WorldMatrix", &m_WorldMatrix);
    pSerializer->ReadFloat("LESplineDuration", &m_LESplineDuration);

    // Comes after the world matrix has been read, because a spline path is placed by that matrix
    // just below.
    m_pSplineComponent = dynamic_cast<SplineComponent*>(GetComponent("SplineComponent"));
    const char* pSplineType = pSerializer->GetEnumPointer("SplineType");
    // A missing or unknown name leaves SplineType_None, the fixed camera.
    m_SplineType = SplineType_None;
    if (pSplineType && std::strcmp(pSplineType, "LESpline") == 0)
    {
        m_SplineType = SplineType_LESpline;
        if (m_pSplineComponent)
            m_pSplineComponent->SetWorldMatrix(&m_WorldMatrix);
    }
    else if (pSplineType && std::strcmp(pSplineType, "Anim") == 0)
    {
        m_SplineType = SplineType_Anim;
    }
    const char* pTraversal = pSerializer->GetEnumPointer("SplineTraversalType");
    // Only the exact name "Frame" selects frame traversal; a missing or different name gives
    // distance, although the constructor starts with frame.
    m_SplineTraversalType = pTraversal && std::strcmp(pTraversal, "Frame") == 0 ? SplineTraversalType_Frame
                                                                                 : SplineTraversalType_Distance;

    ResourceID focal;
    // The handle is kept until Uninit releases it; a missing or empty id leaves it null.
    if (pSerializer->ReadResourceID("FocalEntity", &focal) && !focal.IsEmpty())
        m_pFocalEntity = ResourceSystem::Instance()->GetHandle(focal);
    pSerializer->ReadString("FocalBone", m_FocalBone, sizeof(m_FocalBone));
}

void CameraEntity::Uninit()
{
    // The path was initialised from the animation handle or the spline component, so it goes
    // before either is let go.
    delete m_pCameraPath;
    m_pCameraPath = nullptr;
    if (m_pAnimHandle)
        m_pAnimHandle->Release();
    m_pAnimHandle = nullptr;
    if (m_pFocalEntity)
        m_pFocalEntity->Release();
    m_pFocalEntity = nullptr;
    m_pSplineComponent = nullptr;
    Entity::Uninit();
}

void CameraEntity::SetMethods(bool add)
{
    Channel* pChannel = GetChannel();
    if (!pChannel)
        return;
    // Adding and removing build the maps from the same signatures, object and handlers, so no map
    // has to be stored between Bind and Unbind.
    MethodMap<CameraEntity> start(StartSig(), this, &CameraEntity::OnStart);
    MethodMap<CameraEntity> blendOut(BlendOutSig(), this, &CameraEntity::OnBlendOut);
    MethodMap<CameraEntity> stop(StopSig(), this, &CameraEntity::OnStop);
    if (add)
    {
        pChannel->AddMethod(start);
        pChannel->AddMethod(blendOut);
        pChannel->AddMethod(stop);
    }
    else
    {
        pChannel->RemoveMethod(start);
        pChannel->RemoveMethod(blendOut);
        pChannel->RemoveMethod(stop);
    }
}

void CameraEntity::Bind()
{
    SetMethods(true);
    // Deleting the old path first lets a repeated Bind rebuild it without a leak.
    delete m_pCameraPath;
    m_pCameraPath = nullptr;
    if (m_SplineType == SplineType_Anim)
    {
        if (m_pAnimHandle)
        {
            VQSetMemoryInfo(__FILE__, __LINE__);
            m_pCameraPath = new CameraPath;
            m_pCameraPath->Init(m_pAnimHandle, m_WorldMatrix);
        }
        else
        {
            VQASSERT(m_pAnimHandle, "CameraEntity::Bind - '%s': spline type is set to anim, but there is no anim property set.",
                     GetName());
        }
    }
    else if (m_SplineType == SplineType_LESpline)
    {
        VQSetMemoryInfo(__FILE__, __LINE__);
        m_pCameraPath = new CameraPath;
        // The spline component already carries the world matrix from Init, so the path gets the
        // identity; an animation has no placement of its own and gets the matrix above.
        m_pCameraPath->Init(m_pSplineComponent, Math::IdentityMatrix);
    }
    Entity::Bind();
    SetCanTick(true);
}

void CameraEntity::Unbind()
{
    // Undoes Bind in reverse order: entity binding, path, then channel methods.
    Entity::Unbind();
    delete m_pCameraPath;
    m_pCameraPath = nullptr;
    SetMethods(false);
}

void CameraEntity::Tick(float)
{
    if (m_SplineType != SplineType_LESpline || !g_RenderCameraSplines || !m_pSplineComponent ||
        !m_pSplineComponent->GetSpline())
        return;
    DebugGraphics* pGraphics = DebugGraphics::Instance();
    pGraphics->SetColor(kSplineColor);
    // The identity is enough, as the component's spline has already been placed in the world.
    pGraphics->RenderSpline(*m_pSplineComponent->GetSpline(), Math::IdentityMatrix, 0.5f, 3);
}

void CameraEntity::ResetWorldMatrix(const Matrix& matrix)
{
    m_WorldMatrix = matrix;
    if (m_pCameraPath)
        m_pCameraPath->InitTranform(matrix);
    // The spline is authored in the entity's space, so it moves with the entity.
    if (m_SplineType == SplineType_LESpline && m_pSplineComponent)
        m_pSplineComponent->SetWorldMatrix(&m_WorldMatrix);
}

void CameraEntity::Reset()
{
    // An animation camera bound without an animation has no path, so there is nothing to restart.
    if (m_SplineType == SplineType_Anim && m_pCameraPath)
        m_pCameraPath->Reset(m_pAnimHandle);
}

void CameraEntity::QueueOwnEvent(const char* pEventName)
{
    Channel* pChannel = GetChannel();
    if (!pChannel)
        return;
    ResourceHandle* pHandle = GetHandle();
    pChannel->QueueEvent(ArgList(pEventName, pHandle));
    // Released only after the event has been queued, since the argument list is built from this
    // handle.
    pHandle->Release();
}

void CameraEntity::Start()
{
    QueueOwnEvent("Started");
}

void CameraEntity::Stop()
{
    QueueOwnEvent("Stopped");
}

void CameraEntity::OnStart(const ArgList& list)
{
    CameraBehaviorEntity* pBehaviors = CameraBehaviorEntity::GetInstance();
    CutCamera* pCut = FindCutCamera(pBehaviors);
    if (!pCut)
        return;
    // Decides between two routes, because SetCurrentBehavior refuses the name of the behaviour
    // that is already current and so would start no blend. Inside "Cut", the camera entity being
    // played is stopped before SetCutParams replaces it.
    const bool insideCut = strcasecmp(pBehaviors->GetCurrentBehaviorName(), "Cut") == 0;
    if (insideCut)
        pCut->StopCameraEntity();
    pCut->SetCutParams(list.GetResourceHandle(0), list.GetFloat(1), true, ToBlendType(list.GetInt(4)),
                       list.GetFloat(5));

    // A null handle or one with an empty id falls back to the authored focal entity. The bone is
    // chosen separately: only a null string takes the authored bone, while an empty one is passed
    // on as given.
    ResourceHandle* pFocal = list.GetResourceHandle(6);
    if (!pFocal || pFocal->GetResourceID().IsEmpty())
        pFocal = m_pFocalEntity;
    const char* pBone = list.GetString(7);
    pCut->SetFocalEntity(pFocal, pBone ? pBone : m_FocalBone);

    // The blend or switch comes last, once the cut camera has its new entity and focus.
    if (insideCut)
        pCut->BeginBlend(ToBlendType(list.GetInt(2)), list.GetFloat(3));
    else
        pBehaviors->SetCurrentBehavior("Cut", true, ToBlendType(list.GetInt(2)), list.GetFloat(3));
}

// Blends whichever behaviour is current, "Cut" or not, and does not switch to another.
void CameraEntity::OnBlendOut(const ArgList& list)
{
    CameraBehaviorEntity* pBehaviors = CameraBehaviorEntity::GetInstance();
    if (!pBehaviors)
        return;
    ResourceHandle* pHandle = pBehaviors->GetBehavior(pBehaviors->GetCurrentBehaviorName());
    if (pHandle && pHandle->m_pResource)
        static_cast<CameraBehavior*>(pHandle->m_pResource)->BeginBlend(ToBlendType(list.GetInt(1)), list.GetFloat(2));
}

void CameraEntity::OnStop(const ArgList&)
{
    // The entity keeps no playing state of its own, so stopping is left to the cut camera.
    if (CutCamera* pCut = FindCutCamera(CameraBehaviorEntity::GetInstance()))
        pCut->Exit();
}
