#pragma once
// The paint brush of the drawing screens: the level's brush textures, the current brush (texture,
// tint, size, angle, fade) and the two painting operations, one stamp and a stroke, both through
// ModelComponent::Paint. The drawing screens' scripts drive it. Main thread only.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/VQMath.h"

class ModelComponent;

class BrushesEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<BrushesEntity> s_Serializer;

    BrushesEntity();
    ~BrushesEntity() override;
    /// The entity part, then one handle for each id of "Assets", in order; the brush's defaults.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// Releases the current brush and the textures.
    void Uninit() override;

    /// The first texture whose resource id equals the name without regard to case. None: the brush
    /// stays, asserting when there is none.
    void SetCurrentBrushTextureByName(const char* pName);
    /// Holds one reference on the new brush, then releases the previous one.
    void SetCurrentBrushTextureByResourceHandle(ResourceHandle* pHandle);
    void ReleaseCurrentBrushTexture();
    /// Each 0 to 255; the tint is 0xAARRGGBB.
    void SetCurrentBrushTint(unsigned int red, unsigned int green, unsigned int blue, unsigned int alpha);
    void SetCurrentBrushSize(float width, float height, float depth);
    void SetCurrentBrushAngle(float angle) { m_CurrentBrushAngle = angle; }
    void SetCurrentBrushFade(bool fade) { m_CurrentBrushFade = fade; }

    /// One stamp on the texture as it was before this drawing step (paint copy 0 first).
    void Paint(ModelComponent* pModel, const Vector& point, bool continueStroke);
    /// Without `InterpolatePainting` (under `GameData\Shared\Drawing`) one stamp at the to-point;
    /// with it, stamps from the to-point back towards the from-point, at most about
    /// `InterpolateLimit` of them and no closer than the minimum step; none under 1 unit.
    void Paint(ModelComponent* pModel, const Vector& from, const Vector& to, float scale, bool continueStroke);

    const ResourceHandleList& GetBrushTextures() const { return m_BrushTextureAssets; }
    ResourceHandle* GetCurrentBrushTexture() const { return m_pCurrentBrushTextureResourceHandle; }
    unsigned int GetCurrentBrushTint() const { return m_CurrentBrushTint; }
    float GetCurrentBrushWidth() const { return m_CurrentBrushWidth; }
    float GetCurrentBrushHeight() const { return m_CurrentBrushHeight; }
    float GetCurrentBrushDepth() const { return m_CurrentBrushDepth; }
    float GetCurrentBrushAngle() const { return m_CurrentBrushAngle; }
    bool GetCurrentBrushFade() const { return m_CurrentBrushFade; }

protected:
    /// The model's painting calls, kept apart so a test can record them.
    virtual void RestorePaintCopy(ModelComponent* pModel);
    virtual void Stamp(ModelComponent* pModel, const Vector& point, bool continueStroke);

private:
    bool HasBrush() const;

    ResourceHandleList m_BrushTextureAssets;
    ResourceHandle* m_pCurrentBrushTextureResourceHandle;
    unsigned int m_CurrentBrushTint;
    float m_CurrentBrushWidth;
    float m_CurrentBrushHeight;
    float m_CurrentBrushDepth;
    float m_CurrentBrushAngle;
    bool m_CurrentBrushFade;
};
