#pragma once
// A level's settings: the clear colour, ambient colour, global lighting texture, default fog,
// cartoon outlining, particle outline id, physics gravity and game time scale. The time scale is set
// at Init; the rest is pushed into the renderer, the outline pass and the physics world in the
// render-safe block after bind, and stays after the level goes. Main thread only.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Foundation/VQMath.h"

class LevelInfoEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<LevelInfoEntity> s_Serializer;

    LevelInfoEntity();
    ~LevelInfoEntity() override;
    /// The entity part and the settings; holds a reference on the texture and on the fog's handle;
    /// sets the time scale; asks for render-safe updates.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// Releases both handles; the settings pushed stay.
    void Uninit() override;
    /// Pushes the settings at once as well.
    void Bind() override;
    /// A loaded default fog's setting becomes the renderer's default fog (none loaded: the old one
    /// stays); then colours, texture, outlining and, under the physics lock, gravity.
    void RenderSafeUpdate() override;

    /// The engine's time scale, marked as the level's.
    static void SetTimeScaleValue(float value);

private:
    Vector m_BackColor;
    Vector m_AmbientColor;
    Vector m_Gravity;
    Vector m_CartoonOutliningColor;
    float m_TimeScale;
    int m_ParticleOutlineId;
    bool m_UseBackColor;
    bool m_UseCartoonOutlining;
    ResourceHandle* m_pGlobalLighting;
    ResourceHandle* m_pFogHandle;
};
