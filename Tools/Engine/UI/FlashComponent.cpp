/*
 * Binds one SWFPlayer to an entity and lets level data, channel calls and C++ callers drive it.
 * Init reads the settings, Bind registers the channel handlers and starts the player, and Unbind
 * undoes both. Channel handlers unpack their arguments and call the same public methods that C++
 * callers use; the scalar setters meet in SetValue, the getters in GetValue. m_Playing records
 * whether the player has been handed to the render system, so Play and Stop act only on a change.
 * An asset reload takes the player down and builds it again around the same asset handle.
 */
#include "Tools/Engine/UI/FlashComponent.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/UI/SWFExternalInterface.h"

#include <cstdarg>
#include <optional>

Component::DefaultSerializer<FlashComponent> FlashComponent::s_Serializer("QN.Data.Level.FlashComponentData");

VQ_DEFINE_COMPONENT_TYPE(FlashComponent, "FlashComponent", "Component", &FlashComponent::s_Serializer)

namespace
{
// The typed operations run in the owner entity's heap.
class OwnerHeap
{
public:
    // A null owner or a negative heap ID opens no scope, so allocations stay in whichever heap is
    // current. The optional makes this possible, since AllocationScope takes effect from its
    // construction until this object is destroyed.
    explicit OwnerHeap(Resource* pOwner)
    {
        if (pOwner && pOwner->GetHeapID() >= 0)
            m_Scope.emplace(pOwner->GetHeapID(), "FlashComponent");
    }

private:
    std::optional<AllocationScope> m_Scope;
};

// The handle takes argument 0, which is why the handlers below read their own data from index 1
// on.
ArgSig HandleSig(const char* pName)
{
    ArgSig sig(pName);
    sig.AddResourceHandle();
    return sig;
}

// The string is argument 1; a value the caller appends afterwards becomes argument 2.
ArgSig HandleStringSig(const char* pName)
{
    ArgSig sig = HandleSig(pName);
    sig.AddString();
    return sig;
}

typedef void (FlashComponent::*ChannelHandler)(const ArgList&);

// Pairs a signature with its handler, so that adding and removing walk the same table and cannot
// drift apart.
struct ChannelMethod
{
    ArgSig m_Sig;
    ChannelHandler m_pHandler;
};

// The ten channel methods, in their order.
const ChannelMethod* GetChannelMethods(int* pCount)
{
    // The lambda runs once, on the first call; later calls return the same table. It holds member
    // pointers rather than objects, so all components share it.
    static const ChannelMethod* s_pMethods = []
    {
        // The array size and the count handed back below are separate literals: a new method needs
        // both changed.
        static ChannelMethod methods[10];
        methods[0] = {HandleSig("Play"), &FlashComponent::OnPlay};
        methods[1] = {HandleSig("Reset"), &FlashComponent::OnReset};
        methods[2] = {HandleSig("Pause"), &FlashComponent::OnPause};
        methods[3] = {HandleSig("Stop"), &FlashComponent::OnStop};
        methods[4] = {HandleStringSig("Invoke"), &FlashComponent::OnInvoke};
        ArgSig setString = HandleStringSig("SetVariable_String");
        setString.AddString();
        methods[5] = {setString, &FlashComponent::OnSetVariableString};
        ArgSig setInt = HandleStringSig("SetVariable_Int");
        setInt.AddInt();
        methods[6] = {setInt, &FlashComponent::OnSetVariableInt};
        ArgSig setBool = HandleStringSig("SetVariable_Bool");
        setBool.AddBool();
        methods[7] = {setBool, &FlashComponent::OnSetVariableBool};
        ArgSig setFloat = HandleStringSig("SetVariable_Float");
        setFloat.AddFloat();
        methods[8] = {setFloat, &FlashComponent::OnSetVariableFloat};
        // This is the one method without a handle argument, so its signature is built directly
        // instead of through HandleSig.
        methods[9] = {ArgSig("ForceGarbageCollect"), &FlashComponent::OnForceGarbageCollect};
        return methods;
    }();
    *pCount = 10;
    return s_pMethods;
}
} // namespace

FlashComponent::FlashComponent()
    : m_pSWFAssetHandle(nullptr), m_MovieSendsShowEvent(false), m_MovieSendsHideEvent(false), m_WantsCursor(false),
      m_RenderDepth(0.0f), m_Playing(false), m_RenderStage(Renderer::RenderStage_UI), m_Player(nullptr), m_Bound(false),
      m_OwnerReferenced(false)
{
}

