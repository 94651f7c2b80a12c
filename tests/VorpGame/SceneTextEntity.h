#pragma once
// The first entity of a scene written as level text, for tests that add one entity to a booted
// game: made by MkData's object command, loaded, added to the resource system, prebound and bound.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/MkData/DataCommands.h"

#include <string>
#include <vector>

/// Null when the text does not load as a scene with an entity.
inline Entity* LoadBoundSceneEntity(const std::string& text)
{
    const std::string data = MkData::MakeObjectData(text, "scene", ICompression::COMPLEVEL_NONE);
    std::vector<char> bytes(data.begin(), data.end());
    MemoryInputStream stream;
    stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    ObjectSerializer serializer;
    Entity* entities[1] = {};
    if (!serializer.Load(&stream) || Entity::LoadEntities(&serializer, entities, 1) != 1)
        return nullptr;
    ResourceSystem::Instance()->AddResource(entities[0]);
    entities[0]->Prebind();
    entities[0]->Bind();
    return entities[0];
}
