#pragma once
// The level entity that turns the parallax layers on: for each background layer (background 1,
// background 2, sky) it names a resource set whose members belong to that layer, the layer's share
// of the main camera's movement and its camera shake. In its first render-safe update it installs
// the parallax render system in place of the active one, moving every renderable and light over;
// Unbind gives them back. Every later render-safe update hands each layer the fog of the fog entity
// found in its set. A level places at most one. Main thread only.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/VQMath.h"

class ParallaxRenderSystem;
class RenderSystem;
class Renderable;
class LightComponent;

/// One background layer.
struct ParallaxCameraData
{
    ParallaxCameraData()
        : m_MovementWeight(1.0f), m_pSetHandle(nullptr), m_pFogHandle(nullptr), m_ShakeAmount(Math::ZeroVector),
          m_ShakeSpeed(Math::ZeroVector)
    {
    }
    /// How much of the main camera's movement the layer follows (1: all, 0: none).
    float m_MovementWeight;
    /// The layer's resource set, referenced; none without one.
    ResourceHandle* m_pSetHandle;
    /// The fog entity found in the set, referenced while held (released at the next look-up and at
    /// Unbind), so a package that unloads it cannot free the handle under the next update.
    ResourceHandle* m_pFogHandle;
    /// (unit: world units) shake amplitude in x and y.
    Vector m_ShakeAmount;
    /// (unit: noise periods per second) shake frequency in x and y.
    Vector m_ShakeSpeed;
};

class ParallaxEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<ParallaxEntity> s_Serializer;

    ParallaxEntity();
    ~ParallaxEntity() override;

    /// The entity part, then the groups "Bg1Camera", "Bg2Camera" and "SkyCamera"; a second entity
    /// asserts and becomes the instance.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    void Uninit() override;
    /// Listens for "PackageLoaded" and the tools link's "EntityReloaded". The link's channel is heard
    /// only when its proxy resource is already added, as it is from engine start on.
    void Bind() override;
    /// Gives every renderable and light back to the render system that was active before.
    void Unbind() override;
    /// First time: installs the parallax render system. Later: the layers' fogs follow their fog
    /// entities.
    void RenderSafeUpdate() override;

    static ParallaxEntity* GetInstance() { return m_pInstance; }

    ParallaxCameraData* GetBg1CameraData() { return &m_Bg1Camera; }
    ParallaxCameraData* GetBg2CameraData() { return &m_Bg2Camera; }
    ParallaxCameraData* GetSkyCameraData() { return &m_SkyCamera; }
    bool ResourceInBg1Set(Resource* pResource) { return ResourceInSet(pResource, &m_Bg1Camera); }
    bool ResourceInBg2Set(Resource* pResource) { return ResourceInSet(pResource, &m_Bg2Camera); }
    bool ResourceInSkySet(Resource* pResource) { return ResourceInSet(pResource, &m_SkyCamera); }
    /// False for no resource, no set or a set that is not loaded; else whether a loaded member of the
    /// set is the resource.
    static bool ResourceInSet(Resource* pResource, ParallaxCameraData* pData);
    /// For a loaded set, its first loaded member that is a fog entity (or derived); else none. Not
    /// referenced.
    static ResourceHandle* GetFog(ResourceHandle* pSetHandle);

    /// None until the first render-safe update.
    ParallaxRenderSystem* GetParallaxRenderSystem() const { return m_pParallaxRenderSystem; }
    RenderSystem* GetOldRenderSystem() const { return m_pOldRenderSystem; }

private:
    void OnPackageLoaded(const ArgList& list);
    void OnEntityReloaded(const ArgList& list);
    void Install();
    void Restore();
    /// Takes a reference on each layer's fog handle, releasing the ones held before.
    void LookUpFogs();
    void ReleaseFogs();
    void ApplyFogs();

    RenderSystem* m_pOldRenderSystem;
    ParallaxRenderSystem* m_pParallaxRenderSystem;
    ParallaxCameraData m_Bg1Camera;
    ParallaxCameraData m_Bg2Camera;
    ParallaxCameraData m_SkyCamera;
    bool m_ListeningToTools;

    static ParallaxEntity* m_pInstance;
};
