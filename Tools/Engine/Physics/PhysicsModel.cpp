/*
 * Places a unit model over a physics volume: its own scale and offset apply first, then the matrix
 * the caller hands to Update.
 */
#include "Tools/Engine/Physics/PhysicsModel.h"

PhysicsModel::PhysicsModel(Resource* pParentResource, const Vector& scale, const Vector& position)
    : Model(pParentResource), m_Scale(scale), m_Position(position)
{
}

PhysicsModel::~PhysicsModel() = default;

void PhysicsModel::Update(const Matrix& physicsMatrix)
{
    Matrix local;
    Math::Scale(&local, m_Scale);
    local.SetTranslation(m_Position);
    Matrix world;
    Math::Multiply(&world, local, physicsMatrix);
    SetWorldMatrix(world);
}
