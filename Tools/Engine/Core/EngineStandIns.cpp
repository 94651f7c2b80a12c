#include "Tools/Engine/Core/EngineStandIns.h"

#include "Platform/Console/GX/VI.h"
#include "Platform/Console/SC.h"
#include "Tools/Engine/Camera/Camera.h"

#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/PlaceholderAsset.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Data/XMLReader.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Render/RenderHooks.h"
#include "Tools/Engine/Render/Renderable.h"
#include "Tools/Engine/Wii/WiiFileInputStream.h"

#include <cstdio>
#include <cstring>

namespace
{
RegistryBool s_TVisPAL("Renderer", "TVisPAL", false);
RenderSystem* s_pActiveRenderSystem = nullptr;
int s_HBMFramesLeft = 0;
unsigned int s_HBMTicks = 0;
bool s_GSystemStarted = false;
SWFInputMap* s_pInputMap = nullptr;
} // namespace

PhysicsSystem* PhysicsSystem::Instance()
{
    static PhysicsSystem* s_pInstance = new PhysicsSystem;
    return s_pInstance;
}

void PhysicsSystem::Init()
{
    StartResource(ObjectState::State_None);
}

void PhysicsSystem::InitWorld()
{
    m_WorldCreated = true;
}

int PhysicsSystem::CountSteps(float deltaSeconds, bool isPAL)
{
    const float step = isPAL ? 0.04f : 0.0333667f;
    int steps = 0;
    float remaining = deltaSeconds;
    while (remaining >= step + 1.0f / 120.0f)
    {
        ++steps;
        remaining -= step;
    }
    if (remaining > 1.0f / 8388608.0f)
        ++steps;
    return steps;
}

void PhysicsSystem::FinishPhysics()
{
    if (!m_WorldCreated || ResourceSystem::Instance()->IsPaused())
        return;
    m_StepCount += static_cast<unsigned int>(CountSteps(Engine::Instance()->GetDeltaSeconds(), s_TVisPAL));
}

void PhysicsSystem::Uninit()
{
    StopResource();
}

bool WiiHBMManager::IsHBMActive()
{
    return s_HBMFramesLeft > 0;
}

bool WiiHBMManager::CanHBMActivate()
{
    return s_HBMFramesLeft > 0;
}

bool WiiHBMManager::TickHBM(float)
{
    ++s_HBMTicks;
    if (s_HBMFramesLeft > 0)
        --s_HBMFramesLeft;
    return s_HBMFramesLeft > 0;
}

void WiiHBMManager::TestOpen(int frames)
{
    s_HBMFramesLeft = frames > 0 ? frames : 0;
}

unsigned int WiiHBMManager::TestGetTickCount()
{
    return s_HBMTicks;
}

void Renderer::GetBackBufferRect(ShortRect* pRect) const
{
    pRect->m_Top = 0;
    pRect->m_Left = 0;
    pRect->m_Right = 640;
    pRect->m_Bottom = 456;
}

float Renderer::GetAspectRatio() const
{
    return SCGetAspectRatio() == SC_ASPECT_RATIO_16x9 ? 16.0f / 9.0f : 4.0f / 3.0f;
}

RenderSystem* RenderSystem::Instance()
{
    return s_pActiveRenderSystem;
}

void RenderSystem::SetActiveRenderSystem(RenderSystem* pRenderSystem)
{
    s_pActiveRenderSystem = pRenderSystem;
    // Cameras made from now on take the active renderer's aspect ratio.
    g_CameraHooks.m_pGetAspectRatio = nullptr;
    g_RenderHooks = RenderHooks();
    if (pRenderSystem)
    {
        g_CameraHooks.m_pGetAspectRatio = []() { return RenderSystem::Instance()->GetRenderer()->GetAspectRatio(); };
        g_RenderHooks.m_pGetCurrentFrameNumber = []()
        { return RenderSystem::Instance()->GetRenderer()->GetCurrentFrameNumber(); };
        g_RenderHooks.m_pGetBackBufferRect = [](ShortRect* pRect)
        { RenderSystem::Instance()->GetRenderer()->GetBackBufferRect(pRect); };
        g_RenderHooks.m_pSetLevelEditorMode = [](int enable)
        { RenderSystem::Instance()->GetRenderer()->SetLevelEditorMode(enable); };
        g_RenderHooks.m_pGetViewport = [](const char* pName) { return RenderSystem::Instance()->GetViewport(pName); };
    }
}

