#include "Tools/Engine/Core/EngineServices.h"

#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"

#include <initializer_list>

Component::DefaultSerializer<EffectComponent> EffectComponent::s_Serializer("QN.Data.Level.EffectComponentData");

VQ_DEFINE_COMPONENT_TYPE(EffectComponent, "EffectComponent", "Component", &EffectComponent::s_Serializer)

ModelHooks g_ModelHooks = {nullptr};

namespace
{
IEffectsService s_DefaultEffectsService;
IEffectsService* s_pEffectsService = &s_DefaultEffectsService;

void Forward(EffectComponent* pComponent, const char* pOperation, const char* pElementName,
             std::initializer_list<float> values)
{
    s_pEffectsService->ModifyEffect(pComponent, pOperation, pElementName, values.begin(),
                                    static_cast<int>(values.size()));
}
} // namespace

const Matrix* Searchable::GetWorldMatrix()
{
    return &Math::IdentityMatrix;
}

float Searchable::GetBoundingBox(const Vector** ppCenter, const Vector** ppExtents)
{
    *ppCenter = &Math::ZeroVector;
    *ppExtents = &Math::ZeroVector;
    return 0.0f;
}

void Searchable::DrawBoundingBoxes()
{
    const Vector* pCenter = nullptr;
    const Vector* pExtents = nullptr;
    GetBoundingBox(&pCenter, &pExtents);
    DebugGraphics* pGraphics = DebugGraphics::Instance();
    pGraphics->SetColor(Color::MakeARGB(255, 0, 255, 255));
    pGraphics->RenderBox(*pCenter, *pExtents, GetWorldMatrix());
}

void SetEffectsService(IEffectsService* pService)
{
    s_pEffectsService = pService ? pService : &s_DefaultEffectsService;
}

IEffectsService* GetEffectsService()
{
    return s_pEffectsService;
}

void EffectComponent::ModifyEffectEmissionRate(const char* pElementName, float minimum, float maximum)
{
    Forward(this, "ModifyEffectEmissionRate", pElementName, {minimum, maximum});
}

void EffectComponent::ModifyEffectGravity(const char* pElementName, float x, float y, float z)
{
    Forward(this, "ModifyEffectGravity", pElementName, {x, y, z});
}

void EffectComponent::ModifyEffectEmissionSpeed(const char* pElementName, float minimum, float maximum)
{
    Forward(this, "ModifyEffectEmissionSpeed", pElementName, {minimum, maximum});
}

void EffectComponent::ModifyEffectLifeSpan(const char* pElementName, float minimum, float maximum)
{
    Forward(this, "ModifyEffectLifeSpan", pElementName, {minimum, maximum});
}

void EffectComponent::ModifyEffectDrag(const char* pElementName, float drag)
{
    Forward(this, "ModifyEffectDrag", pElementName, {drag});
}

void EffectComponent::ModifyEffectFadeIn(const char* pElementName, float value)
{
    Forward(this, "ModifyEffectDrag", pElementName, {value});
}

void EffectComponent::ModifyEffectFadeOut(const char* pElementName, float value)
{
    Forward(this, "ModifyEffectDrag", pElementName, {value});
}

void EffectComponent::ModifyEffectRotationSpeed(const char* pElementName, float minimum, float maximum)
{
    Forward(this, "ModifyEffectRotationSpeed", pElementName, {minimum, maximum});
}

void EffectComponent::ModifyEffectRotationDrag(const char* pElementName, float drag)
{
    Forward(this, "ModifyEffectRotationDrag", pElementName, {drag});
}

void EffectComponent::ModifyEffectSize(const char* pElementName, float first, float second)
{
    Forward(this, "ModifyEffectSize", pElementName, {first, second});
}
