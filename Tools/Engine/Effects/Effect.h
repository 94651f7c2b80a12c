#pragma once
// One playing effect: an effect asset placed in the world at a matrix, possibly following an
// entity, one of its bones or the main camera. It owns a private copy of the asset data and one
// runtime element per enabled element of that copy. Every tick it decides whether it is within its
// level of detail of the camera (outside, the elements are dropped and re-made later from the saved
// description), whether the camera's minimum distance holds it paused, and where it is. The effects
// system creates, ticks and deletes it. Main thread only.
#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/VQMath.h"

class Entity;
class Renderable;
class ResourceHandle;

namespace Effects
{
class EffectAssetData;
class Element;
class ElementData;
class FrameSetData;

/// Where a playing effect is and what it follows; saved across level-of-detail rebuilds.
class EffectDescription
{
public:
    EffectDescription() { Initialize(); }
    /// Clears the handles, id, sub-part and tracking flags and `m_UseDims`; the matrix becomes
    /// identity. `m_Dims` and `m_IsReferenceEffect` keep their values.
    void Initialize();

    ResourceHandle* m_pHandle;
    unsigned int m_EffectID;
    Matrix m_Matrix;
    /// An emitter volume that replaces every particle element's own, when `m_UseDims` is set.
    Vector m_Dims = Vector(0.0f, 0.0f, 0.0f);
    int m_UseDims;
    ResourceHandle* m_pTrackingResourceHandle;
    char m_SubpartName[48];
    /// The bone was found.
    int m_UseSubpart;
    int m_TrackPos;
    int m_TrackRot;
    /// Level of detail never applies.
    int m_IsReferenceEffect = 0;
    /// Follows the "MainViewport" camera.
    int m_CameraEffect;
};

/// How an effect finds a bone of the entity it tracks; by default `FindAnimTreeBone`. Null: no
/// entity has bones.
struct BoneTrackingHooks
{
    /// True when found; `pBone` receives the bone's matrix.
    bool (*m_pFindBone)(Entity* pEntity, const char* pBoneName, Matrix* pBone);
};
extern BoneTrackingHooks g_BoneTrackingHooks;
/// Among the entity's enabled anim-tree components that know the bone (in the model's rig), the
/// last gives its model-space matrix.
bool FindAnimTreeBone(Entity* pEntity, const char* pBoneName, Matrix* pBone);

class Effect
{
public:
    Effect();
    virtual ~Effect();
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    /// Builds the effect from the asset: 1 on success (also when it stays unbuilt because it is out
    /// of range or the asset is not loaded yet, to be built by Tick), 0 when an element is refused.
    int Initialize(ResourceHandle* pAsset, ResourceHandle* pTracked, int isReference);
    /// Re-creates the effect from a saved description and puts it into the scene.
    int Initialize(EffectDescription description);
    /// Takes every element apart and frees the data copy; the description is cleared.
    virtual void Uninitialize();
    /// Inside the render-safe block: out of the scene and taken apart, keeping the description.
    void RenderSafeUninitialize();
    /// Taken apart keeping the description: the effect sleeps until it comes into range.
    void LODEffect();
    void RegisterForID();
    /// Appends to the element array; past its end it asserts and adds nothing.
    void AddElement(Element* pElement);

    /// 1 while the effect lives, 0 when it has finished.
    virtual int Tick(float deltaSeconds);
    void Pause(int paused);
    /// Every element ends within `seconds`; the effect expects no more time of its own.
    void TurnOff(float seconds);
    /// Child elements queued for the render system's next render-safe update.
    void AddRenderableElement(Element* pElement);
    void RemoveRenderableElement(Element* pElement);
    /// Inside the render-safe block: removals first, then additions.
    void UpdateRenderables();
    /// Appends every element's renderables, in element order.
    void GetRenderables(ContainerList<Renderable*>* pList);

