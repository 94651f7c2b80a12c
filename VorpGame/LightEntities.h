#pragma once
// The level's light placers. A directional light entity holds its light component at its matrix; a
// texture light entity points the renderer's texture light along its negative look axis every
// frame. Spot and point light entities place their components the same way but are not level types:
// nothing registers them, so level data naming them creates nothing. Main thread only.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Foundation/VQMath.h"

class DirectionalLightComponent;
class PointLightComponent;
class SpotLightComponent;

class DirectionalLightEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<DirectionalLightEntity> s_Serializer;

    DirectionalLightEntity();
    ~DirectionalLightEntity() override;
    /// The entity part, "WorldMatrix", then "DirectionalLightComponent" takes it as parent matrix.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    void ResetWorldMatrix(const Matrix& matrix) override;
    const Matrix* GetWorldMatrix() override { return &m_WorldMatrix; }
    using Entity::GetWorldMatrix;

private:
    Matrix m_WorldMatrix;
    DirectionalLightComponent* m_pDirectionalLight;
};

class TextureLightEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<TextureLightEntity> s_Serializer;

    TextureLightEntity();
    ~TextureLightEntity() override;
    /// The entity part, then "WorldMatrix".
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// The renderer keeps the last direction.
    void Uninit() override;
    /// The renderer's texture-light direction becomes the negated look axis; the last texture light
    /// resolved in a frame wins.
    void Resolve() override;
    /// Disabling also zeroes the renderer's direction at once.
    void Enable(bool on) override;
    /// Stored only: the next resolve hands it on.
    void ResetWorldMatrix(const Matrix& matrix) override { m_WorldMatrix = matrix; }
    const Matrix* GetWorldMatrix() override { return &m_WorldMatrix; }
    using Entity::GetWorldMatrix;

private:
    Matrix m_WorldMatrix;
};

class SpotLightEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<SpotLightEntity> s_Serializer;

    SpotLightEntity();
    ~SpotLightEntity() override;
    /// The entity part, "WorldMatrix", then "SpotLightComponent" takes it as parent matrix.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    void ResetWorldMatrix(const Matrix& matrix) override;
    const Matrix* GetWorldMatrix() override { return &m_WorldMatrix; }
    using Entity::GetWorldMatrix;

private:
    Matrix m_WorldMatrix;
    SpotLightComponent* m_pSpotLight;
};

class PointLightEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<PointLightEntity> s_Serializer;

    PointLightEntity();
    ~PointLightEntity() override;
    /// The entity part, "WorldMatrix", then "PointLightComponent" is placed at its translation.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    const Matrix* GetWorldMatrix() override { return &m_WorldMatrix; }
    using Entity::GetWorldMatrix;

private:
    Matrix m_WorldMatrix;
    PointLightComponent* m_pPointLight;
};
