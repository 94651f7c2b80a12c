/*
 * Plays one effect asset for an entity by calling the effects system singleton and remembering the
 * ID it returns. Bind works out the camera radius from the asset, and state changes start or stop
 * playback. For a point or volume effect, Start plays the asset and Resolve keeps passing the
 * entity's matrix on. For an emitter, Start just resets a counter: Tick runs a countdown below
 * zero and Resolve pays it back by starting copies, so both must run each frame, with the parent
 * matrix set before Resolve. A service object routes named effect commands to the modify methods.
 */
#include "Tools/Engine/Effects/EffectComponent.h"

#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/EngineServices.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Effects/Effect.h"
#include "Tools/Engine/Effects/EffectAsset.h"
#include "Tools/Engine/Effects/EffectsSystem.h"

#include <cstring>

Component::DefaultSerializer<EffectComponent> EffectComponent::s_Serializer("QN.Data.Level.EffectComponentData");

VQ_DEFINE_COMPONENT_TYPE(EffectComponent, "EffectComponent", "Component", &EffectComponent::s_Serializer)

using Effects::EffectsSystem;

namespace
{
/// The entity's effect commands, passed on to the effect component they name.
class EffectComponentService : public IEffectsService
{
public:
    // The operation is matched by its exact name. A component of another class, a null one or an
    // unknown operation changes nothing.
    void ModifyEffect(Component* pComponent, const char* pOperation, const char* pElementName, const float* pValues,
                      int count) override
    {
        EffectComponent* pEffect = dynamic_cast<EffectComponent*>(pComponent);
        if (!pEffect)
            return;
        // Values the caller leaves out count as 0 and those after the third are ignored: a gravity
        // command with two values gets z = 0.
        float v[3] = {};
        for (int i = 0; i < count && i < 3; ++i)
            v[i] = pValues[i];
        if (std::strcmp(pOperation, "ModifyEffectEmissionRate") == 0)
            pEffect->ModifyEffectEmissionRate(pElementName, v[0], v[1]);
        else if (std::strcmp(pOperation, "ModifyEffectGravity") == 0)
            pEffect->ModifyEffectGravity(pElementName, v[0], v[1], v[2]);
        else if (std::strcmp(pOperation, "ModifyEffectEmissionSpeed") == 0)
            pEffect->ModifyEffectEmissionSpeed(pElementName, v[0], v[1]);
        else if (std::strcmp(pOperation, "ModifyEffectLifeSpan") == 0)
            pEffect->ModifyEffectLifeSpan(pElementName, v[0], v[1]);
        else if (std::strcmp(pOperation, "ModifyEffectDrag") == 0)
            pEffect->ModifyEffectDrag(pElementName, v[0]);
        else if (std::strcmp(pOperation, "ModifyEffectFadeIn") == 0)
            pEffect->ModifyEffectFadeIn(pElementName, v[0]);
        else if (std::strcmp(pOperation, "ModifyEffectFadeOut") == 0)
            pEffect->ModifyEffectFadeOut(pElementName, v[0]);
        else if (std::strcmp(pOperation, "ModifyEffectRotationSpeed") == 0)
            pEffect->ModifyEffectRotationSpeed(pElementName, v[0], v[1]);
        else if (std::strcmp(pOperation, "ModifyEffectRotationDrag") == 0)
            pEffect->ModifyEffectRotationDrag(pElementName, v[0]);
        else if (std::strcmp(pOperation, "ModifyEffectSize") == 0)
            pEffect->ModifyEffectSize(pElementName, v[0], v[1]);
    }
};

EffectComponentService s_Service;
} // namespace

// The service is a static object, so the registered pointer needs no owner and is not freed on
// uninstall.
void EffectComponent::InstallService(bool install)
{
    SetEffectsService(install ? &s_Service : nullptr);
}

EffectComponent::EffectComponent()
    : m_pEffectResourceHandle(nullptr), m_ParentMatrix(Math::IdentityMatrix), m_EffectID(EffectsSystem::INVALID_HANDLE),
      m_EffectMode(Point), m_LoopCount(0), m_CurrentLoopCount(0), m_DelayMin(0.0f), m_DelayMax(0.0f),
      m_CurrentDelayTime(0.0f), m_LODRadius(0.0f), m_LODRadiusSquared(0.0f)
{
}

// Covers a component that was never unbound. Unbind nulls the pointer, so the reference is
// released once.
EffectComponent::~EffectComponent()
{
    if (m_pEffectResourceHandle)
        m_pEffectResourceHandle->Release();
}

