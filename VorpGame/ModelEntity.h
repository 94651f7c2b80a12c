#pragma once
// The level's general placed object, as a stand-in until the game's entities land: it loads its
// entity part and its place in the world, so scenes of placed models build, bind and tear down.
// Its type name and serializer namespace are final; physics, the traversal plane and the
// model's channel methods come with the game's entities. Its model components' models are placed
// by its world matrix.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Foundation/VQMath.h"

class ModelEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()

public:
    static DefaultSerializer<ModelEntity> s_Serializer;

    ModelEntity();
    ~ModelEntity() override;
    /// The entity part (in its "QN.Data.Level.EntityData" block), then "WorldMatrix"; a missing
    /// matrix leaves the identity.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// The entity part, then the models are placed.
    void Bind() override;
    const Matrix* GetWorldMatrix() override { return &m_WorldMatrix; }
    using Entity::GetWorldMatrix;
    /// Also places its model components' models.
    void ResetWorldMatrix(const Matrix& matrix) override;

private:
    /// Hands the world matrix to every model component.
    void PlaceModels();

    Matrix m_WorldMatrix;
};
