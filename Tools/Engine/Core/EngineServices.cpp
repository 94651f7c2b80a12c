/*
 * Supplies the defaults for what the core asks of the systems above it. The effects service
 * pointer starts at an object that does nothing and is never null, so callers need no test. The
 * model hook starts null, so its users must test it first.
 */
#include "Tools/Engine/Core/EngineServices.h"

#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"

#include <initializer_list>

ModelHooks g_ModelHooks = {nullptr};

namespace
{
IEffectsService s_DefaultEffectsService;
IEffectsService* s_pEffectsService = &s_DefaultEffectsService;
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
    // An override must set both pointers, since they are dereferenced below.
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
