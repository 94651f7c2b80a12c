/*
 * Reads an effect's serialized description into arrays of element data, enabled flags, child
 * elements and frame sets, and deep-copies the lot on request. Loading starts in the asset's Init,
 * which builds a fresh data object and lets it read each list in turn; CopyTo then gives another
 * data object its own elements and frames. Only material assets are shared between copies, by
 * reference count. Both loading and copying empty their destination first, so either may be
 * repeated on the same object. Pointers returned by the getters stay owned by the data object and
 * die when it is emptied.
 */
#include "Tools/Engine/Effects/EffectAsset.h"

#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Effects/EffectElementData.h"

#include <cstring>

Resource::DefaultSerializer<Effects::EffectAsset> Effects::EffectAsset::s_Serializer("EffectAsset");

VQ_DEFINE_RESOURCE_TYPE(Effects::EffectAsset, "EffectAsset", "Asset", &Effects::EffectAsset::s_Serializer)

namespace Effects
{
FrameSetData::FrameSetData() : m_pFrames(nullptr), m_FrameCount(0), m_pMaterialAsset(nullptr), m_FrameDuration(0.0f) {}

FrameSetData::~FrameSetData()
{
    UnInitialize();
}

void FrameSetData::Initialize(ObjectSerializer* pSerializer)
{
    UnInitialize();
    const int count = pSerializer->EnumChildren("Frames");
    // Frames start zeroed because the loop below can end before it has filled all of them.
    if (count > 0)
        m_pFrames = new FrameData[count]();
    m_FrameCount = count > 0 ? count : 0;
    for (int i = 0; pSerializer->EnumNext() && i < m_FrameCount; ++i)
    {
        pSerializer->ReadFloat("U0", &m_pFrames[i].m_U0);
        pSerializer->ReadFloat("V0", &m_pFrames[i].m_V0);
        pSerializer->ReadFloat("U1", &m_pFrames[i].m_U1);
        pSerializer->ReadFloat("V1", &m_pFrames[i].m_V1);
    }
    pSerializer->EnumEnd();

    // The reader hands over the one reference this set holds.
    pSerializer->ReadResourceHandle("MaterialAsset", &m_pMaterialAsset, true);
    pSerializer->ReadResourceID("Guid", &m_FrameSetID);
    float frameRate = 0.0f;
    pSerializer->ReadFloat("FrameRate", &frameRate);
    // Turns a rate into the time per frame: 25 gives 0.04. Rates below 0.01, including zero and
    // negatives, get 100000 instead, which avoids dividing by zero and practically holds the frame
    // still.
    m_FrameDuration = frameRate < 0.01f ? 100000.0f : 1.0f / frameRate;
}

// Gives back the material reference and the frames, then clears the fields, so a second call, such
// as the destructor's, finds nothing to release.
void FrameSetData::UnInitialize()
{
    if (m_pMaterialAsset)
        m_pMaterialAsset->Release();
    m_pMaterialAsset = nullptr;
    delete[] m_pFrames;
    m_pFrames = nullptr;
    m_FrameCount = 0;
}

// The source must be a different set, because this one is emptied before anything is read from the
// source.
void FrameSetData::Copy(const FrameSetData* pSource)
{
    UnInitialize();
    m_FrameCount = pSource->m_FrameCount;
    if (m_FrameCount > 0)
    {
        m_pFrames = new FrameData[m_FrameCount];
        std::memcpy(m_pFrames, pSource->m_pFrames, sizeof(FrameData) * static_cast<size_t>(m_FrameCount));
    }
    m_pMaterialAsset = pSource->m_pMaterialAsset;
    // Each set releases its material in UnInitialize, so the copy needs a reference of its own.
    if (m_pMaterialAsset)
        m_pMaterialAsset->AddRef();
    m_FrameSetID = pSource->m_FrameSetID;
    m_FrameDuration = pSource->m_FrameDuration;
}

FrameData* FrameSetData::GetFrame(int index) const
{
    return index >= 0 && index < m_FrameCount ? &m_pFrames[index] : nullptr;
}

EffectAssetData::EffectAssetData()
    : m_pElementDatas(nullptr), m_ElementCount(0), m_pChildElementDatas(nullptr), m_ChildElementCount(0),
      m_pElementEnabled(nullptr), m_pFrameSetDatas(nullptr), m_FrameSetCount(0), m_LODDistance(0.0f),
      m_LODDistanceSquared(0.0f), m_MinDistance(0.0f), m_MinDistanceSquared(0.0f), m_TimeScale(1.0f),
      m_StartUpSimulationTime(0.0f)
{
}

EffectAssetData::~EffectAssetData()
{
    EffectAssetData::Uninit();
}

// The caller owns the returned array and its elements. The count is the announced number of
// children, even if the enumeration stops sooner; slots not reached stay null, so users of the
// list must expect null entries.
ElementData** EffectAssetData::ReadElementList(ObjectSerializer* pSerializer, const char* pName, int* pCount)
{
    const int count = pSerializer->EnumChildren(pName);
    ElementData** ppList = count > 0 ? new ElementData*[count]() : nullptr;
    *pCount = count > 0 ? count : 0;
    for (int i = 0; pSerializer->EnumNext() && i < *pCount; ++i)
        ppList[i] = ElementData::Create(pSerializer);
    pSerializer->EnumEnd();
    return ppList;
}

void EffectAssetData::Init(ObjectSerializer* pSerializer)
{
    Uninit();
    pSerializer->LoadBXML();

    m_pElementDatas = ReadElementList(pSerializer, "Elements", &m_ElementCount);
    if (m_ElementCount > 0)
    {
        // An element without a flag plays.
        m_pElementEnabled = new bool[m_ElementCount];
        for (int i = 0; i < m_ElementCount; ++i)
            m_pElementEnabled[i] = true;
    }
    // One flag per element at most: a longer list must not write past the flags.
    pSerializer->EnumChildren("ElementEnabled");
    // With three elements and the flags false, true, the result is false, true, true. The bound is
    // tested first, so the enumeration is not advanced once every element has its flag.
    for (int i = 0; i < m_ElementCount && pSerializer->EnumNext(); ++i)
        pSerializer->ReadBool(&m_pElementEnabled[i]);
    pSerializer->EnumEnd();

    m_pChildElementDatas = ReadElementList(pSerializer, "ChildElements", &m_ChildElementCount);

    const int frameSetCount = pSerializer->EnumChildren("FrameSets");
    if (frameSetCount > 0)
    {
        m_pFrameSetDatas = new FrameSetData[frameSetCount];
        // Set only together with the array, so a count above zero guarantees that the loops here
        // and in Uninit have sets to index.
        m_FrameSetCount = frameSetCount;
    }
    for (int i = 0; i < m_FrameSetCount && pSerializer->EnumNext(); ++i)
        m_pFrameSetDatas[i].Initialize(pSerializer);
    pSerializer->EnumEnd();

    pSerializer->ReadFloat("LODDistance", &m_LODDistance);
    // The square is kept beside the distance so that a squared length can be compared without a
    // square root; 50 is stored as 2500. Whoever changes one must change the other.
    m_LODDistanceSquared = m_LODDistance * m_LODDistance;
    pSerializer->ReadFloat("MinDistance", &m_MinDistance);
    m_MinDistanceSquared = m_MinDistance * m_MinDistance;
    // Uninit leaves the plain numbers alone, so the default is restored here in case an earlier
    // load set another scale.
    m_TimeScale = 1.0f;
    pSerializer->ReadFloat("TimeScale", &m_TimeScale);
    m_StartUpSimulationTime = 0.0f;
    pSerializer->ReadFloat("StartUpSimulationTime", &m_StartUpSimulationTime);
}

void EffectAssetData::DeleteElementList(ElementData** ppList, int count)
{
    if (!ppList)
        return;
    for (int i = 0; i < count; ++i)
        delete ppList[i];
    delete[] ppList;
}

// Frees the lists and resets their pointers and counts together, which makes repeated calls
// harmless. Distances and times keep their values.
void EffectAssetData::Uninit()
{
    DeleteElementList(m_pElementDatas, m_ElementCount);
    m_pElementDatas = nullptr;
    m_ElementCount = 0;
    DeleteElementList(m_pChildElementDatas, m_ChildElementCount);
    m_pChildElementDatas = nullptr;
    m_ChildElementCount = 0;
    delete[] m_pElementEnabled;
    m_pElementEnabled = nullptr;
    for (int i = 0; i < m_FrameSetCount; ++i)
        m_pFrameSetDatas[i].UnInitialize();
    delete[] m_pFrameSetDatas;
    m_pFrameSetDatas = nullptr;
    m_FrameSetCount = 0;
}

// Null entries are copied as null rather than skipped, so indices still line up with the enabled
// flags. The caller owns the result.
ElementData** EffectAssetData::CopyElementList(ElementData* const* ppSource, int count)
{
    if (count <= 0)
        return nullptr;
    ElementData** ppCopy = new ElementData*[count];
    for (int i = 0; i < count; ++i)
        ppCopy[i] = ppSource[i] ? ppSource[i]->CreateCopy() : nullptr;
    return ppCopy;
}

// The target must be another object, since it is emptied before the copying begins.
void EffectAssetData::CopyTo(EffectAssetData* pTarget) const
{
    pTarget->Uninit();
    pTarget->m_ElementCount = m_ElementCount;
    pTarget->m_pElementDatas = CopyElementList(m_pElementDatas, m_ElementCount);
    if (m_ElementCount > 0)
    {
        pTarget->m_pElementEnabled = new bool[m_ElementCount];
        std::memcpy(pTarget->m_pElementEnabled, m_pElementEnabled, static_cast<size_t>(m_ElementCount));
    }
    pTarget->m_ChildElementCount = m_ChildElementCount;
    pTarget->m_pChildElementDatas = CopyElementList(m_pChildElementDatas, m_ChildElementCount);
    if (m_FrameSetCount > 0)
    {
        pTarget->m_pFrameSetDatas = new FrameSetData[m_FrameSetCount];
        pTarget->m_FrameSetCount = m_FrameSetCount;
        for (int i = 0; i < m_FrameSetCount; ++i)
            pTarget->m_pFrameSetDatas[i].Copy(&m_pFrameSetDatas[i]);
    }
    pTarget->m_LODDistance = m_LODDistance;
    pTarget->m_LODDistanceSquared = m_LODDistanceSquared;
    pTarget->m_MinDistance = m_MinDistance;
    pTarget->m_MinDistanceSquared = m_MinDistanceSquared;
    pTarget->m_TimeScale = m_TimeScale;
    pTarget->m_StartUpSimulationTime = m_StartUpSimulationTime;
}

// Null can mean an index out of range or a slot that was never filled.
ElementData* EffectAssetData::GetElement(int index) const
{
    return m_pElementDatas && index >= 0 && index < m_ElementCount ? m_pElementDatas[index] : nullptr;
}

bool EffectAssetData::IsElementEnabled(int index) const
{
    return m_pElementEnabled && index >= 0 && index < m_ElementCount && m_pElementEnabled[index];
}

// The match is case-sensitive and the first one wins, so a later child with the same name can't be
// reached this way.
ElementData* EffectAssetData::GetChildElementData(const char* pName) const
{
    if (!pName)
        return nullptr;
    for (int i = 0; i < m_ChildElementCount; ++i)
    {
        ElementData* pChild = m_pChildElementDatas[i];
        if (pChild && std::strcmp(pChild->GetName(), pName) == 0)
            return pChild;
    }
    return nullptr;
}

ElementData* EffectAssetData::GetChildElement(int index) const
{
    return m_pChildElementDatas && index >= 0 && index < m_ChildElementCount ? m_pChildElementDatas[index] : nullptr;
}

FrameSetData* EffectAssetData::GetFrameSet(int index) const
{
    return m_pFrameSetDatas && index >= 0 && index < m_FrameSetCount ? &m_pFrameSetDatas[index] : nullptr;
}

EffectAsset::EffectAsset() : m_pEffectAssetData(nullptr) {}

EffectAsset::~EffectAsset()
{
    delete m_pEffectAssetData;
}

void EffectAsset::Init(ObjectSerializer* pSerializer)
{
    delete m_pEffectAssetData;
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pEffectAssetData = new EffectAssetData;
    m_pEffectAssetData->Init(pSerializer);
}

// The data goes before the base class is shut down, and the pointer is cleared so that the
// destructor doesn't delete it again.
void EffectAsset::Uninit()
{
    if (m_pEffectAssetData)
    {
        m_pEffectAssetData->Uninit();
        delete m_pEffectAssetData;
        m_pEffectAssetData = nullptr;
    }
    Asset::Uninit();
}
} // namespace Effects
