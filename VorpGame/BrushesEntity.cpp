/*
 * Keeps the current brush and turns drawing input into ModelComponent::Paint calls. Init loads the
 * selectable textures, a setter picks one of them, and both Paint overloads refuse to work until
 * that has happened. Each painting call first restores the model's paint copy, then stamps through
 * the virtual Stamp, which adds the current tint, size, angle and fade. The stroke overload falls
 * back to a single stamp unless interpolation is switched on in the registry.
 */
#include "VorpGame/BrushesEntity.h"

#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Model/ModelComponent.h"

#include <strings.h>

Resource::DefaultSerializer<BrushesEntity> BrushesEntity::s_Serializer("QN.Data.Level.BrushesEntityData");

VQ_DEFINE_RESOURCE_TYPE(BrushesEntity, "BrushesEntity", "Entity", &BrushesEntity::s_Serializer)

namespace
{
RegistryBool s_InterpolatePainting("GameData\\Shared\\Drawing", "InterpolatePainting", false);
// Divides the stroke's length to give the wished step, so a higher limit means closer stamps until
// the minimum step takes over.
RegistryFloat s_InterpolateLimit("GameData\\Shared\\Drawing", "InterpolateLimit", 6.0f);
RegistryFloat s_InterpolateMinimumDistance("GameData\\Shared\\Drawing", "InterpolateMinimumDistance", 11.0f);

const char kNoBrush[] = "BrushesEntity::Paint is trying to draw without first calling SetCurrentBrushTexture!";
} // namespace

BrushesEntity::BrushesEntity()
    : m_pCurrentBrushTextureResourceHandle(nullptr), m_CurrentBrushTint(0xFFFFFFFF), m_CurrentBrushWidth(1.0f),
      m_CurrentBrushHeight(1.0f), m_CurrentBrushDepth(1.0f), m_CurrentBrushAngle(0.0f), m_CurrentBrushFade(true)
{
}

BrushesEntity::~BrushesEntity() {}