IViewport* RenderSystem::AddViewport(const char* pName)
{
    int index = m_NumViewports;
    for (int i = 0; i < m_NumViewports; ++i)
        if (std::strcmp(m_pViewports[i]->GetName(), pName) == 0)
            index = i;
    VQASSERT(index == m_NumViewports, "Viewport %s already exists in DefaultRenderSystem", pName);
    if (index == MAX_VIEWPORTS)
        return nullptr;
    AllocationScope scope("Engine", "RenderSystem::AddViewport");
    Viewport* pViewport = new Viewport;
    pViewport->Init(nullptr, pName);
    if (index < m_NumViewports)
        delete m_pViewports[index];
    else
        ++m_NumViewports;
    m_pViewports[index] = pViewport;
    return pViewport;
}

void RenderSystem::RemoveViewport(const char* pName)
{
    for (int i = 0; i < m_NumViewports; ++i)
    {
        if (std::strcmp(m_pViewports[i]->GetName(), pName) != 0)
            continue;
        delete m_pViewports[i];
        std::memmove(&m_pViewports[i], &m_pViewports[i + 1], sizeof(m_pViewports[0]) * (m_NumViewports - i - 1));
        m_pViewports[--m_NumViewports] = nullptr;
        return;
    }
}

IViewport* RenderSystem::GetViewport(const char* pName)
{
    for (int i = 0; i < m_NumViewports; ++i)
        if (std::strcmp(m_pViewports[i]->GetName(), pName) == 0)
            return m_pViewports[i];
    return nullptr;
}

void RenderSystem::GetViewports(IViewport** ppViewports, int* pCount, int capacity)
{
    int count = 0;
    for (int i = 0; i < m_NumViewports && count < capacity; ++i)
        ppViewports[count++] = m_pViewports[i];
    *pCount = count;
}

void RenderSystem::SetupFrame(Camera* pCamera, bool)
{
    m_FrameSetUp = true;
    ++m_SetupFrames;
    m_pFrameCamera = pCamera;
    if (pCamera && m_NumViewports > 0 && pCamera == m_pViewports[0]->GetCamera())
    {
        ++m_ViewportFrames;
        String::Copy(m_FramingViewport, m_pViewports[0]->GetName(), sizeof(m_FramingViewport));
    }
}

void RenderSystem::StartFrame()
{
    VQASSERT(m_FrameSetUp, "RenderSystem::StartFrame - no frame was set up");
    m_FrameSetUp = false;
    m_FrameRendering = true;
    ++m_StartedFrames;
    Renderable::ResetObjectIds();
}

void RenderSystem::FinishFrame()
{
    if (m_FrameRendering)
        VIWaitForRetrace();
    m_FrameRendering = false;
    m_Renderer.FinishFrame();
}

void RenderSystem::Uninit()
{
    // What the picture was framed with, until frames can be compared: the boot test reads it.
    if (m_SetupFrames > 0)
        std::fprintf(stderr, "RenderSystem: %u of %u frames set up with the camera of \"%s\"\n", m_ViewportFrames,
                     m_SetupFrames, m_FramingViewport);
    while (m_NumViewports > 0)
        RemoveViewport(m_pViewports[0]->GetName());
    StopResource();
    // Clears the hooks too: cameras and renderables made later must not reach a render system gone.
    if (s_pActiveRenderSystem == this)
        SetActiveRenderSystem(nullptr);
}

void DefaultRenderSystem::Init()
{
    AllocationScope scope("Engine", "DefaultRenderSystem");
    StartResource(ObjectState::State_None);
}

SoundSystem* SoundSystem::Instance()
{
    static SoundSystem* s_pInstance = new SoundSystem;
    return s_pInstance;
}

void SoundSystem::Init(int, int, int, bool)
{
    // Without Enabled and Running the resource passes skip it; the engine ticks it.
    StartResource(ObjectState::State_CanTick | ObjectState::State_CanPauseTick);
}