void EffectComponent::Init(ObjectSerializer* pSerializer, Resource* pParent)
{
    {
        // The base reads its keys under its own type name. The braces close that scope before this
        // class's keys are read below.
        SerializerScope scope(Component::GetNamespace(), pSerializer);
        Component::Init(pSerializer, pParent);
    }
    // An emitter's countdown runs in Tick.
    m_State.SetCanTick(true);
    // Nothing sets the local matrix of an effect component.
    m_LocalMatrix = Math::IdentityMatrix;
    pSerializer->ReadResourceHandle("EffectAsset", &m_pEffectResourceHandle, false);
    const char* pMode = pSerializer->GetEnumPointer("EffectMode");
    // A missing or unrecognised mode falls back to Point.
    if (pMode && std::strcmp(pMode, "VolumeEffect") == 0)
        m_EffectMode = VolumeEffect;
    else if (pMode && std::strcmp(pMode, "EffectEmitter") == 0)
        m_EffectMode = EffectEmitter;
    else
        m_EffectMode = Point;
    // Reset before the read, so that data without a volume does not keep the one from an earlier
    // Init.
    m_Volume = Volume();
    pSerializer->ReadVolume("Volume", &m_Volume);
    pSerializer->ReadInt("LoopCount", &m_LoopCount);
    pSerializer->ReadFloat("DelayMin", &m_DelayMin);
    pSerializer->ReadFloat("DelayMax", &m_DelayMax);
    m_EffectID = EffectsSystem::INVALID_HANDLE;
    // Resolve needs a countdown below 0, so an emitter's first copy is due after the first Tick
    // with a positive time step, without an initial delay.
    m_CurrentDelayTime = 0.0f;
    m_CurrentLoopCount = 0;
    // The radius stays 0 until Bind can look at the asset. No squared distance is below 0, so an
    // emitter starts no copies before then.
    m_LODRadius = 0.0f;
    m_LODRadiusSquared = 0.0f;
}

// Leaves the LOD radius alone. Bind computes it from the mode and volume, so call this before Bind
// for the volume to count.
void EffectComponent::SetEmitter(Mode mode, const Volume& volume, int loopCount, float delayMin, float delayMax)
{
    m_EffectMode = mode;
    m_Volume = volume;
    m_LoopCount = loopCount;
    m_DelayMin = delayMin;
    m_DelayMax = delayMax;
}

void EffectComponent::Uninit()
{
    // Clearing the state stops the effect through StateChanged.
    SetState(ObjectState());
    Component::Uninit();
}

void EffectComponent::Bind()
{
    Component::Bind();
    if (!m_pEffectResourceHandle)
        return;
    // A handle without a resource, or with one of another class, gives a null pointer here and an
    // asset distance of 0.
    Effects::EffectAsset* pAsset = dynamic_cast<Effects::EffectAsset*>(m_pEffectResourceHandle->m_pResource);
    Effects::EffectAssetData* pData = pAsset ? pAsset->GetEffectAssetData() : nullptr;
    m_LODRadius = pData ? pData->GetLODDistance() : 0.0f;
    // Copies start anywhere in the box while the camera distance is measured to the entity, so the
    // box's radius is added. An asset distance of 50 and a bounding radius of 10 give 60, and 3600
    // squared.
    if (m_EffectMode == EffectEmitter)
        m_LODRadius += m_Volume.GetBoundingRadius();
    m_LODRadiusSquared = m_LODRadius * m_LODRadius;
}

// Copies started by an emitter are not stopped here, because their IDs were not kept. Nulling the
// handle keeps the destructor from releasing it again and makes ReadyToPlay refuse later starts.
void EffectComponent::Unbind()
{
    if (IsPointOrVolume())
        EffectsSystem::Instance()->Stop(m_EffectID);
    if (m_pEffectResourceHandle)
        m_pEffectResourceHandle->Release();
    m_pEffectResourceHandle = nullptr;
}

void EffectComponent::StateChanged()
{
    Entity* pEntity = dynamic_cast<Entity*>(m_pParentResource);
    if (pEntity && pEntity->IsEnabled() && m_State.IsEnabled())
        Start();
    else
        Stop();
}

// The result is borrowed: callers must not release it, and it is null for a component without a
// parent.
ResourceHandle* EffectComponent::GetOwnerHandle() const
{
    if (!m_pParentResource)
        return nullptr;
    // The entity keeps its own reference while it lives; the effect holds none.
    ResourceHandle* pHandle = m_pParentResource->GetHandle();
    pHandle->Release();
    return pHandle;
}

