/*
 * Registers the two test resource types, DerivedResource parented to LoggingResource by name.
 */
#include "tests/Engine/Core/CoreTestResources.h"

VQ_DEFINE_RESOURCE_TYPE(LoggingResource, "LoggingResource", "Resource", nullptr)
VQ_DEFINE_RESOURCE_TYPE(DerivedResource, "DerivedResource", "LoggingResource", nullptr)
