#pragma once
// The state every shader shares: the model and material set for the next draw, the skin, and
// whether the graphics processor must be synchronised with CPU writes before it next reads memory.
// Main thread only, except NeedsPPCSync, which loaders call after storing data from the cache.
class ResourceHandle;
struct GpuSurfaceSkin;

class WiiVertexManager
{
public:
    static WiiVertexManager* Instance();

    /// Releases the previous pair, stores and references the new one (either may be null).
    void SetMaterial(ResourceHandle* pModelHandle, ResourceHandle* pMaterialHandle);
    ResourceHandle* GetModelHandle() const { return m_pModelHandle; }
    ResourceHandle* GetMaterialHandle() const { return m_pMaterialHandle; }
    /// Null: the surface is not skinned.
    void SetSkinning(GpuSurfaceSkin* pSkin) { m_pSkin = pSkin; }
    GpuSurfaceSkin* GetSkinning() const { return m_pSkin; }
    /// Releases and clears both handles and the skin.
    void Done();

    void NeedsPPCSync() { __atomic_store_n(&m_NeedsSync, true, __ATOMIC_RELEASE); }
    /// Synchronises the processor when a sync is pending, and clears the request.
    void DoPPCSync();
    bool IsPPCSyncPending() const { return __atomic_load_n(&m_NeedsSync, __ATOMIC_ACQUIRE); }

private:
    WiiVertexManager() = default;

    ResourceHandle* m_pModelHandle = nullptr;
    ResourceHandle* m_pMaterialHandle = nullptr;
    GpuSurfaceSkin* m_pSkin = nullptr;
    bool m_NeedsSync = false;
};