void EffectComponent::SetEffectAsset(ResourceHandle* pHandle)
{
    if (!pHandle || !dynamic_cast<Effects::EffectAsset*>(pHandle->m_pResource))
        return;
    // For an emitter with a limit this also uses up its count, so the new asset plays only after
    // another Start. Nothing is started here.
    Stop();
    // The new reference is taken before the old one is released, so setting the same handle again
    // cannot drop its last reference in between.
    pHandle->AddRef();
    if (m_pEffectResourceHandle)
        m_pEffectResourceHandle->Release();
    m_pEffectResourceHandle = pHandle;
}

// The volume is addressed by effect ID, so it can be handed over only after Play has returned a
// valid one.
void EffectComponent::AfterPlay()
{
    if (m_EffectMode == VolumeEffect && m_EffectID != EffectsSystem::INVALID_HANDLE)
        EffectsSystem::Instance()->SetEmitterVolume(m_EffectID, m_Volume);
}

// An effect that ends by itself leaves its old ID in m_EffectID, so the test asks the system
// whether it still plays instead of comparing the ID with INVALID_HANDLE.
bool EffectComponent::ReadyToPlay()
{
    if (m_EffectMode == EffectEmitter)
    {
        // The emitter begins counting again.
        m_CurrentLoopCount = 0;
        // False makes the start methods return without playing; Resolve starts the copies.
        return false;
    }
    // A start never restarts a playing effect.
    return !EffectsSystem::Instance()->IsPlaying(m_EffectID) && m_pEffectResourceHandle;
}

void EffectComponent::Start()
{
    if (!ReadyToPlay())
        return;
    Matrix parent;
    GetParentMatrix(&parent);
    m_EffectID = EffectsSystem::Instance()->Play(m_pEffectResourceHandle, GetOwnerHandle(), &parent);
    AfterPlay();
}

// Plays relative to the given resource and its named subpart instead of the entity's matrix. The
// same gate applies, so an emitter is merely re-armed and the arguments go unused.
void EffectComponent::StartRelativeToResource(ResourceHandle* pResource, const char* pSubpartName, bool trackPos,
                                              bool trackRot)
{
    if (!ReadyToPlay())
        return;
    m_EffectID = EffectsSystem::Instance()->Play(m_pEffectResourceHandle, pResource, pSubpartName, trackPos ? 1 : 0,
                                                 trackRot ? 1 : 0);
    AfterPlay();
}

// The matrix sets the starting place. From the next Resolve on, the effect is sent the parent
// matrix.
void EffectComponent::StartRelativeToMatrix(const Matrix* pMatrix)
{
    if (!ReadyToPlay())
        return;
    m_EffectID = EffectsSystem::Instance()->Play(m_pEffectResourceHandle, GetOwnerHandle(), pMatrix);
    AfterPlay();
}

// Forgetting the ID keeps Resolve from updating a stopped effect. Setting the count to the limit
// fails Resolve's loop test: with a limit of 5, 5 < 5 is false. A limit of 0 means endless, so
// such an emitter goes on.
void EffectComponent::Stop()
{
    if (IsPointOrVolume())
    {
        EffectsSystem::Instance()->Stop(m_EffectID);
        m_EffectID = EffectsSystem::INVALID_HANDLE;
    }
    m_CurrentLoopCount = m_LoopCount;
}

// The ID is dropped at once although the effect is still dying out. Later matrix updates and
// modify calls no longer reach it, and Start may play a new one beside it.
void EffectComponent::TurnOff(float seconds)
{
    if (IsPointOrVolume())
    {
        EffectsSystem::Instance()->TurnOff(m_EffectID, seconds);
        m_EffectID = EffectsSystem::INVALID_HANDLE;
    }
    m_CurrentLoopCount = m_LoopCount;
}

void EffectComponent::Deactivate_TurnOff(float seconds)
{
    TurnOff(seconds);
}

// Only lowers the countdown; Resolve adds the delays back and starts the copies.
void EffectComponent::Tick(float deltaSeconds)
{
    if (m_EffectMode == EffectEmitter)
        m_CurrentDelayTime -= deltaSeconds;
}

