#pragma once
#include "Tools/Engine/Core/Resource.h"

/// The tools link's proxy resource: its channel carries every received packet as an event named
/// after the packet, with the `NetworkMessage*` as its one argument.
class RealtimePreviewResource : public SystemResource
{
    VQ_DECLARE_RESOURCE_TYPE()
};
