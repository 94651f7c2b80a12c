#pragma once
// An effect asset: the editor's description of one particle effect (its elements, the child
// elements particles spawn, its flip-book frame sets and four effect-wide values). An asset's data
// is never played directly: every playing effect takes a deep copy, so that run-time changes touch
// only that effect.
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/ResourceID.h"

class ObjectSerializer;
class ResourceHandle;

namespace Effects
{
class ElementData;

/// The texture rectangle of one flip-book frame.
struct FrameData
{
    float m_U0;
    float m_V0;
    float m_U1;
    float m_V1;
};

/// A flip book: its frames, the material they are drawn with and the time each frame shows.
class FrameSetData
{
public:
    FrameSetData();
    /// Releases what UnInitialize releases, when that has not run.
    ~FrameSetData();
    FrameSetData(const FrameSetData&) = delete;
    FrameSetData& operator=(const FrameSetData&) = delete;

    /// Reads one "FrameSets" entry: "Frames", "MaterialAsset", "Guid" and "FrameRate".
    void Initialize(ObjectSerializer* pSerializer);
    /// Releases the material reference, frees the frames and zeroes the three fields.
    void UnInitialize();
    /// Own frames, the same material handle with one more reference, the same id and duration.
    void Copy(const FrameSetData* pSource);

    /// Null outside 0..count-1.
    FrameData* GetFrame(int index) const;
    int GetFrameCount() const { return m_FrameCount; }
    /// Seconds per frame; 100000 for a frame rate below 0.01 (the book stands still).
    float GetFrameDuration() const { return m_FrameDuration; }
    /// The set's reference (null when the data names none): whatever the material id names.
    ResourceHandle* GetMaterial() const { return m_pMaterialAsset; }
    ResourceID GetFrameSetID() const { return m_FrameSetID; }

private:
    FrameData* m_pFrames;
    int m_FrameCount;
    ResourceHandle* m_pMaterialAsset;
    ResourceID m_FrameSetID;
    float m_FrameDuration;
};

class EffectAssetData
{
public:
    EffectAssetData();
    /// Releases what Uninit releases, when that has not run.
    virtual ~EffectAssetData();
    EffectAssetData(const EffectAssetData&) = delete;
    EffectAssetData& operator=(const EffectAssetData&) = delete;

    /// Loads the serializer's document and reads the whole effect from its root object.
    virtual void Init(ObjectSerializer* pSerializer);
    /// Deletes every element, child element and frame set; zeroes the counts.
    virtual void Uninit();
    /// A deep copy into `pTarget` (emptied first): nothing is shared but the frame sets' material
    /// handles, which get one more reference each.
    void CopyTo(EffectAssetData* pTarget) const;

    int GetElementCount() const { return m_ElementCount; }
    /// Null outside 0..count-1 and for an element that was refused when read.
    ElementData* GetElement(int index) const;
    /// False outside 0..count-1.
    bool IsElementEnabled(int index) const;
    /// The first child element of exactly that name (an empty name matches only an empty name).
    ElementData* GetChildElementData(const char* pName) const;
    int GetChildElementCount() const { return m_ChildElementCount; }
    /// Null outside 0..count-1 and for a refused child.
    ElementData* GetChildElement(int index) const;
    int GetFrameSetCount() const { return m_FrameSetCount; }
    /// Null outside 0..count-1.
    FrameSetData* GetFrameSet(int index) const;
    /// World units; 0: no LOD test.
    float GetLODDistance() const { return m_LODDistance; }
    float GetLODDistanceSqr() const { return m_LODDistanceSquared; }
    /// World units; 0: no minimum distance.
    float GetMinDistance() const { return m_MinDistance; }
    float GetMinDistanceSqr() const { return m_MinDistanceSquared; }
    /// Multiplies every element's time step.
    float GetTimeScale() const { return m_TimeScale; }
    /// Seconds an effect is simulated ahead when it starts.
    float GetStartUpSimulationTime() const { return m_StartUpSimulationTime; }

private:
    /// Reads one list of element data; a refused entry leaves a null slot.
    static ElementData** ReadElementList(ObjectSerializer* pSerializer, const char* pName, int* pCount);
    static ElementData** CopyElementList(ElementData* const* ppSource, int count);
    static void DeleteElementList(ElementData** ppList, int count);

    ElementData** m_pElementDatas;
    int m_ElementCount;
    ElementData** m_pChildElementDatas;
    int m_ChildElementCount;
    bool* m_pElementEnabled;
    FrameSetData* m_pFrameSetDatas;
    int m_FrameSetCount;
    float m_LODDistance;
    float m_LODDistanceSquared;
    float m_MinDistance;
    float m_MinDistanceSquared;
    float m_TimeScale;
    float m_StartUpSimulationTime;
};

class EffectAsset : public Asset
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    EffectAsset();
    ~EffectAsset() override;
    /// On a package loader thread: reads the effect's data.
    void Init(ObjectSerializer* pSerializer) override;
    using Asset::Init;
    void Uninit() override;

    /// The asset's own data (null before Init): read-only in use, effects play copies.
    EffectAssetData* GetEffectAssetData() const { return m_pEffectAssetData; }

private:
    static Resource::DefaultSerializer<EffectAsset> s_Serializer;

    EffectAssetData* m_pEffectAssetData;
};
} // namespace Effects
