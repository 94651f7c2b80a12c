/*
 * Plays one sound for a level entity, in one of two modes fixed by m_UseDesignerEvent: a wave
 * asset on an FMOD channel, or a designer event through a DesignerEvent wrapper. Init reads the
 * settings, Bind takes the wrapper, registers the script methods and may start the sound, and
 * Unbind must stop it before Uninit releases the resources. In wave mode m_pChannel is the shared
 * state: SoundSystem fills it, for a stream possibly some time after Play, and the end callback or
 * a detach clears it. In event mode the calls are passed on to the wrapper, whose Tick restarts it
 * after a theft.
 */
#include "Tools/Engine/Audio/SoundEmitterEntity.h"

#include "Tools/Engine/Audio/DesignerEvent.h"
#include "Tools/Engine/Audio/SoundSystem.h"
#include "Tools/Engine/Audio/WavAsset.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <cmath>
#include <cstring>

Resource::DefaultSerializer<SoundEmitterEntity>
    SoundEmitterEntity::s_Serializer("QN.Data.Level.SoundEmitterEntityData");

VQ_DEFINE_RESOURCE_TYPE(SoundEmitterEntity, "SoundEmitterEntity", "Entity", &SoundEmitterEntity::s_Serializer)

namespace
{
// Looked at on every Tick, so switching it takes effect while the level runs.
RegistryBool g_RenderSoundEmitterHelpers("Entity\\SoundEmitter Entity", "RenderHelpers", false);

struct EmitterMethod
{
    const char* pName;
    void (SoundEmitterEntity::*handler)(const ArgList&);
};

// In the order Bind adds them; each takes the caller's handle first.
const EmitterMethod s_EmitterMethods[SoundEmitterEntity::ChannelMethodCount] = {
    {"Play", &SoundEmitterEntity::OnPlay},
    {"Stop", &SoundEmitterEntity::OnStop},
    {"Fade", &SoundEmitterEntity::OnFade},
    {"PlayWav", &SoundEmitterEntity::OnPlayWav},
    {"PlayDesignerEvent", &SoundEmitterEntity::OnPlayDesignerEvent},
    {"SetAudioParameters", &SoundEmitterEntity::OnSetAudioParameters},
};
} // namespace

// The cases must follow the order of s_EmitterMethods, because the signature comes from the switch
// and the handler from the table. The index must lie between 0 and ChannelMethodCount - 1; the
// default case serves 5, SetAudioParameters. Argument 0 is the caller's handle, so handlers read
// their own arguments from 1: PlayWav finds the wave at 1 and the loop count at 2.
SoundEmitterEntity::EmitterHandler SoundEmitterEntity::GetEmitterMethod(int index, ArgSig* pSig)
{
    const std::type_info& handle = typeid(ResourceHandle*);
    const std::type_info& f = typeid(float);
    const std::type_info& i = typeid(int);
    switch (index)
    {
    case 0:
        *pSig = ArgSig("Play", handle);
        break;
    case 1:
        *pSig = ArgSig("Stop", handle, f);
        break;
    case 2:
        *pSig = ArgSig("Fade", handle, f, f);
        break;
    case 3:
        *pSig = ArgSig("PlayWav", handle, handle, i);
        break;
    case 4:
        *pSig = ArgSig("PlayDesignerEvent", handle, typeid(const char*));
        break;
    default:
        *pSig = ArgSig("SetAudioParameters", handle, f, i, f, f, f);
        break;
    }
    return s_EmitterMethods[index].handler;
}

SoundEmitterEntity::SoundEmitterEntity()
    : m_WorldMatrix(Math::IdentityMatrix), m_pSoundAssetHandle(nullptr), m_Is3D(true), m_BeginPlaying(false),
      m_pChannel(nullptr), m_pDesignerEvent(nullptr), m_WaitingForStreamToStart(false), m_UseDesignerEvent(false),
      m_EventNameBuffer(nullptr)
{
}

// Frees the name if neither Bind nor Uninit has done so; both set the pointer to null after
// freeing, so the buffer is not freed twice.
SoundEmitterEntity::~SoundEmitterEntity()
{
    if (m_EventNameBuffer)
        VQfree(m_EventNameBuffer);
}

