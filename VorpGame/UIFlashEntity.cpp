#include "VorpGame/UIFlashEntity.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"

#include <strings.h>

#include <cstring>

Resource::DefaultSerializer<UIFlashEntity> UIFlashEntity::s_Serializer("QN.Data.Level.UIFlashEntityData");

VQ_DEFINE_RESOURCE_TYPE(UIFlashEntity, "UIFlashEntity", "Entity", &UIFlashEntity::s_Serializer)

namespace
{
const char kLoadingMovie[] = "UI_Loading";
const char kStartupMovie[] = "UI_Startup";

ArgSig InvokeSig()
{
    ArgSig sig("Invoke");
    sig.AddResourceHandle();
    sig.AddString();
    return sig;
}
} // namespace

UIFlashEntity::UIFlashEntity() : m_pFlashComponent(nullptr), m_InvokeAdded(false) {}

UIFlashEntity::~UIFlashEntity() = default;

void UIFlashEntity::Init(ObjectSerializer* pSerializer)
{
    {
        // The entity's own values sit in the level data's "EntityData".
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    m_pFlashComponent = GetComponent("FlashComponent");
}

bool UIFlashEntity::IsStandInLoadingMovie() const
{
    return !m_pFlashComponent && std::strcmp(GetName(), kLoadingMovie) == 0;
}

bool UIFlashEntity::IsStandInStartupMovie() const
{
    return !m_pFlashComponent && std::strcmp(GetName(), kStartupMovie) == 0;
}

void UIFlashEntity::Bind()
{
    ObjectState state = GetState();
    state.SetCanTick(true);
    state.SetCanPauseTick(true);
    SetState(state);
    Entity::Bind();
    // An entity with a movie has only its component's "Invoke".
    if (IsStandInLoadingMovie() && GetChannel())
    {
        GetChannel()->AddMethod(MethodMap<UIFlashEntity>(InvokeSig(), this, &UIFlashEntity::OnInvoke));
        m_InvokeAdded = true;
    }
    if (GetState().IsEnabled() && IsStandInStartupMovie())
        QueueEventString(kStartupMovie, "IntroVideosComplete");
}

void UIFlashEntity::Unbind()
{
    if (m_InvokeAdded && GetChannel())
        GetChannel()->RemoveMethod(MethodMap<UIFlashEntity>(InvokeSig(), this, &UIFlashEntity::OnInvoke));
    m_InvokeAdded = false;
    Entity::Unbind();
}

void UIFlashEntity::PauseTick(float deltaSeconds)
{
    if (strcasecmp(GetName(), "UI_Credits") == 0)
        return;
    Tick(deltaSeconds);
}

void UIFlashEntity::Enable(bool on)
{
    const bool wasEnabled = GetState().IsEnabled();
    if (on != wasEnabled)
        Entity::Enable(on);
    if (on && IsStandInLoadingMovie())
        QueueEventString("LoadingIcon", "TransInComplete");
    // The stand-in start-up movie has no videos to play: they end as it starts.
    if (on && !wasEnabled && IsStandInStartupMovie())
        QueueEventString(kStartupMovie, "IntroVideosComplete");
}

void UIFlashEntity::OnInvoke(const ArgList& list)
{
    const char* pFunction = list.GetString(1);
    if (pFunction && std::strcmp(pFunction, "TransitionOut") == 0)
        QueueEventString("LoadingIcon", "TransOutComplete");
}

void UIFlashEntity::QueueEventString(const char* pName, const char* pValue)
{
    // Queued, as a movie's answer comes on a later frame; the string literals outlive the queue.
    Channel* pChannel = GetChannel();
    if (!pChannel)
        return;
    ResourceHandle* pSelf = GetHandle();
    pChannel->QueueEvent(ArgList("CustomEventString", pSelf, pName, pValue));
    pSelf->Release();
}
