/*
 * Defines the test host's static serializer and its resource type, which uses that serializer.
 */
#include "tests/Engine/Script/ScriptHosts.h"

#include "Tools/Engine/Core/ResourceSystem.h"

ScriptTestHost::DefaultSerializer<ScriptTestHost> ScriptTestHost::s_Serializer("QN.Data.Level.ScriptTestHostData");

VQ_DEFINE_RESOURCE_TYPE(ScriptTestHost, "ScriptTestHost", "Entity", &ScriptTestHost::s_Serializer)
