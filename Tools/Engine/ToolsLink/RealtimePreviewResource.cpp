/*
 * Defines the resource type of the tools link's proxy, under SystemResource.
 */
#include "Tools/Engine/ToolsLink/RealtimePreviewResource.h"

#include "Tools/Engine/Core/ResourceSystem.h"

VQ_DEFINE_RESOURCE_TYPE(RealtimePreviewResource, "RealtimePreviewResource", "SystemResource", nullptr)