    /// Non-zero `snap`: every element takes the matrix twice, so nothing is emitted along the jump.
    virtual void SetMatrix(const Matrix* pMatrix, int snap);
    virtual void SetPosition(const Vector& position);
    void TouchMatrix();
    /// Records what the effect follows and places it once. An unknown bone asserts and the
    /// entity's own matrix is used.
    void SetTrackingData(ResourceHandle* pTracked, const char* pSubpartName, int trackPos, int trackRot);
    void SetCameraTracking();
    void SetViewAlways();
    /// Re-places a tracking effect from its entity, bone or the camera.
    void UpdateMatrix();
    void SetEmitterDims(Vector dims);

    int GetElementCount() const { return m_ElementCount; }
    Element* GetElement(int index) const { return index >= 0 && index < m_ElementCount ? m_Elements[index] : nullptr; }
    /// Of the data copy's full list (disabled elements included); null without a copy.
    ElementData* GetElementData(int index) const;
    /// The last element data of the copy with exactly that name.
    ElementData* GetElementData(const char* pName) const;
    /// The first frame set of the data copy with that id, else null.
    FrameSetData* FindFrameSet(ResourceID id) const;
    /// The asset's resource name ("" while it is not loaded), for log lines.
    const char* GetName() const;
    /// Seconds: the longest of the elements, or of the asset's elements while unbuilt.
    float GetDuration();
    float GetAssetDuration() const;
    int UsesAsset(ResourceHandle* pHandle);
    int Matches(ResourceHandle* pAsset, ResourceHandle* pTracked, const char* pSubpartName, int trackPos,
                int trackRot) const;
    int Validate();
    int InLOD();
    int TestLODSuccess(Vector* pCameraPosition);
    int TestMinDistSuccess(Vector* pCameraPosition);
    virtual int ReloadAsset(ResourceHandle* pHandle, int keepScene);

    const EffectDescription& GetDescription() const { return m_EffectDesc; }
    unsigned int GetID() const { return m_EffectDesc.m_EffectID; }
    int IsInitialized() const { return m_Initialized; }
    int WantsRenderSafeUninitialize() const { return m_WantsRenderSafeUninitialize; }
    int WantsRenderSafeRenderListUpdates() const { return m_WantsRenderSafeRenderListUpdates; }
    int IsMinPaused() const { return m_MinPaused; }
    float GetRemainingDuration() const { return m_Duration; }
    EffectAssetData* GetDataCopy() const { return m_pEffectAssetDataCopy; }
    /// Null while unbuilt.
    const ContainerList<Element*>* GetRenderAddList() const { return m_RenderAddList; }
    const ContainerList<Element*>* GetRenderRemoveList() const { return m_RenderRemoveList; }

protected:
    /// The asset's data while the asset is loaded, else null.
    EffectAssetData* GetAssetData() const;
    /// The tracked entity when its resource is loaded, else null.
    Entity* GetTrackedEntity() const;
    void CreateRenderLists();

    Element** m_Elements;
    int m_ElementCount;
    EffectAssetData* m_pEffectAssetDataCopy;
    int m_Initialized;
    int m_WantsRenderSafeUninitialize;
    int m_WantsRenderSafeRenderListUpdates;
    int m_MinPaused;
    float m_Duration;
    EffectDescription m_EffectDesc;
    ContainerList<Element*>* m_RenderRemoveList;
    ContainerList<Element*>* m_RenderAddList;
    /// Slots of the element array.
    int m_ElementCapacity;

private:
    /// Keeps the handles the description names alive while the effect names them: the callers'
    /// handles (a script's variable, say) may go with their package while the effect still plays.
    void HoldHandles(ResourceHandle* pAsset, ResourceHandle* pTracked);
    ResourceHandle* m_pHeldAsset = nullptr;
    ResourceHandle* m_pHeldTracked = nullptr;
};

/// The translation of the "MainViewport" camera's world matrix; the origin while there is none.
Vector GetMainCameraPosition();
/// The "MainViewport" camera's world matrix; identity while there is none.
Matrix GetMainCameraMatrix();
} // namespace Effects