FlashComponent::~FlashComponent()
{
    // A component deleted while drawn must not stay in the render system.
    if (m_Playing && RenderSystem::Instance())
        RenderSystem::Instance()->RemoveRenderable(&m_Player);
    // Unbind nulls the handle after releasing it, so this releases only a reference that is still
    // held, for example after Init without Bind.
    if (m_pSWFAssetHandle)
        m_pSWFAssetHandle->Release();
}

// Reads the settings but does not touch the player; they reach it when Bind calls
// InitializePlayer. It may run again on the same object, since the old asset reference is dropped
// before the new one is read.
void FlashComponent::Init(ObjectSerializer* pSerializer, Resource* pParent)
{
    {
        // The namespace covers the base class fields only; the scope closes before this
        // component's own fields are read.
        SerializerScope scope(Component::GetNamespace(), pSerializer);
        Component::Init(pSerializer, pParent);
    }
    // The movie ticks with its entity, drawn or not.
    m_State.SetCanTick(true);
    if (m_pSWFAssetHandle)
        m_pSWFAssetHandle->Release();
    m_pSWFAssetHandle = nullptr;
    pSerializer->ReadResourceHandle("SWFAsset", &m_pSWFAssetHandle, false);
    pSerializer->ReadBool("WantsCursor", &m_WantsCursor);
    pSerializer->ReadBool("MovieSendsShowEvent", &m_MovieSendsShowEvent);
    pSerializer->ReadBool("MovieSendsHideEvent", &m_MovieSendsHideEvent);
    pSerializer->ReadFloat("RenderDepth", &m_RenderDepth);
    // Starts false so that data without the field selects the ordinary UI stage.
    bool foreground = false;
    pSerializer->ReadBool("RenderForeground", &foreground);
    m_RenderStage = foreground ? Renderer::RenderStage_UIForeground : Renderer::RenderStage_UI;
    m_Playing = false;
}

// Removal rebuilds each map from the same signature, object and handler that were used to add it,
// so no map has to be stored. Changing any of the three for one direction only would break the
// pairing.
void FlashComponent::AddChannelMaps(bool add)
{
    Channel* pChannel = m_pParentResource ? m_pParentResource->GetChannel() : nullptr;
    int count = 0;
    const ChannelMethod* pMethods = GetChannelMethods(&count);
    for (int i = 0; pChannel && i < count; ++i)
    {
        MethodMap<FlashComponent> map(pMethods[i].m_Sig, this, pMethods[i].m_pHandler);
        if (add)
            pChannel->AddMethod(map);
        else
            pChannel->RemoveMethod(map);
    }
    // These listeners sit on the resource system's channel, so they are handled even when the
    // owner has no channel and the loop above did nothing.
    Channel* pResources = ResourceSystem::Instance()->GetChannel();
    EventMap<FlashComponent> reloading(HandleSig("NotifyAssetReloading"), this,
                                       &FlashComponent::OnNotifyAssetReloading);
    EventMap<FlashComponent> reloaded(HandleSig("PostAssetReloaded"), this, &FlashComponent::OnPostAssetReloaded);
    if (add)
    {
        pResources->AddEventListener(reloading);
        pResources->AddEventListener(reloaded);
    }
    else
    {
        pResources->RemoveEventListener(reloading);
        pResources->RemoveEventListener(reloaded);
    }
}

ResourceHandle* FlashComponent::GetOwnerHandle() const
{
    if (!m_pParentResource)
        return nullptr;
    // The entity holds its own reference while it lives.
    ResourceHandle* pHandle = m_pParentResource->GetHandle();
    // GetHandle added a reference, and it is given back at once: a count of 1 goes to 2 and
    // returns to 1. Callers therefore get a borrowed pointer and must not release it on their own
    // account.
    pHandle->Release();
    return pHandle;
}

// Shared by Bind and the reload listener. Without an asset the player is left uninitialized.
void FlashComponent::InitializePlayer()
{
    if (!m_pSWFAssetHandle)
        return;
    m_Player.Initialize(GetOwnerHandle(), m_pSWFAssetHandle, m_RenderDepth, m_RenderStage);
    // Applied after every Initialize, so a reloaded movie gets the cursor setting again.
    m_Player.EnableMouseSupport(m_WantsCursor);
}

