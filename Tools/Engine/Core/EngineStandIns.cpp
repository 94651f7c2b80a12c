#include "Tools/Engine/Core/EngineStandIns.h"

#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Data/XMLReader.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Wii/WiiFileInputStream.h"

#include <cstdio>
#include <cstring>

namespace
{
RegistryBool s_TVisPAL("Renderer", "TVisPAL", false);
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

InputSystem* InputSystem::Instance()
{
    static InputSystem* s_pInstance = new InputSystem;
    return s_pInstance;
}

void InputSystem::Init()
{
    // No state bits: the resource passes never tick it; the engine does.
    StartResource(ObjectState::State_None);
}

void InputSystem::Tick(float)
{
    ++m_TickCount;
}

void InputSystem::Uninit()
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

KeyMappings* KeyMappings::Instance()
{
    static KeyMappings* s_pInstance = new KeyMappings;
    return s_pInstance;
}

bool KeyMappings::LoadFromFile(const char* pFileName)
{
    FileInputStream stream;
    XMLReader reader;
    bool loaded = stream.Open(pFileName) && reader.LoadFromBXML(&stream) == 1;
    stream.Close();
    VQASSERT(loaded, "KeyMappings::LoadFromFile - unable to load %s", pFileName);
    if (!loaded)
        return false;
    // Count the binding texts under "Actions"; the input system binds them when it lands.
    m_NumBindings = 0;
    void* pActions = reader.FindFirstChild(reader.GetRootTag(), "Actions");
    void* sections[8];
    int numSections = 0;
    int searchId = -1;
    for (void* pSection = pActions ? reader.OpenChildSearch(pActions, nullptr, &searchId) : nullptr;
         pSection && numSections < 8; pSection = reader.GetNextChild(searchId))
        sections[numSections++] = pSection;
    if (searchId != -1)
        reader.CloseChildSearch(searchId);
    for (int i = 0; i < numSections; ++i)
        m_NumBindings += reader.GetChildNum(sections[i], "Bind");
    return true;
}

ResourceType* StandInResource::GetResourceType() const
{
    return ResourceSystem::Instance()->GetResourceType(m_pTypeName);
}

ResourceType* StandInAsset::GetResourceType() const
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
            return new StandInAsset(m_pTypeName);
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
