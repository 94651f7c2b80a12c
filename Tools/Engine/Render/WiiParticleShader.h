#pragma once
// The "Particle" shader: draws a 2-D particle system's sprites or ribbon from world-space vertices,
// tinted by one lighting colour computed at the system's position when the material needs lights.
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Render/LightContainer.h"
#include "Tools/Engine/Render/WiiBaseShader.h"

class WiiParticleShader : public WiiBaseShader
{
public:
    WiiParticleShader();
    /// Keeps the translation as the lighting position; vertices are drawn in world space.
    void SetMatrices(const Matrix* pWorldMatrix) override;
    /// Copies the lights (null: none); the matrix is not used.
    void SetLights(LightContainer* pLights, const Matrix* pWorldMatrix) override;
    void SetObjectId(int id) override;
    void Draw(ShaderSurface* pSurface, int cullSubSurfaces) override;
    const char* GetName() const override { return "Particle"; }

    /// The ambient colour plus every light's share at the system's position (components unclamped).
    void CalculateLights(Vector* pColor);
    const Vector& GetWorldPosition() const { return m_WorldPosition; }

private:
    LightContainer m_LightContainer;
    Vector m_WorldPosition;
};