void SoundEmitterEntity::Init(ObjectSerializer* pSerializer)
{
    {
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    m_pChannel = nullptr;
    m_WaitingForStreamToStart = false;
    // Holds until GetIs3D can ask the wrapper or the wave asset.
    m_Is3D = true;
    m_pDesignerEvent = nullptr;
    pSerializer->ReadBool("UseDesignerEvent", &m_UseDesignerEvent);
    if (m_UseDesignerEvent)
    {
        // A short-lived buffer that Bind frees once it has asked for the wrapper. If the
        // allocation fails, the name is not read and Bind takes no wrapper.
        m_EventNameBuffer = static_cast<char*>(VQmalloc(EventNameSize, __FILE__, __LINE__));
        if (m_EventNameBuffer)
        {
            // An empty first character stands for no name, and Bind then asks for no wrapper.
            m_EventNameBuffer[0] = '\0';
            pSerializer->ReadString("EventName", m_EventNameBuffer, EventNameSize);
        }
        m_pSoundAssetHandle = nullptr;
    }
    else
    {
        m_EventNameBuffer = nullptr;
        // One reference for the emitter when present.
        pSerializer->ReadResourceHandle("SoundAsset", &m_pSoundAssetHandle, false);
        pSerializer->ReadFloat("Volume", &m_SoundParams.volume);
        pSerializer->ReadInt("LoopCount", &m_SoundParams.loopCount);
        pSerializer->ReadFloat("Radius", &m_SoundParams.radius);
        pSerializer->ReadFloat("OuterRadius", &m_SoundParams.outerRadius);
        pSerializer->ReadFloat("DopplerLevel", &m_SoundParams.dopplerLevel);
    }
    pSerializer->ReadBool("BeginPlaying", &m_BeginPlaying);
    pSerializer->ReadMatrix("WorldMatrix", &m_WorldMatrix);
}

void SoundEmitterEntity::Uninit()
{
    // Nothing may reach this emitter through the kit once it is gone.
    DetachChannelCallback();
    // Gives back the reference taken in Init or by a later Play.
    if (m_pSoundAssetHandle)
        m_pSoundAssetHandle->Release();
    m_pSoundAssetHandle = nullptr;
    // Release does not stop the event; the Stop in Unbind has to come first.
    if (m_pDesignerEvent)
        m_pDesignerEvent->Release();
    m_pDesignerEvent = nullptr;
    if (m_EventNameBuffer)
        VQfree(m_EventNameBuffer);
    m_EventNameBuffer = nullptr;
    Entity::Uninit();
}

// The order matters: the wrapper is taken before the matrix is pushed, so that it receives its
// placement, and playing comes last, once sound and position are known.
void SoundEmitterEntity::Bind()
{
    Entity::Bind();
    SetCanTick(true);
    if (Channel* pChannel = GetChannel())
    {
        for (int i = 0; i < ChannelMethodCount; ++i)
        {
            ArgSig sig;
            EmitterHandler handler = GetEmitterMethod(i, &sig);
            pChannel->AddMethod(MethodMap<SoundEmitterEntity>(sig, this, handler));
        }
    }
    GetIs3D();
    if (m_UseDesignerEvent && m_EventNameBuffer)
    {
        if (m_EventNameBuffer[0])
            m_pDesignerEvent = SoundSystem::Instance()->GetDesignerEvent(m_EventNameBuffer);
        // DesignerEvent::Init copies the name, so the buffer has served its purpose. On a later
        // Bind it is null and the wrapper already held, which Unbind does not release, is used
        // again.
        VQfree(m_EventNameBuffer);
        m_EventNameBuffer = nullptr;
        // Asked again because the wrapper, which now exists, decides the flag that SetWorldMatrix
        // tests next.
        GetIs3D();
    }
    // The first placement is not a movement, so it carries no velocity.
    const Vector zero(0.0f, 0.0f, 0.0f);
    SetWorldMatrix(&m_WorldMatrix, &zero);
    if (IsEnabled() && m_BeginPlaying)
        Play(nullptr);
}

void SoundEmitterEntity::Unbind()
{
    // Must precede the detach, which clears m_pChannel; the other way round, Stop would find no
    // channel and the wave would play on.
    Stop(0.0f);
    // A stop's END arrives in the kit's next update, possibly after this emitter has gone.
    DetachChannelCallback();
    Entity::Unbind();
    if (Channel* pChannel = GetChannel())
    {
        for (int i = 0; i < ChannelMethodCount; ++i)
        {
            ArgSig sig;
            EmitterHandler handler = GetEmitterMethod(i, &sig);
            // The signature and handler are built again from the same index, so they match what
            // Bind added.
            pChannel->RemoveMethod(MethodMap<SoundEmitterEntity>(sig, this, handler));
        }
    }
}

// Refreshes m_Is3D as well as returning it. Without a wrapper, or while the wave data is not
// there, the previous value stands, which is true after Init.
bool SoundEmitterEntity::GetIs3D()
{
    if (m_UseDesignerEvent)
    {
        if (m_pDesignerEvent)
            m_Is3D = m_pDesignerEvent->Is3D();
    }
    else if (m_pSoundAssetHandle && m_pSoundAssetHandle->m_pResource)
    {
        // The handle may refer to a resource of another type; the cast then gives null and the
        // flag is left alone.
        WavAsset* pAsset = dynamic_cast<WavAsset*>(m_pSoundAssetHandle->m_pResource);
        if (pAsset && pAsset->GetWavData())
            m_Is3D = pAsset->GetWavData()->m_Is3D;
    }
    return m_Is3D;
}

// m_pChannel must not be null. The user data is what leads the static callback back to this
// object.
void SoundEmitterEntity::AttachChannelCallback(const char* pWhere)
{
    FMOD_RESULT result = m_pChannel->setCallback(SoundEmitterFMODcallback);
    VQASSERT(result == FMOD_OK, "SoundEmitterEntity::%s error setting channel callback", pWhere);
    result = m_pChannel->setUserData(this);
    VQASSERT(result == FMOD_OK, "SoundEmitterEntity::%s error setting channel userdata", pWhere);
}

// Cuts both directions: the callback finds null user data, and Stop, Fade and the other methods no
// longer see the channel. The sound itself plays on.
void SoundEmitterEntity::DetachChannelCallback()
{
    if (!m_pChannel)
        return;
    // The callback stays, so a stream's sound is still given back when it ends. An ended channel
    // answers FMOD_ERR_INVALID_HANDLE: nothing reaches it any more either way.
    m_pChannel->setUserData(nullptr);
    m_pChannel = nullptr;
}

void SoundEmitterEntity::Play(ResourceHandle* pWavAsset)
{
    if (!IsEnabled())
        return;
    if (pWavAsset)
    {
        // Added before the old reference is released, so that passing the handle already held
        // cannot drop its last reference in between.
        pWavAsset->AddRef();
        if (m_pSoundAssetHandle)
            m_pSoundAssetHandle->Release();
        m_pSoundAssetHandle = pWavAsset;
        GetIs3D();
    }
    // A sound still playing from an earlier play no longer reports to this emitter, which may go
    // before it ends.
    DetachChannelCallback();
    if (m_UseDesignerEvent)
    {
        if (m_pDesignerEvent)
            m_pDesignerEvent->Start();
        else
            VQASSERT(false, "SoundEmitterEntity: No valid designer event specified in emitter when calling play!");
        return;
    }
    if (!m_pSoundAssetHandle)
    {
        VQASSERT(false, "SoundEmitterEntity: No value wav asset specified in emitter when calling play!");
        return;
    }
    // The sound system gets the address of m_pChannel, not just its value, because a stream's
    // channel is filled in after this call returns. True with a null channel therefore means that
    // the stream is still to start, and Tick finishes the job; false with a null channel means
    // that nothing is coming.
    const bool requested = SoundSystem::Instance()->PlaySound(m_pSoundAssetHandle, &m_SoundParams, &m_pChannel);
    if (m_pChannel)
        AttachChannelCallback("Play");
    else if (requested)
        m_WaitingForStreamToStart = true;
}

void SoundEmitterEntity::PlayWavByName(const char* pName)
{
    // The scope holds the asset for the length of this call; Play adds the emitter's own reference
    // before the scope ends.
    ResourceHandleScope scope{ResourceID(pName)};
    if (!scope.IsLoaded())
    {
        VQASSERT(false, "Sound asset (%s) not available", pName);
        return;
    }
    Play(scope.GetHandle());
}

void SoundEmitterEntity::Tick(float deltaSeconds)
{
    Entity::Tick(deltaSeconds);
    if (g_RenderSoundEmitterHelpers)
        RenderDebugHelpers();
    // The sound system has written the channel through the address passed by Play.
    if (m_WaitingForStreamToStart && m_pChannel)
    {
        // The stream has started: its end now reaches this emitter instead of the sound system.
        m_WaitingForStreamToStart = false;
        AttachChannelCallback("Tick");
    }
    if (m_UseDesignerEvent && m_pDesignerEvent)
        m_pDesignerEvent->Tick(deltaSeconds);
}

FMOD_RESULT F_CALLBACK SoundEmitterEntity::SoundEmitterFMODcallback(FMOD_CHANNEL* pKitChannel,
                                                                    FMOD_CHANNEL_CALLBACKTYPE type, void*, void*)
{
    // FMOD passes its C channel type to callbacks; it denotes the same object as the C++ class.
    FMOD::Channel* pChannel = reinterpret_cast<FMOD::Channel*>(pKitChannel);
    // Stays null if the read fails, and is null after a detach. The test of pEmitter below covers
    // both cases, while a stream's buffer is still marked for release.
    void* pUserData = nullptr;
    FMOD_RESULT result = pChannel->getUserData(&pUserData);
    VQASSERT(result == FMOD_OK, "SoundEmitterFMODcallback error reading SoundEmitter pointer from getUserData");
    SoundEmitterEntity* pEmitter = static_cast<SoundEmitterEntity*>(pUserData);
    if (type != FMOD_CHANNEL_CALLBACKTYPE_END)
        return FMOD_OK;
    // A stream that ended gives its sound back at the end of the tick, as it would have without
    // the emitter's callback.
    SoundSystem::Instance()->MarkForReleasePlayingStreamBuffer(pChannel);
    // An end is reported just for the channel the emitter holds now, so one from another channel
    // cannot clear a newer sound.
    if (pEmitter && pEmitter->m_pChannel == pChannel)
        pEmitter->Stopped();
    return FMOD_OK;
}

void SoundEmitterEntity::Stopped()
{
    // Forgotten before the event goes out, so a listener that calls Play in answer starts from a
    // clean state.
    m_pChannel = nullptr;
    ResourceHandleScope handle(this);
    // Queued, where Enable sends its event directly, because this runs inside the kit's callback.
    if (Channel* pChannel = handle.GetHandle()->GetChannel())
        pChannel->QueueEvent(ArgList("EndOfTrack", handle.GetHandle()));
}

void SoundEmitterEntity::Stop(float fadeSeconds)
{
    SoundSystem* pSound = SoundSystem::Instance();
    if (m_UseDesignerEvent)
    {
        if (m_pDesignerEvent)
            m_pDesignerEvent->Stop(fadeSeconds);
        return;
    }
    // The channel is kept on purpose: the end callback compares against it before it queues
    // "EndOfTrack".
    if (m_pChannel)
        pSound->StopSound(m_pChannel, fadeSeconds);
    else if (m_WaitingForStreamToStart)
    {
        // The address identifies the request, as it is the one given to PlaySound. Dropping the
        // request matters in Unbind, since the sound system would otherwise hold a pointer into an
        // emitter that may be gone. The fade time plays no part, as nothing can be heard yet.
        pSound->StopPendingStream(&m_pChannel);
        m_WaitingForStreamToStart = false;
    }
}

// Changes the volume without asking for a stop at the end. A stream that has not started has no
// channel yet, so a fade passes it by.
void SoundEmitterEntity::Fade(float targetVolume, float seconds)
{
    if (m_pDesignerEvent)
        SoundSystem::Instance()->FadeDesignerEvent(m_pDesignerEvent, targetVolume, seconds);
    else if (m_pChannel)
        SoundSystem::Instance()->FadeSound(m_pChannel, targetVolume, seconds);
}

void SoundEmitterEntity::SetAudioParameters(float volume, int loopCount, float radius, float outerRadius,
                                            float dopplerLevel)
{
    if (m_pDesignerEvent)
    {
        VQASSERT(false, "SoundEmitterEntity: Don't use set audio parameters action on a sound emitter setup for "
                        "designer events!");
        return;
    }
    // Stored even when nothing plays, because Play hands m_SoundParams to the sound system;
    // position and velocity are left to SetWorldMatrix.
    m_SoundParams.volume = volume;
    m_SoundParams.loopCount = loopCount;
    m_SoundParams.radius = radius;
    m_SoundParams.outerRadius = outerRadius;
    m_SoundParams.dopplerLevel = dopplerLevel;
    if (m_pChannel)
        SoundSystem::Instance()->ApplySoundParameters(m_pChannel, &m_SoundParams, m_Is3D);
}

int SoundEmitterEntity::GetCurrentLoopCount()
{
    if (m_pDesignerEvent)
        return 0;
    if (!m_pChannel)
        return -2;
    // FMOD uses -1 for endless looping, so -2 cannot be mistaken for a real count. A stream still
    // waiting to start also gives -2, from the test above.
    int loopCount = -2;
    FMOD_ERRCHECK(m_pChannel->getLoopCount(&loopCount), GetName());
    return loopCount;
}

void SoundEmitterEntity::Enable(bool on)
{
    // Comes first because Play returns at once while IsEnabled() is false.
    Entity::Enable(on);
    if (on)
    {
        // The test for a sound keeps an emitter without one from running into the asserts in Play.
        if (m_BeginPlaying && (m_pSoundAssetHandle || m_pDesignerEvent))
            Play(nullptr);
    }
    else
        Stop(0.0f);
    if (Channel* pChannel = GetChannel())
        pChannel->SendEvent(ArgList("Enabled", on));
}

void SoundEmitterEntity::ResetWorldMatrix(const Matrix& matrix)
{
    Matrix inverse, relative;
    Math::Inverse(&inverse, m_WorldMatrix);
    Math::Multiply(&relative, inverse, matrix);
    const Vector velocity = relative.GetTranslation() * Engine::Instance()->GetDeltaSeconds();
    SetWorldMatrix(&matrix, &velocity);
}

void SoundEmitterEntity::SetWorldMatrix(const Matrix* pMatrix, const Vector* pVelocity)
{
    // Bind passes m_WorldMatrix itself, so pMatrix may point at this member.
    m_WorldMatrix = *pMatrix;
    // Kept up to date for 2-D sounds too, ahead of the test below, so the values are ready if a
    // later asset turns out to be 3-D.
    m_SoundParams.position = m_WorldMatrix.GetTranslation();
    m_SoundParams.velocity = *pVelocity;
    if (!m_Is3D)
        return;
    if (m_UseDesignerEvent)
    {
        if (m_pDesignerEvent)
        {
            // A designer event also takes the direction the emitter faces; a wave channel gets
            // position and velocity alone.
            const Vector look = m_WorldMatrix.GetLook();
            m_pDesignerEvent->Set3DAttributes(&m_SoundParams.position, &m_SoundParams.velocity, &look);
        }
    }
    else if (m_pChannel)
        SoundSystem::Instance()->SetSound3DAttributes(m_pChannel, &m_SoundParams.position, &m_SoundParams.velocity);
}

void SoundEmitterEntity::RenderDebugHelpers()
{
    float inner = m_SoundParams.radius;
    float outer = m_SoundParams.outerRadius;
    if (m_UseDesignerEvent)
    {
        if (!m_pDesignerEvent)
            return;
        // The wrapper stores squares, so a stored 2500 draws a sphere of radius 50. In wave mode
        // the radii are used as they are.
        inner = std::sqrt(m_pDesignerEvent->GetMinDistanceSquared());
        outer = std::sqrt(m_pDesignerEvent->GetMaxDistanceSquared());
    }
    DebugGraphics* pGraphics = DebugGraphics::Instance();
    const Vector position = m_WorldMatrix.GetTranslation();
    pGraphics->SetColor(Color::MakeARGB(255, 0, 0, 255));
    pGraphics->RenderSphere(position, inner, 10);
    pGraphics->SetColor(Color::MakeARGB(255, 0, 255, 255));
    pGraphics->RenderSphere(position, outer, 10);
}

void SoundEmitterEntity::OnPlay(const ArgList&)
{
    // Null keeps the present sound and starts it again.
    Play(nullptr);
}

void SoundEmitterEntity::OnStop(const ArgList& list)
{
    Stop(list.GetFloat(1));
}

void SoundEmitterEntity::OnFade(const ArgList& list)
{
    Fade(list.GetFloat(1), list.GetFloat(2));
}

void SoundEmitterEntity::OnPlayWav(const ArgList& list)
{
    if (m_pDesignerEvent)
    {
        VQASSERT(false, "SoundEmitterEntity: Don't use wav assets in a sound emitter setup for designer events!");
        return;
    }
    // Set before Play, which passes m_SoundParams on. The count stays for later plays, and it
    // changes even when the emitter is disabled and Play does nothing.
    m_SoundParams.loopCount = list.GetInt(2);
    Play(list.GetResourceHandle(1));
}

void SoundEmitterEntity::OnPlayDesignerEvent(const ArgList& list)
{
    // Checked here as well as in Play, so that a disabled emitter keeps its present event instead
    // of swapping it and then staying silent.
    if (!IsEnabled())
        return;
    if (!m_pDesignerEvent)
    {
        VQASSERT(false, "SoundEmitterEntity: Don't use designer events in a sound emitter setup for wav assets!");
        return;
    }
    // Stopped before it is released, because Release leaves the instance running; a stop at 0
    // seconds also removes a fade still aimed at this wrapper.
    m_pDesignerEvent->Stop(0.0f);
    m_pDesignerEvent->Release();
    // If no wrapper comes back, the pointer is null and Play reports it through its assert.
    m_pDesignerEvent = SoundSystem::Instance()->GetDesignerEvent(list.GetString(1));
    Play(nullptr);
}

void SoundEmitterEntity::OnSetAudioParameters(const ArgList& list)
{
    // The indices follow the signature in GetEmitterMethod, where the loop count at 2 is the one
    // integer among the floats.
    SetAudioParameters(list.GetFloat(1), list.GetInt(2), list.GetFloat(3), list.GetFloat(4), list.GetFloat(5));
}
