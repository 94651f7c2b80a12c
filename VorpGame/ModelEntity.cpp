#include "VorpGame/ModelEntity.h"

#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"

Resource::DefaultSerializer<ModelEntity> ModelEntity::s_Serializer("QN.Data.Level.ModelEntityData");

VQ_DEFINE_RESOURCE_TYPE(ModelEntity, "ModelEntity", "Entity", &ModelEntity::s_Serializer)

ModelEntity::ModelEntity() : m_WorldMatrix(Math::IdentityMatrix) {}

ModelEntity::~ModelEntity() {}

void ModelEntity::Init(ObjectSerializer* pSerializer)
{
    {
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    pSerializer->ReadMatrix("WorldMatrix", &m_WorldMatrix);
}

void ModelEntity::Bind()
{
    Entity::Bind();
    SetCanTick(true);
}
