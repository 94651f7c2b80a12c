#pragma once
// One spline of an entity, authored in the entity's own space, and a copy of it placed in the world
// by the owner's world matrix (local matrix first). Owners (paths, platforms, the camera entity)
// find it by the name "SplineComponent", place it, and read the world copy. No per-frame work.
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
    /// The source spline, never transformed.
    const Spline* GetOriginalSpline() const { return m_pOriginalSpline; }
    /// Debug drawing of the world copy in its own colour, whatever colour the owner had set.
    void Render();

private:
    Spline* m_pOriginalSpline;
    Spline* m_pSpline;
    Matrix m_LocalMatrix;
};
