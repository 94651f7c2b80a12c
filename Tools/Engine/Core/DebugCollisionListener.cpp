/*
 * Registers two handlers for collision events on the base resource channel and hands the contact
 * point and normal to the debug markers. Both handlers do the same work and differ only in the
 * argument slots they read. The constructor and destructor build the same pair of event maps, so
 * each registration has its matching removal, and without a channel both do nothing.
 */
#include "Tools/Engine/Core/DebugCollisionListener.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/DebugCollision.h"

namespace
{
ArgSig MakeSignature(bool withName)
{
    ArgSig sig("OnCollisionDetected");
    sig.AddResourceHandle();
    sig.AddResourceHandle();
    if (withName)
        sig.AddString();
    sig.AddVector();
    sig.AddVector();
    sig.AddFloat();
    sig.AddFloat();
    sig.AddInt();
    sig.AddInt();
    return sig;
}
} // namespace

ArgSig DebugCollisionListener::GetSignature()
{
    return MakeSignature(true);
}

ArgSig DebugCollisionListener::GetNamelessSignature()
{
    return MakeSignature(false);
}

DebugCollisionListener::DebugCollisionListener(DebugCollision* pMarkers)
    : m_pMarkers(pMarkers), m_pChannel(ResourceSystem::Instance()->GetResourceTypeChannel(*Resource::StaticType()))
{
    VQASSERT(m_pChannel, "DebugCollisionListener needs the resource system's base channel");
    if (!m_pChannel)
        return;
    m_pChannel->AddEventListener(
        EventMap<DebugCollisionListener>(GetSignature(), this, &DebugCollisionListener::OnCollisionDetected));
    m_pChannel->AddEventListener(EventMap<DebugCollisionListener>(
        GetNamelessSignature(), this, &DebugCollisionListener::OnCollisionDetectedNameless));
}

DebugCollisionListener::~DebugCollisionListener()
{
    if (!m_pChannel)
        return;
    // Signature, object and method are the same three as at registration.
    m_pChannel->RemoveEventListener(
        EventMap<DebugCollisionListener>(GetSignature(), this, &DebugCollisionListener::OnCollisionDetected));
    m_pChannel->RemoveEventListener(EventMap<DebugCollisionListener>(
        GetNamelessSignature(), this, &DebugCollisionListener::OnCollisionDetectedNameless));
}

void DebugCollisionListener::OnCollisionDetected(const ArgList& list)
{
    Vector point, normal;
    // Slots count from 0 in the order MakeSignature adds them: handles in 0 and 1, the name in 2,
    // so the vectors are 3 and 4.
    list.GetVector(3, &point);
    list.GetVector(4, &normal);
    m_pMarkers->OnCollisionDetected(point, normal);
}

void DebugCollisionListener::OnCollisionDetectedNameless(const ArgList& list)
{
    Vector point, normal;
    // With no name in slot 2, both vectors move down by one.
    list.GetVector(2, &point);
    list.GetVector(3, &normal);
    m_pMarkers->OnCollisionDetected(point, normal);
}
