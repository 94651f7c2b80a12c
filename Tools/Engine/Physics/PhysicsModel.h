#pragma once
// One debug model of a physics component's volume: a unit model (cube, sphere or cylinder) scaled to
// the volume and placed by the component's body.
#include "Tools/Engine/Model/Model.h"

class PhysicsModel : public Model
{
public:
    /// `scale` and `position` place the unit model inside the body (see Update).
    PhysicsModel(Resource* pParentResource, const Vector& scale, const Vector& position);
    ~PhysicsModel() override;

    const Vector& GetScale() const { return m_Scale; }
    const Vector& GetPosition() const { return m_Position; }
    /// World matrix = the unit model scaled by the scale and moved to the position, then placed by
    /// `physicsMatrix`.
    void Update(const Matrix& physicsMatrix);

private:
    Vector m_Scale;
    Vector m_Position;
};
