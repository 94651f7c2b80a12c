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
    if (on != GetState().IsEnabled())
        Entity::Enable(on);
    if (on && IsStandInLoadingMovie())
        QueueLoadingIconEvent("TransInComplete");
}

void UIFlashEntity::OnInvoke(const ArgList& list)
{
    const char* pFunction = list.GetString(1);
    if (pFunction && std::strcmp(pFunction, "TransitionOut") == 0)
        QueueLoadingIconEvent("TransOutComplete");
}

void UIFlashEntity::QueueLoadingIconEvent(const char* pValue)
{
    // Queued, as a movie's answer comes on a later frame; the string literals outlive the queue.
    Channel* pChannel = GetChannel();
    if (!pChannel)
        return;
    ResourceHandle* pSelf = GetHandle();
    pChannel->QueueEvent(ArgList("CustomEventString", pSelf, "LoadingIcon", pValue));
    pSelf->Release();
}
