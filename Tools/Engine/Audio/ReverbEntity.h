#pragma once
// A level's reverb zone. Enabling or disabling it switches the kit's global reverb: the current
// instance falls silent, the other becomes current with this entity's settings (or dry ones), so
// sounds already playing keep the old instance and new sound effects take the new reverb.
#include "Platform/FMOD/FMOD.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Foundation/VQMath.h"

class ReverbEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()

public:
    static DefaultSerializer<ReverbEntity> s_Serializer;

    ReverbEntity();
    ~ReverbEntity() override;

    /// The settings that silence an instance.
    static void GetDryReverbProperties(FMOD_REVERB_PROPERTIES* pProperties);

    /// The entity part (in its "QN.Data.Level.EntityData" block), then "WorldMatrix", "Room",
    /// "DecayTime", "Reflections", "ReverbDelay" and "Diffusion"; the instance is the one current now.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// Every call switches instances, whichever entity makes it; the entity's own state is not changed.
    void Enable(bool on) override;
    void ResetWorldMatrix(const Matrix& matrix) override { m_WorldMatrix = matrix; }
    const Matrix* GetWorldMatrix() override { return &m_WorldMatrix; }
    using Entity::GetWorldMatrix;

    const FMOD_REVERB_PROPERTIES& GetReverbProperties() const { return m_ReverbProperties; }

private:
    FMOD_REVERB_PROPERTIES m_ReverbProperties;
    Matrix m_WorldMatrix;
};
