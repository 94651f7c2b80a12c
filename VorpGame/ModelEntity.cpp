#include "VorpGame/ModelEntity.h"

#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Model/ModelComponent.h"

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
    PlaceModels();
}

void ModelEntity::ResetWorldMatrix(const Matrix& matrix)
{
    m_WorldMatrix = matrix;
    PlaceModels();
}

void ModelEntity::PlaceModels()
{
    ContainerList<Component*> models(4);
    GetComponents(ModelComponent::StaticType(), &models);
    for (int i = 0; i < models.GetSize(); ++i)
        static_cast<ModelComponent*>(models[i])->SetWorldMatrix(m_WorldMatrix);
}