bool SoundSystem::GetStreamingSound(const char* resourceId, PlayingStreamRecord* pRecord)
{
    if (!m_Playing || !m_pStreamId || std::strcmp(resourceId, m_pStreamId) != 0)
        return false;
    pRecord->resourceId = m_pStreamId;
    pRecord->position = m_Position;
    pRecord->length = m_Length;
    return true;
}

bool SoundSystem::GetStreamingSound(const char* resourceId, StreamingStartRecord* pRecord)
{
    if (!m_Pending || !m_pStreamId || std::strcmp(resourceId, m_pStreamId) != 0)
        return false;
    pRecord->resourceId = m_pStreamId;
    return true;
}

void SoundSystem::TestSetStream(const char* resourceId, bool playing, bool pending, unsigned int positionMs,
                                unsigned int lengthMs)
{
    m_pStreamId = resourceId;
    m_Playing = playing;
    m_Pending = pending;
    m_Position = positionMs;
    m_Length = lengthMs;
}

void SoundSystem::Uninit()
{
    StopResource();
}

Effects::EffectsSystem* Effects::EffectsSystem::Instance()
{
    static EffectsSystem* s_pInstance = new EffectsSystem;
    return s_pInstance;
}

void Effects::EffectsSystem::Init()
{
    StartResource(ObjectState::State_CanTick | ObjectState::State_Enabled | ObjectState::State_Visible |
                  ObjectState::State_Running);
}

void Effects::EffectsSystem::Uninit()
{
    StopResource();
}

void GSystem::Init(const GMemoryHeapDesc&, GSysAllocQN*)
{
    s_GSystemStarted = true;
}

void GSystem::Destroy()
{
    s_GSystemStarted = false;
}

bool GSystem::IsStarted()
{
    return s_GSystemStarted;
}

SWFExternalInterface* SWFExternalInterface::Instance()
{
    static SWFExternalInterface* s_pInstance = new SWFExternalInterface;
    return s_pInstance;
}

SWFInputMap* SWFInputMap::Instance()
{
    if (!s_pInputMap)
        s_pInputMap = new SWFInputMap;
    return s_pInputMap;
}

void SWFInputMap::Delete()
{
    delete s_pInputMap;
    s_pInputMap = nullptr;
}

ResourceType* StandInResource::GetResourceType() const
{
    return ResourceSystem::Instance()->GetResourceType(m_pTypeName);
}

Resource* StandInSerializer::Alloc()
{
    VQSetMemoryInfo("EngineStandIns.cpp", __LINE__);
    ResourceType* pAssetType = ResourceSystem::Instance()->GetResourceType("Asset");
    for (ResourceType* pType = ResourceSystem::Instance()->GetResourceType(m_pTypeName); pType;
         pType = pType->GetBaseType())
    {
        if (pType == pAssetType)
            return new PlaceholderAsset(m_pTypeName);
    }
    return new StandInResource(m_pTypeName);
}

void StandInSerializer::Free(Resource* pResource)
{
    delete pResource;
}

void StandInSerializer::Serialize(Resource*, ObjectSerializer*)
{
    VQASSERT(FALSE, "Function not implemented");
}

void StandInSerializer::Deserialize(Resource* pResource, ObjectSerializer* pSerializer)
{
    pResource->Init(pSerializer);
}

const ComponentType& StandInComponent::GetComponentType() const
{
    return *ComponentSystem::Instance()->GetComponentType(m_pTypeName);
}

Component* StandInComponentSerializer::Alloc()
{
    VQSetMemoryInfo("EngineStandIns.cpp", __LINE__);
    return new StandInComponent(m_pTypeName);
}

void StandInComponentSerializer::Free(Component* pComponent)
{
    delete pComponent;
}

void StandInComponentSerializer::Serialize(Component*, ObjectSerializer*)
{
    VQASSERT(FALSE, "Function not implemented");
}

void StandInComponentSerializer::Deserialize(Component* pComponent, Resource* pParent, ObjectSerializer* pSerializer)
{
    pComponent->Init(pSerializer, pParent);
}