void BrushesEntity::Init(ObjectSerializer* pSerializer)
{
    {
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    ContainerList<ResourceID> ids(8);
    pSerializer->ReadResourceIDArray("Assets", &ids);
    // An empty asset list still passes 1 here, never 0.
    m_BrushTextureAssets.Init(ids.GetSize() > 0 ? ids.GetSize() : 1, -1, 0x7FFFFFFF);
    ResourceSystem* pResources = ResourceSystem::Instance();
    for (int i = 0; i < ids.GetSize(); ++i)
    {
        // The list takes its own reference; GetHandle's is given back.
        ResourceHandle* pHandle = pResources->GetHandle(ids.Get(i));
        m_BrushTextureAssets.Add(pHandle);
        pHandle->Release();
    }
    // Repeats the constructor's values, so loading again starts from the same brush settings. No
    // texture is chosen here; one of the setters has to do that before painting.
    m_CurrentBrushTint = 0xFFFFFFFF;
    m_CurrentBrushWidth = m_CurrentBrushHeight = m_CurrentBrushDepth = 1.0f;
    m_CurrentBrushAngle = 0.0f;
    m_CurrentBrushFade = true;
}

void BrushesEntity::Uninit()
{
    ReleaseCurrentBrushTexture();
    m_BrushTextureAssets.Uninit();
    Entity::Uninit();
}

void BrushesEntity::SetCurrentBrushTextureByName(const char* pName)
{
    // A null name skips the loop and ends at the assert below, just like a name that is not found.
    for (int i = 0; pName && i < m_BrushTextureAssets.GetSize(); ++i)
    {
        ResourceHandle* pHandle = m_BrushTextureAssets.Get(i);
        if (strcasecmp(pHandle->GetResourceID().ToString(), pName) == 0)
        {
            SetCurrentBrushTextureByResourceHandle(pHandle);
            return;
        }
    }
    VQASSERT(HasBrush(), "BrushesEntity::SetCurrentBrush could not find resource id '%s'", pName ? pName : "");
}

void BrushesEntity::SetCurrentBrushTextureByResourceHandle(ResourceHandle* pHandle)
{
    // Taken before the old one goes, so choosing the current brush again never frees it.
    if (pHandle)
        pHandle->AddRef();
    ReleaseCurrentBrushTexture();
    m_pCurrentBrushTextureResourceHandle = pHandle;
}

void BrushesEntity::ReleaseCurrentBrushTexture()
{
    if (m_pCurrentBrushTextureResourceHandle)
        m_pCurrentBrushTextureResourceHandle->Release();
    // Cleared so that a second call releases nothing and HasBrush turns false.
    m_pCurrentBrushTextureResourceHandle = nullptr;
}

void BrushesEntity::SetCurrentBrushTint(unsigned int red, unsigned int green, unsigned int blue, unsigned int alpha)
{
    // Each channel is cut to its low 8 bits, so 256 becomes 0. Red 16, green 32, blue 48 and alpha
    // 255 give 0xFF102030.
    m_CurrentBrushTint = (alpha & 0xFF) << 24 | (red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF);
}

void BrushesEntity::SetCurrentBrushSize(float width, float height, float depth)
{
    m_CurrentBrushWidth = width;
    m_CurrentBrushHeight = height;
    m_CurrentBrushDepth = depth;
}

bool BrushesEntity::HasBrush() const
{
    return m_pCurrentBrushTextureResourceHandle != nullptr;
}

void BrushesEntity::RestorePaintCopy(ModelComponent* pModel)
{
    pModel->PaintRestoreCopy(0);
}

void BrushesEntity::Stamp(ModelComponent* pModel, const Vector& point, bool continueStroke)
{
    pModel->Paint(m_pCurrentBrushTextureResourceHandle, m_CurrentBrushTint, m_CurrentBrushWidth, m_CurrentBrushHeight,
                  m_CurrentBrushDepth, m_CurrentBrushAngle, point, continueStroke, m_CurrentBrushFade);
}

void BrushesEntity::Paint(ModelComponent* pModel, const Vector& point, bool continueStroke)
{
    VQASSERT(HasBrush(), kNoBrush);
    // Tested again after the assert, so that a null texture or model never reaches Stamp.
    if (!HasBrush() || !pModel)
        return;
    RestorePaintCopy(pModel);
    Stamp(pModel, point, continueStroke);
}

void BrushesEntity::Paint(ModelComponent* pModel, const Vector& from, const Vector& to, float scale,
                          bool continueStroke)
{
    if (!s_InterpolatePainting)
    {
        // In this mode the from-point and the scale have no effect.
        Paint(pModel, to, continueStroke);
        return;
    }
    VQASSERT(HasBrush(), kNoBrush);
    if (!HasBrush() || !pModel)
        return;
    // Done once for the whole stroke: restoring before each stamp would wipe out the stamps
    // already made in this call.
    RestorePaintCopy(pModel);
    Vector d;
    Math::Subtract(&d, to, from);
    const float distance = Math::Magnitude(d);
    // Also keeps a near-zero vector away from Normalize, where it has no usable direction.
    if (distance < 1.0f)
        return;
    Vector direction;
    Math::Normalize(&direction, d);
    float step = distance / s_InterpolateLimit;
    // The two constants make s about 0.05 times the scale, so a scale of 1 gives about 0.05.
    const float s = 0.046211279928684235f * (scale / 0.9242259860038757f);
    // The minimum grows with the brush width and shrinks as the scale grows. Width 0.1 at scale 1
    // gives 0.1 / 0.05 * 11, about 22; the outer Max keeps the step at 1 or more.
    const float minimumStep = Math::Max(1.0f, (m_CurrentBrushWidth / s) * s_InterpolateMinimumDistance);
    step = Math::Max(step, minimumStep);
    // t as a multiple of the step: an accumulated sum could stall on a step too small for its size.
    const float end = distance - 0.5f * step;
    for (int i = 0;; ++i)
    {
        const float t = static_cast<float>(i) * step;
        // Written as a negated less-than so that a NaN bound, as from a NaN distance, ends the
        // loop at once instead of running forever.
        if (!(t < end))
            break;
        Vector offset, point;
        Math::Scale(&offset, direction, t);
        // Measured back from the to-point, so the first stamp, at t = 0, lies exactly on it.
        Math::Subtract(&point, to, offset);
        Stamp(pModel, point, continueStroke);
    }
}
