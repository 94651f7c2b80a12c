#pragma once
// Feeds the debug collision markers from the channel tree. The markers live below the object model,
// so their event listener lives here: it listens on the base resource type's channel, which every
// resource's events reach by propagation up the base channels.
#include "Tools/Engine/Core/MethodMaps.h"

class Channel;
class DebugCollision;

class DebugCollisionListener
{
public:
    /// Listens from construction to destruction; made after `ResourceSystem::Init` and destroyed
    /// before its `Uninit`. The markers are not owned and outlive the listener.
    explicit DebugCollisionListener(DebugCollision* pMarkers);
    ~DebugCollisionListener();
    DebugCollisionListener(const DebugCollisionListener&) = delete;
    DebugCollisionListener& operator=(const DebugCollisionListener&) = delete;

    /// "OnCollisionDetected" as the entities queue it: own and other handle, the other physics
    /// component's name, contact point, contact normal, distance, projected velocity, own and other
    /// body index.
    static ArgSig GetSignature();
    /// The same without the component's name, which no entity sends but is accepted as well.
    static ArgSig GetNamelessSignature();

    void OnCollisionDetected(const ArgList& list);
    void OnCollisionDetectedNameless(const ArgList& list);

private:
    DebugCollision* m_pMarkers;
    Channel* m_pChannel;
};
