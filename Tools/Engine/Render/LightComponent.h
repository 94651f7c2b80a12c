#pragma once
// The base of the lights placed on entities (spot, directional, rim and point). A light registers
// with the render system while it and its entity are enabled; each frame the renderer asks it to
// fill a frame light and attach it to the renderables it lights. Which renderables those are is
// narrowed per light by a named set of entities: only them, everything but them, or everything.
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Render/RenderableSearch.h"

class Camera;
class ObjectSerializer;
class Renderable;
class RenderTarget;
class ResourceHandle;
class ResourceID;
struct FrameLight;

class LightComponent : public Component
{
    VQ_DECLARE_COMPONENT_TYPE()
public:
    enum SearchType : int
    {
        /// The set is ignored: everything the light reaches.
        SearchIncludeAll = 0,
        /// Only the models of the set's member entities.
        SearchIncludeOnly = 1,
        /// Everything the light reaches but the models of the set's member entities.
        SearchExcludeOnly = 2,
    };

    /// One use of a named set; owned by its light.
    class LightEntityList
    {
    public:
        LightEntityList() : setHandle(nullptr), affectsParticles(1), searchType(SearchIncludeOnly) {}
        ~LightEntityList() { Empty(); }
        /// 0 while the set is not loaded.
        int GetNumEntities() const;
        /// Releases the set's handle.
        void Empty();

        /// One reference held.
        ResourceHandle* setHandle;
        /// Kept with the list; not consulted when lights are gathered.
        int affectsParticles;
        SearchType searchType;
    };

    /// Collects the candidates a light may light: those with a light container that receive light.
    class LightReceiverSearch : public RenderableSearchResult
    {
    public:
        LightReceiverSearch() : list(64, 64) {}
        /// The clip flags are not used.
        void ProcessResult(Renderable* pRenderable, int) override;
        ContainerList<Renderable*> list;
    };

    /// Collects a light's shadow casters: renderables that cast shadows, their render matrix refreshed.
    class ShadowCasterSearch : public RenderableSearchResult
    {
    public:
        ShadowCasterSearch() : list(8, 8) {}
        void ProcessResult(Renderable* pRenderable, int) override;
        ContainerList<Renderable*> list;
    };

    /// Collects a light's shadow receivers: renderables with a light container that receive shadows,
    /// their render matrix refreshed.
    class ShadowReceiverSearch : public RenderableSearchResult
    {
    public:
        ShadowReceiverSearch() : list(64, 64) {}
        void ProcessResult(Renderable* pRenderable, int) override;
        ContainerList<Renderable*> list;
    };

    LightComponent();
    /// Asserts when Uninit was not called.
    ~LightComponent() override;

    /// Unregisters the light (through the empty state) and releases its lists.
    void Uninit() override;
    /// Registered with the active render system exactly while it and its entity are enabled.
    void StateChanged() override;

    /// Fills the frame light and adds it to the renderables it lights. Renderer's frame set-up only.
    virtual void Prepare(FrameLight* pFrameLight) = 0;
    virtual bool IsVisibleOnScreen(Camera* pCamera) = 0;

    // Each asserts when its list already exists; the handle is made even for an id not loaded.
    void SetLightReceiverList(int affectsParticles, SearchType searchType, const ResourceID& setId);
    void SetShadowReceiverList(int affectsParticles, SearchType searchType, const ResourceID& setId);
    void SetShadowCasterList(int affectsParticles, SearchType searchType, const ResourceID& setId);
    LightEntityList* GetLightReceiverList() const { return m_pLightReceiverHandles; }
    LightEntityList* GetShadowReceiverList() const { return m_pShadowReceiverHandles; }
    LightEntityList* GetShadowCasterList() const { return m_pShadowCasterHandles; }

    /// False when the receivers are include-only and the set has no members (or is not loaded):
    /// such a light lights nothing this frame.
    bool GetCastLight() const;
    void GetColorAndIntensity(Vector* pOut) const { *pOut = m_ColorAndIntensity; }
    void SetColorAndIntensity(const Vector& colorAndIntensity) { m_ColorAndIntensity = colorAndIntensity; }

    /// Appends the models of the set's loaded, enabled members that the visibility search found this
    /// frame (from their enabled model components). Not re-entrant.
    static void GetRenderables(LightEntityList* pList, ContainerList<Renderable*>* pOut);

    /// The projected-shadow pass of the spot and directional lights: when the light camera's shadow
    /// volume touches the frame camera's frustum, passes the casters and the receivers the shadow
    /// lists allow to the two collectors. Nothing without a loaded target, a camera or both
    /// collectors; the intensity is the caller's. Not re-entrant.
    void CalculateProjectedShadowPass(RenderTarget* pTarget, float shadowIntensity, Camera* pLightCamera,
                                      RenderableSearchResult* pCasters, RenderableSearchResult* pReceivers);

protected:
    /// The part of every kind's level data: the component's own fields, "Color", "Intensity" (into
    /// the colour's w) and "AffectsParticles", returned as 0 or 1 for the lists.
    int InitLightFields(ObjectSerializer* pSerializer, Resource* pParent);
    /// Reads one list's search type and set (a missing field keeps 0: include-all, no set).
    static void ReadList(ObjectSerializer* pSerializer, const char* pSearchTypeField, const char* pSetField,
                         SearchType* pSearchType, ResourceID* pSetId);
    /// Reads and sets up the light receiver, shadow receiver and shadow caster lists, in that order,
    /// all with the same affects-particles flag.
    void InitLists(ObjectSerializer* pSerializer, int affectsParticles);
    /// Whether the shadow lists leave the light anything to do: not when either is include-only with
    /// no members at this moment (a set not yet loaded counts as empty).
    bool ShadowListsCanCast() const;
    /// The shadow-map target of the spot and directional lights: 640 × 480 viewport, 320 × 240
    /// intensity texture, named by a new id.
    static RenderTarget* NewShadowTarget();
    /// Uninitialises and deletes the target, if any, and nulls it.
    static void DeleteShadowTarget(RenderTarget** ppTarget);
    /// Whether the target's texture is loaded: the shadow pass needs it.
    static bool ShadowTargetLoaded(RenderTarget* pTarget);
    /// The receiver list's search type; include-all without a list.
    SearchType GetLightSearchType() const
    {
        return m_pLightReceiverHandles ? m_pLightReceiverHandles->searchType : SearchIncludeAll;
    }
    /// Appends what the light's region reached, without the set's models for exclude-only.
    /// Not re-entrant.
    void KeepAllowed(const ContainerList<Renderable*>& reached, ContainerList<Renderable*>* pOut);
    /// Adds the frame light to every candidate that can be lit. Not re-entrant.
    static void AddToCandidates(FrameLight* pFrameLight, const ContainerList<Renderable*>& candidates);

    /// The receiver rule every kind's Prepare follows: from what the light's region reaches, the
    /// renderables the receiver list allows that can be lit get the frame light in their light list.
    /// Not re-entrant.
    void AddToReceivers(FrameLight* pFrameLight, const ContainerList<Renderable*>& reached);

    LightEntityList* m_pLightReceiverHandles;
    LightEntityList* m_pShadowCasterHandles;
    LightEntityList* m_pShadowReceiverHandles;
    /// x, y, z colour; w intensity.
    Vector m_ColorAndIntensity;

private:
    static void SetList(LightEntityList** ppList, int affectsParticles, SearchType searchType, const ResourceID& setId);
    void ReleaseLists();
};
