#pragma once
// Stand-in for the physics subsystem's spline component, until it lands: one spline read from level
// data in the entity's own space, and a copy of it placed in the world by the owner's world matrix
// (local matrix first). Only what the camera entity uses: the level read, `SetWorldMatrix` and
// `GetSpline`. Its type name and serializer namespace are final.
#include "Tools/Engine/Core/Component.h"

class Spline;

class SplineComponent : public Component
{
    VQ_DECLARE_COMPONENT_TYPE()
public:
    static DefaultSerializer<SplineComponent> s_Serializer;

    SplineComponent();
    ~SplineComponent() override;

    /// The component part, then "Spline" (no field: an empty spline) and "LocalMatrix".
    void Init(ObjectSerializer* pSerializer, Resource* pParent) override;
    using Component::Init;
    /// For splines made in code: named "Spline", enabled.
    void Init(const Spline& spline, Resource* pParent);
    void Uninit() override;
    /// Starts again from the source spline every call, so calls never accumulate; the distances and
    /// the bounding volume stay those of the source.
    void SetWorldMatrix(const Matrix* pWorldMatrix);
    /// The world copy; null before Init and after Uninit.
    const Spline* GetSpline() const { return m_pSpline; }

private:
    Spline* m_pOriginalSpline;
    Spline* m_pSpline;
    Matrix m_LocalMatrix;
};