void EffectComponent::Resolve()
{
    EffectsSystem* pSystem = EffectsSystem::Instance();
    Matrix parentMatrix;
    GetParentMatrix(&parentMatrix);
    if (m_EffectMode == EffectEmitter && (m_CurrentLoopCount < m_LoopCount || m_LoopCount == 0))
    {
        // A long frame can owe several copies. With a fixed delay of 0.5 and a countdown of -1.2,
        // the passes leave -0.7, -0.2 and 0.3, so three are handled in this frame.
        while (m_CurrentDelayTime < 0.0f)
        {
            // Interpolates between the two limits: 1 and 3 with a random value of 0.25 give 1.5
            // seconds.
            const float delay = m_DelayMin + Math::VQRand.frand() * (m_DelayMax - m_DelayMin);
            m_CurrentDelayTime += delay;
            // Counted before the distance test, so a copy skipped because the camera is far away
            // still uses up one loop.
            m_CurrentLoopCount += 1;
            const Vector camera = Effects::GetMainCameraPosition();
            const Vector parent = parentMatrix.GetTranslation();
            const Vector d = parent - camera;
            const float distanceSquared = d.vector.x * d.vector.x + d.vector.y * d.vector.y + d.vector.z * d.vector.z;
            if (distanceSquared < m_LODRadiusSquared)
            {
                // Drawn into locals because C++ leaves the evaluation order of function arguments
                // open; this fixes which draw goes to which axis.
                const float r1 = Math::VQRand.frand();
                const float r2 = Math::VQRand.frand();
                const float r3 = Math::VQRand.frand();
                // Subtracting 0.5 centres the box on the entity: a draw of 0.75 with a width of 4
                // gives an offset of 1 along x.
                const Matrix offset(Vector((r1 - 0.5f) * m_Volume.GetWidth(), (r2 - 0.5f) * m_Volume.GetHeight(),
                                           (r3 - 0.5f) * m_Volume.GetDepth()));
                Matrix placed;
                Math::Multiply(&placed, offset, parentMatrix);
                // The returned ID is discarded, so each copy runs on its own: Stop, the matrix
                // update below and the modify methods do not address it.
                if (m_pEffectResourceHandle)
                    pSystem->Play(m_pEffectResourceHandle, GetOwnerHandle(), &placed);
            }
            // A delay of 0 or less would never lift the countdown: at most one copy per frame.
            if (delay <= 0.0f)
                break;
        }
        // Leaves the count at the limit, which keeps the block above closed until Start sets it
        // back to 0.
        if (m_LoopCount != 0 && m_CurrentLoopCount >= m_LoopCount)
        {
            Stop();
            m_CurrentLoopCount = m_LoopCount;
        }
    }
    if (m_EffectID != EffectsSystem::INVALID_HANDLE)
        pSystem->UpdateMatrix(m_EffectID, &parentMatrix);
}

// Like the other modify methods, this addresses the effect by m_EffectID and so changes the effect
// now playing, not the asset. The values are not stored here, and a later Start does not repeat
// them.
void EffectComponent::ModifyEffectEmissionRate(const char* pElementName, float minimum, float maximum)
{
    EffectsSystem::Instance()->ModifyEffectEmissionRate(m_EffectID, pElementName, minimum, maximum);
}

void EffectComponent::ModifyEffectGravity(const char* pElementName, float x, float y, float z)
{
    Vector gravity(x, y, z);
    EffectsSystem::Instance()->ModifyEffectGravity(m_EffectID, pElementName, &gravity);
}

void EffectComponent::ModifyEffectEmissionSpeed(const char* pElementName, float minimum, float maximum)
{
    EffectsSystem::Instance()->ModifyEffectEmissionSpeed(m_EffectID, pElementName, minimum, maximum);
}

void EffectComponent::ModifyEffectLifeSpan(const char* pElementName, float minimum, float maximum)
{
    EffectsSystem::Instance()->ModifyEffectLifeSpan(m_EffectID, pElementName, minimum, maximum);
}

void EffectComponent::ModifyEffectDrag(const char* pElementName, float drag)
{
    EffectsSystem::Instance()->ModifyEffectDrag(m_EffectID, pElementName, drag);
}

void EffectComponent::ModifyEffectFadeIn(const char* pElementName, float value)
{
    EffectsSystem::Instance()->ModifyEffectDrag(m_EffectID, pElementName, value);
}

void EffectComponent::ModifyEffectFadeOut(const char* pElementName, float value)
{
    EffectsSystem::Instance()->ModifyEffectDrag(m_EffectID, pElementName, value);
}

void EffectComponent::ModifyEffectRotationSpeed(const char* pElementName, float minimum, float maximum)
{
    EffectsSystem::Instance()->ModifyEffectRotationSpeed(m_EffectID, pElementName, minimum, maximum);
}

void EffectComponent::ModifyEffectRotationDrag(const char* pElementName, float drag)
{
    EffectsSystem::Instance()->ModifyEffectRotationDrag(m_EffectID, pElementName, drag);
}

void EffectComponent::ModifyEffectSize(const char* pElementName, float minimum, float maximum)
{
    EffectsSystem::Instance()->ModifyEffectSize(m_EffectID, pElementName, minimum, maximum);
}
