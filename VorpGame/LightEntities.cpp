/*
 * Places level lights by handing an entity's world matrix to whatever does the lighting.
 * Directional, spot and point entities look up a light component in Init and push the matrix, or
 * just its position, into it; a missing component leaves a null pointer and the push is skipped.
 * The texture light has no component: its Resolve writes a direction straight to the active
 * renderer, a single value that texture light entities share. Init must run before the matrix
 * means anything, since the constructors start from identity.
 */
#include "VorpGame/LightEntities.h"

#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Render/DirectionalLightComponent.h"
#include "Tools/Engine/Render/PointLightComponent.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/Render/SpotLightComponent.h"

Resource::DefaultSerializer<DirectionalLightEntity>
    DirectionalLightEntity::s_Serializer("QN.Data.Level.DirectionalLightEntityData");
Resource::DefaultSerializer<TextureLightEntity>
    TextureLightEntity::s_Serializer("QN.Data.Level.TextureLightEntityData");
Resource::DefaultSerializer<SpotLightEntity> SpotLightEntity::s_Serializer("QN.Data.Level.SpotLightEntityData");
Resource::DefaultSerializer<PointLightEntity> PointLightEntity::s_Serializer("QN.Data.Level.PointLightEntityData");

VQ_DEFINE_RESOURCE_TYPE(DirectionalLightEntity, "DirectionalLightEntity", "Entity",
                        &DirectionalLightEntity::s_Serializer)
VQ_DEFINE_RESOURCE_TYPE(TextureLightEntity, "TextureLightEntity", "Entity", &TextureLightEntity::s_Serializer)
// Never registered: their serializers only carry the editor type names.
VQ_DEFINE_RESOURCE_TYPE(SpotLightEntity, "SpotLightEntity", "Entity", &SpotLightEntity::s_Serializer)
VQ_DEFINE_RESOURCE_TYPE(PointLightEntity, "PointLightEntity", "Entity", &PointLightEntity::s_Serializer)

namespace
{
/// The entity part inside its namespace, then "WorldMatrix".
void InitPlacedEntity(Entity* pEntity, ObjectSerializer* pSerializer, Matrix* pWorldMatrix)
{
    {
        // The inner block closes the entity namespace before "WorldMatrix" is read, because that
        // key belongs to the derived class's own data.
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        // Qualified so that the base version runs; a virtual call would come back into the derived
        // Init and recurse.
        pEntity->Entity::Init(pSerializer);
    }
    pSerializer->ReadMatrix("WorldMatrix", pWorldMatrix);
}

Renderer* ActiveRenderer()
{
    RenderSystem* pSystem = RenderSystem::Instance();
    // Null when there is no render system or it has no renderer; both callers then skip their
    // write.
    return pSystem ? pSystem->GetRenderer() : nullptr;
}
} // namespace

DirectionalLightEntity::DirectionalLightEntity() : m_WorldMatrix(Math::IdentityMatrix), m_pDirectionalLight(nullptr) {}

DirectionalLightEntity::~DirectionalLightEntity() {}

void DirectionalLightEntity::Init(ObjectSerializer* pSerializer)
{
    InitPlacedEntity(this, pSerializer, &m_WorldMatrix);
    m_pDirectionalLight = dynamic_cast<DirectionalLightComponent*>(GetComponent("DirectionalLightComponent"));
    // Must follow the matrix read above, or the light would be parented to identity.
    if (m_pDirectionalLight)
        m_pDirectionalLight->SetParentMatrix(m_WorldMatrix);
}

void DirectionalLightEntity::ResetWorldMatrix(const Matrix& matrix)
{
    m_WorldMatrix = matrix;
    // Pushed again on a move, so that the component gets the new matrix as well as the entity.
    if (m_pDirectionalLight)
        m_pDirectionalLight->SetParentMatrix(m_WorldMatrix);
}

TextureLightEntity::TextureLightEntity() : m_WorldMatrix(Math::IdentityMatrix) {}

TextureLightEntity::~TextureLightEntity() {}

void TextureLightEntity::Init(ObjectSerializer* pSerializer)
{
    InitPlacedEntity(this, pSerializer, &m_WorldMatrix);
}

void TextureLightEntity::Uninit()
{
    Entity::Uninit();
}

void TextureLightEntity::Resolve()
{
    Vector direction;
    // A look axis of (0, 0, 1) gives the direction (0, 0, -1).
    Math::Negate(&direction, m_WorldMatrix.GetLook());
    if (Renderer* pRenderer = ActiveRenderer())
        pRenderer->SetTextureLightDirection(direction);
}

void TextureLightEntity::Enable(bool on)
{
    Entity::Enable(on);
    // Enabling writes nothing here: the direction comes back with the next Resolve.
    if (on)
        return;
    if (Renderer* pRenderer = ActiveRenderer())
        pRenderer->SetTextureLightDirection(Vector(0.0f, 0.0f, 0.0f));
}

SpotLightEntity::SpotLightEntity() : m_WorldMatrix(Math::IdentityMatrix), m_pSpotLight(nullptr) {}

SpotLightEntity::~SpotLightEntity() {}

void SpotLightEntity::Init(ObjectSerializer* pSerializer)
{
    InitPlacedEntity(this, pSerializer, &m_WorldMatrix);
    m_pSpotLight = dynamic_cast<SpotLightComponent*>(GetComponent("SpotLightComponent"));
    if (m_pSpotLight)
        m_pSpotLight->SetParentMatrix(m_WorldMatrix);
}

void SpotLightEntity::ResetWorldMatrix(const Matrix& matrix)
{
    m_WorldMatrix = matrix;
    if (m_pSpotLight)
        m_pSpotLight->SetParentMatrix(m_WorldMatrix);
}

PointLightEntity::PointLightEntity() : m_WorldMatrix(Math::IdentityMatrix), m_pPointLight(nullptr) {}

PointLightEntity::~PointLightEntity() {}

void PointLightEntity::Init(ObjectSerializer* pSerializer)
{
    InitPlacedEntity(this, pSerializer, &m_WorldMatrix);
    m_pPointLight = dynamic_cast<PointLightComponent*>(GetComponent("PointLightComponent"));
    // A point light takes just the translation; the rotation in the matrix has no effect on it.
    if (m_pPointLight)
        m_pPointLight->SetPosition(m_WorldMatrix.GetTranslation());
}