void FlashComponent::Bind()
{
    Component::Bind();
    AddChannelMaps(true);
    m_Bound = true;
    // The flag limits this component to one reference on the owner, however often Bind runs before
    // Unbind.
    if (m_pParentResource && !m_OwnerReferenced)
    {
        // Kept until Unbind: the movie's user data names the owner.
        m_pParentResource->GetHandle();
        m_OwnerReferenced = true;
    }
    InitializePlayer();
}

// The player goes first, while the asset and owner references it was initialized with are still
// held. Only then are the listeners and the references dropped.
void FlashComponent::Unbind()
{
    m_Player.UnInitialize();
    if (m_Bound)
        AddChannelMaps(false);
    m_Bound = false;
    SWFExternalInterface::ClearFlashEventListeners(this);
    if (m_pSWFAssetHandle)
        m_pSWFAssetHandle->Release();
    m_pSWFAssetHandle = nullptr;
    if (m_OwnerReferenced)
    {
        // GetOwnerHandle leaves the count unchanged, so the Release below drops exactly the
        // reference Bind took.
        ResourceHandle* pOwner = GetOwnerHandle();
        if (pOwner)
            pOwner->Release();
    }
    m_OwnerReferenced = false;
}

void FlashComponent::Tick(float deltaSeconds)
{
    m_Player.Tick(deltaSeconds);
}

// A null parent, or one that is not an Entity, fails the cast and counts as disabled.
bool FlashComponent::IsOwnerAndComponentEnabled() const
{
    Entity* pEntity = dynamic_cast<Entity*>(m_pParentResource);
    return pEntity && pEntity->IsEnabled() && m_State.IsEnabled();
}

// Garbage is collected even when Stop returns early because the movie was not playing.
void FlashComponent::StateChanged()
{
    if (IsOwnerAndComponentEnabled())
        Play();
    else
    {
        Stop();
        m_Player.ForceCollectGarbage();
    }
}

// The event carries this component as its argument, so a listener can tell which movie it
// concerns. Without an owner channel the event is dropped silently.
void FlashComponent::QueueMovieEvent(const char* pName)
{
    Channel* pChannel = m_pParentResource ? m_pParentResource->GetChannel() : nullptr;
    if (pChannel)
        pChannel->QueueEvent(ArgList(pName, this));
}

// The guard keeps the player from being added to the render system twice and queues "Played" once
// per start.
void FlashComponent::Play()
{
    if (m_Playing)
        return;
    if (RenderSystem::Instance())
        RenderSystem::Instance()->AddRenderable(&m_Player);
    QueueMovieEvent("Played");
    m_Playing = true;
}

void FlashComponent::Stop()
{
    if (!m_Playing)
        return;
    QueueMovieEvent("Stopped");
    if (RenderSystem::Instance())
        RenderSystem::Instance()->RemoveRenderable(&m_Player);
    m_Playing = false;
}

// m_Playing is left alone, so Play after Pause on a playing movie returns at once and queues no
// second "Played".
void FlashComponent::Pause()
{
    QueueMovieEvent("Paused");
}

// Works whether or not the movie is playing, and leaves m_Playing as it was.
void FlashComponent::Reset()
{
    m_Player.ResetMovie(nullptr);
    QueueMovieEvent("MovieReset");
}

// The variable arguments must match pSignature, since nothing here checks them. The list is valid
// only until va_end, after the player has returned.
void FlashComponent::Invoke(const char* pFunction, const char* pSignature, ...)
{
    OwnerHeap heap(m_pParentResource);
    va_list args;
    va_start(args, pSignature);
    m_Player.Invoke(pFunction, pSignature, args);
    va_end(args);
}

void FlashComponent::Invoke(const ArgList& list)
{
    OwnerHeap heap(m_pParentResource);
    m_Player.Invoke(list);
}

void FlashComponent::NotifyEvent(const char* pSource, const ArgList& list)
{
    OwnerHeap heap(m_pParentResource);
    m_Player.NotifyEvent(pSource, list);
}

// The scalar setters all pass through here, so the owner heap scope is opened in one place.
void FlashComponent::SetValue(const char* pPath, GFxValue value)
{
    OwnerHeap heap(m_pParentResource);
    m_Player.SetVariable(pPath, value);
}

void FlashComponent::SetVariableString(const char* pPath, const char* pValue)
{
    SetValue(pPath, GFxValue(pValue));
}

void FlashComponent::SetVariableInt(const char* pPath, int value)
{
    // A double holds each 32-bit int exactly, so no value is rounded on the way in.
    SetValue(pPath, GFxValue(static_cast<double>(value)));
}

