/*
 * Keeps one spline in two heap copies: a source, set by either Init, and a placed copy that
 * SetWorldMatrix overwrites from the source before transforming it. Until SetWorldMatrix is
 * called, the placed copy equals the source, with not even the local matrix applied. Uninit frees
 * both, and a later Init can fill the component again.
 */
#include "Tools/Engine/Physics/SplineComponent.h"

#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Foundation/Spline.h"

Component::DefaultSerializer<SplineComponent> SplineComponent::s_Serializer("QN.Data.Level.SplineComponentData");

VQ_DEFINE_COMPONENT_TYPE(SplineComponent, "SplineComponent", "Component", &SplineComponent::s_Serializer)

SplineComponent::SplineComponent() : m_pOriginalSpline(nullptr), m_pSpline(nullptr), m_LocalMatrix(Math::IdentityMatrix)
{
}

SplineComponent::~SplineComponent()
{
    delete m_pOriginalSpline;
    delete m_pSpline;
}

void SplineComponent::Init(ObjectSerializer* pSerializer, Resource* pParent)
{
    {
        SerializerScope scope(Component::GetNamespace(), pSerializer);
        Component::Init(pSerializer, pParent);
    }
    // Both pointers are null on a first Init and may hold splines on a repeated one; delete
    // accepts either, and both are replaced just below.
    delete m_pOriginalSpline;
    delete m_pSpline;
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pOriginalSpline = new Spline;
    pSerializer->ReadSpline("Spline", m_pOriginalSpline);
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pSpline = new Spline(*m_pOriginalSpline);
    m_LocalMatrix = Math::IdentityMatrix;
    pSerializer->ReadMatrix("LocalMatrix", &m_LocalMatrix);
}

void SplineComponent::Init(const Spline& spline, Resource* pParent)
{
    Component::Init("Spline", pParent, true);
    delete m_pOriginalSpline;
    delete m_pSpline;
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pOriginalSpline = new Spline(spline);
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pSpline = new Spline(*m_pOriginalSpline);
    m_LocalMatrix = Math::IdentityMatrix;
}

void SplineComponent::Uninit()
{
    SetState(ObjectState());
    delete m_pOriginalSpline;
    delete m_pSpline;
    // Null pointers make the destructor's deletes harmless and turn SetWorldMatrix and Render into
    // early returns.
    m_pOriginalSpline = nullptr;
    m_pSpline = nullptr;
    Component::Uninit();
}

void SplineComponent::SetWorldMatrix(const Matrix* pWorldMatrix)
{
    if (!m_pSpline || !m_pOriginalSpline || !pWorldMatrix)
        return;
    Matrix placement;
    Math::Multiply(&placement, m_LocalMatrix, *pWorldMatrix);
    *m_pSpline = *m_pOriginalSpline;
    m_pSpline->Transform(placement);
}

void SplineComponent::Render()
{
    if (!m_pSpline)
        return;
    DebugGraphics* pGraphics = DebugGraphics::Instance();
    pGraphics->SetColor(Color::MakeARGB(255, 200, 50, 50));
    // Identity, because the copy already carries its placement; passing the placement again would
    // apply it twice.
    pGraphics->RenderSpline(*m_pSpline, Math::IdentityMatrix, 0.5f, 3);
}