void FlashComponent::SetVariableBool(const char* pPath, bool value)
{
    SetValue(pPath, GFxValue(value));
}

void FlashComponent::SetVariableFloat(const char* pPath, float value)
{
    SetValue(pPath, GFxValue(static_cast<double>(value)));
}

void FlashComponent::SetArrayInt(const char* pPath, int* pValues, int count)
{
    OwnerHeap heap(m_pParentResource);
    VQASSERT(count >= 0, "FlashComponent::SetArrayInt - Invalid value %d sent to count", count);
    // The test stands apart from the assert because the cast would turn -1 into 4294967295
    // elements. A count of 0 is passed on.
    if (count >= 0)
        m_Player.SetVariableArray(pPath, pValues, unsigned(count));
}

void FlashComponent::SetArrayFloat(const char* pPath, float* pValues, int count)
{
    OwnerHeap heap(m_pParentResource);
    VQASSERT(count >= 0, "FlashComponent::SetArrayFloat - Invalid value %d sent to count", count);
    if (count >= 0)
        m_Player.SetVariableArray(pPath, pValues, unsigned(count));
}

GFxValue FlashComponent::GetValue(const char* pPath)
{
    OwnerHeap heap(m_pParentResource);
    GFxValue value;
    m_Player.GetVariable(pPath, &value);
    return value;
}

const char* FlashComponent::GetVariableString(const char* pPath)
{
    const GFxValue value = GetValue(pPath);
    return value.IsString() && value.GetString() ? value.GetString() : "";
}

int FlashComponent::GetVariableInt(const char* pPath)
{
    const GFxValue value = GetValue(pPath);
    // The conversion cuts off the fraction towards zero: 2.9 reads as 2 and -2.9 as -2.
    return value.IsNumber() ? int(value.GetNumber()) : 0;
}

bool FlashComponent::GetVariableBool(const char* pPath)
{
    return GetValue(pPath).GetBool();
}

float FlashComponent::GetVariableFloat(const char* pPath)
{
    return GetValue(pPath).GetNumber();
}

bool FlashComponent::HitTest(int type)
{
    OwnerHeap heap(m_pParentResource);
    return m_Player.HitTest(type);
}

void FlashComponent::OnPlay(const ArgList&)
{
    Play();
}

void FlashComponent::OnReset(const ArgList&)
{
    Reset();
}

void FlashComponent::OnPause(const ArgList&)
{
    Pause();
}

void FlashComponent::OnStop(const ArgList&)
{
    Stop();
}

void FlashComponent::OnInvoke(const ArgList& list)
{
    // A channel call carries only the function name, so the signature is empty and no further
    // arguments follow.
    Invoke(list.GetString(1), "");
}

void FlashComponent::OnSetVariableString(const ArgList& list)
{
    SetVariableString(list.GetString(1), list.GetString(2));
}

void FlashComponent::OnSetVariableInt(const ArgList& list)
{
    SetVariableInt(list.GetString(1), list.GetInt(2));
}

void FlashComponent::OnSetVariableBool(const ArgList& list)
{
    SetVariableBool(list.GetString(1), list.GetBool(2));
}

void FlashComponent::OnSetVariableFloat(const ArgList& list)
{
    SetVariableFloat(list.GetString(1), list.GetFloat(2));
}

void FlashComponent::OnForceGarbageCollect(const ArgList&)
{
    m_Player.ForceCollectGarbage();
}

// The event arrives for any asset, so the handle comparison filters out the others. Stop comes
// first to take the player out of drawing before it is torn down. The asset handle is kept,
// because OnPostAssetReloaded needs it to recognize the same asset.
void FlashComponent::OnNotifyAssetReloading(const ArgList& list)
{
    if (!m_pSWFAssetHandle || list.GetResourceHandle(0) != m_pSWFAssetHandle)
        return;
    Stop();
    SWFExternalInterface::ClearFlashEventListeners(this);
    m_Player.UnInitialize();
}

void FlashComponent::OnPostAssetReloaded(const ArgList& list)
{
    if (!m_pSWFAssetHandle || list.GetResourceHandle(0) != m_pSWFAssetHandle)
        return;
    InitializePlayer();
    // Stop cleared m_Playing before the reload, so Play takes full effect. The test looks at the
    // enabled state only: a movie stopped through the channel beforehand starts playing again.
    if (IsOwnerAndComponentEnabled())
        Play();
}
