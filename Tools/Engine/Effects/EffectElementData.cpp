/*
 * Reads the elements of a particle effect from serialized data into plain fields and makes deep
 * copies of them. Create picks the class from the object's type name and calls its Initialize,
 * which works from the base class outwards: common timing first, then particle settings, then the
 * 2D look. Later steps rely on earlier ones, since the particle limit needs the durations and the
 * growth key needs the start sizes. Copy and CreateCopy follow the same class chain, so that a
 * copy has the class and values of its source.
 */
#include "Tools/Engine/Effects/EffectElementData.h"

#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/String.h"

#include <cstring>

namespace
{
// These names do two jobs: Create compares them with the object's type, and the Initialize methods
// use the base class names as scopes for reading inherited keys.
const char kParticleSystemType[] = "QN.Data.Asset.Effect.ParticleSystemElementData";
const char kParticleSystem2DType[] = "QN.Data.Asset.Effect.ParticleSystem2DElementData";
const char kParticleSystem3DType[] = "QN.Data.Asset.Effect.ParticleSystem3DElementData";
const char kReferenceType[] = "QN.Data.Asset.Effect.EffectReferenceElementData";
const char kElementDataType[] = "QN.Data.Asset.Effect.ElementData";

/// Plays that never end: one billion seconds.
const float kEndlessDuration = 1000000000.0f;

/// The index of the text in the table, or, asserting, 0.
template <int N> int EnumFromString(const char* const (&names)[N], const char* pText)
{
    // The comparison is exact, including case. The result is the position in the table, and N
    // comes from the array itself, so adding a name needs no change here.
    for (int i = 0; i < N; ++i)
        if (std::strcmp(names[i], pText) == 0)
            return i;
    VQASSERT(FALSE, "No matching enum found for %s", pText);
    return 0;
}

/// Replaces the colour's alpha when the key is present.
void ReadAlpha(ObjectSerializer* pSerializer, const char* pName, Vector* pColor)
{
    // ReadFloat tells whether the key was there. Without it the colour keeps the alpha it already
    // has.
    float alpha = 0.0f;
    if (pSerializer->ReadFloat(pName, &alpha))
        pColor->SetW(alpha);
}
} // namespace

namespace Effects
{
Particle2DRenderMode RenderModeFromString(const char* pText)
{
    // The index is cast straight to the enum, so the names must stand in the order of its values.
    static const char* const kNames[] = {"Particle", "Ribbon"};
    return static_cast<Particle2DRenderMode>(EnumFromString(kNames, pText));
}

RibbonUVMapType RibbonUVMapTypeFromString(const char* pText)
{
    // Same rule of order as for the render modes: "TileFollow" becomes the value 2.
    static const char* const kNames[] = {"Stretched", "Tiled", "TileFollow"};
    return static_cast<RibbonUVMapType>(EnumFromString(kNames, pText));
}

// Describes a single play of one second without a start delay. Initialize sets the same values
// again.
ElementData::ElementData()
    : m_ElementType(Unknown), m_DurationMin(1.0f), m_DurationMax(1.0f), m_StartTimeMin(0.0f), m_StartTimeMax(0.0f),
      m_RestMin(1.0f), m_RestMax(1.0f), m_PlayCount(1), m_Name{}
{
}

ElementData::~ElementData() {}

// The caller owns the result and must expect null, which is returned for 3D particles, references
// and unknown types.
ElementData* ElementData::Create(ObjectSerializer* pSerializer)
{
    // strcmp must not be given a null pointer, so a missing type is replaced before the
    // comparisons.
    const char* pType = pSerializer->GetObjectType();
    if (!pType)
        pType = "";
    ElementData* pData = nullptr;
    if (std::strcmp(pType, kParticleSystemType) == 0)
        pData = new ParticleSystemElementData;
    else if (std::strcmp(pType, kParticleSystem2DType) == 0)
        pData = new ParticleSystem2DElementData;
    else if (std::strcmp(pType, kParticleSystem3DType) == 0)
        StatusPrintf(SU_Engine, SI_Info, "3D Particle Elements not supported for Vorp\n");
    else if (std::strcmp(pType, kReferenceType) == 0)
        StatusPrintf(SU_Engine, SI_Info, "Reference Effect Elements not supported for Vorp\n");
    else
        VQASSERT(FALSE, "Effect:ElementData:  Unknown Element Type:  %s", pType);
    // Runs the Initialize of the class just created, which calls its base class versions itself.
    if (pData)
        pData->Initialize(pSerializer);
    return pData;
}

void ElementData::Initialize(ObjectSerializer* pSerializer)
{
    // The defaults are set before reading, because an absent key leaves its variable as it was.
    m_DurationMin = 1.0f;
    m_DurationMax = 1.0f;
    m_StartTimeMin = 0.0f;
    m_StartTimeMax = 0.0f;
    m_RestMin = 1.0f;
    m_RestMax = 1.0f;
    m_PlayCount = 1;
    m_Name[0] = '\0';
    pSerializer->ReadFloat("DurationMin", &m_DurationMin);
    pSerializer->ReadFloat("DurationMax", &m_DurationMax);
    // One negative limit is enough to make both endless: -1 and 5 become one billion seconds each.
    // This has to happen before the particle limit is computed from m_DurationMax.
    if (m_DurationMin < 0.0f || m_DurationMax < 0.0f)
    {
        m_DurationMin = kEndlessDuration;
        m_DurationMax = kEndlessDuration;
    }
    pSerializer->ReadFloat("StartTimeMin", &m_StartTimeMin);
    pSerializer->ReadFloat("StartTimeMax", &m_StartTimeMax);
    pSerializer->ReadFloat("RestMin", &m_RestMin);
    pSerializer->ReadFloat("RestMax", &m_RestMax);
    pSerializer->ReadInt("PlayCount", &m_PlayCount);
    pSerializer->ReadString("Name", m_Name, NameSize);
}

// Fields are copied one by one, so a new field of this class needs a line here. The key structs of
// the derived classes are assigned whole and need none.
void ElementData::Copy(const ElementData* pSource)
{
    m_ElementType = pSource->m_ElementType;
    m_DurationMin = pSource->m_DurationMin;
    m_DurationMax = pSource->m_DurationMax;
    m_StartTimeMin = pSource->m_StartTimeMin;
    m_StartTimeMax = pSource->m_StartTimeMax;
    m_RestMin = pSource->m_RestMin;
    m_RestMax = pSource->m_RestMax;
    m_PlayCount = pSource->m_PlayCount;
    // Copies the whole fixed-size buffer, terminator included.
    std::memcpy(m_Name, pSource->m_Name, NameSize);
}

// Derived classes replace this to allocate their own type; a copy made here holds the common
// fields only.
ElementData* ElementData::CreateCopy() const
{
    ElementData* pCopy = new ElementData;
    pCopy->Copy(this);
    return pCopy;
}

// The longest possible run, taken from the upper limits. Rests lie between plays, so there is one
// fewer: a start of 1, three plays of 2 and rests of 0.5 give 1 + 6 + 1 = 8 seconds.
float ElementData::GetFullDuration() const
{
    const float playCount = static_cast<float>(m_PlayCount);
    return m_StartTimeMax + m_DurationMax * playCount + m_RestMax * (playCount - 1.0f);
}

// These values stand for absent keys. The particle Initialize does not reset them, so it expects a
// newly constructed object.
ParticleSystemKeys::ParticleSystemKeys()
    : m_LocalMatrix(Math::IdentityMatrix), m_EmissionRateMin(0.0f), m_EmissionRateMax(0.0f), m_MaxParticles(0),
      m_LifeSpanMin(0.0f), m_LifeSpanMax(0.0f), m_EmitterVolume(0.0f, 0.0f, 0.0f, 0.0f), m_EmissionSpeedMin(0.0f),
      m_EmissionSpeedMax(0.0f), m_EmissionSpeedRange(0.0f), m_EmissionDirection(0.0f, 0.0f, 0.0f, 0.0f),
      m_EmissionCone(0.0f), m_ForceGravity(0.0f, 0.0f, 0.0f, 0.0f), m_ForceDrag(0.0f), m_InLocalSpace(false),
      m_FadeIn(0.0f), m_FadeOut(0.0f), m_SizeStartMin(0.0f), m_SizeStartMax(0.0f), m_SizeMidMin(0.0f),
      m_SizeMidMax(0.0f), m_SizeEndMin(0.0f), m_SizeEndMax(0.0f), m_SizeMidRatioMarker(0.0f),
      m_VelocityShapeModEnable(false), m_VelocityShapeModSpeedMin(0.0f), m_VelocityShapeModSpeedMax(0.0f),
      m_VelocityShapeModOffset(0.0f), m_VelocityShapeModSquashScale(0.0f), m_VelocityShapeModStretchScale(0.0f),
      m_VelocityShapeModCoolDownTime(0.0f), m_RotationSpeedMin(0.0f), m_RotationSpeedMax(0.0f), m_RotationDrag(0.0f),
      m_RotationSpeedSpaceFollow(false), m_RotationInitialize(false), m_ChildElementName{}, m_ChildStartTime(0.0f),
      m_RotationSpeedSpaceStart(false)
{
}

ParticleSystemElementData::ParticleSystemElementData() {}

ParticleSystemElementData::~ParticleSystemElementData() {}

void ParticleSystemElementData::Initialize(ObjectSerializer* pSerializer)
{
    {
        // Common keys are stored under the base type's name. They are read first because the
        // particle limit below needs m_DurationMax.
        SerializerScope scope(kElementDataType, pSerializer);
        ElementData::Initialize(pSerializer);
    }
    pSerializer->ReadMatrix("LocalMatrix", &m_LocalMatrix);
    pSerializer->ReadFloat("EmissionRateMin", &m_EmissionRateMin);
    pSerializer->ReadFloat("EmissionRateMax", &m_EmissionRateMax);
    pSerializer->ReadInt("MaxParticles", &m_MaxParticles);
    pSerializer->ReadFloat("LifeSpanMin", &m_LifeSpanMin);
    pSerializer->ReadFloat("LifeSpanMax", &m_LifeSpanMax);

    // No more particles than can be alive at once: 1.1 is added in the first formula and multiplied
    // in the second, both in single precision.
    const float cap = m_DurationMax > m_LifeSpanMax ? m_EmissionRateMax * m_LifeSpanMax + 1.1f
                                                    : 1.1f * m_EmissionRateMax * m_DurationMax;
    // With a rate of 10, a life of 2 and a duration of 5, the cap is 10 * 2 + 1.1 = 21.1, so an
    // authored 100 becomes 21. With a duration of 1 it is 1.1 * 10 * 1 = 11. The outer Max keeps
    // at least one particle, even for an authored 0.
    m_MaxParticles = Math::Max(1, Math::Min(m_MaxParticles, Math::TruncateToInt(cap)));

    pSerializer->ReadVector("EmitterVolume", &m_EmitterVolume);
    pSerializer->ReadFloat("EmissionSpeedMin", &m_EmissionSpeedMin);
    pSerializer->ReadFloat("EmissionSpeedMax", &m_EmissionSpeedMax);
    pSerializer->ReadVector("EmissionDirection", &m_EmissionDirection);
    pSerializer->ReadFloat("EmissionCone", &m_EmissionCone);
    pSerializer->ReadVector("ForceGravity", &m_ForceGravity);
    pSerializer->ReadFloat("ForceDrag", &m_ForceDrag);
    pSerializer->ReadBool("InLocalSpace", &m_InLocalSpace);
    pSerializer->ReadFloat("FadeIn", &m_FadeIn);
    pSerializer->ReadFloat("FadeOut", &m_FadeOut);

    // The older single size range wins over the separate ranges.
    float sizeMin = 0.0f;
    // The presence of the key decides, not its value; the separate size keys are then not read.
    if (pSerializer->ReadFloat("SizeMin", &sizeMin))
    {
        m_SizeStartMin = sizeMin;
        pSerializer->ReadFloat("SizeMax", &m_SizeStartMax);
        // The particle keeps one size range for its whole life: 2 and 4 become the start, middle
        // and end limits alike.
        m_SizeMidMin = m_SizeEndMin = m_SizeStartMin;
        m_SizeMidMax = m_SizeEndMax = m_SizeStartMax;
        m_SizeMidRatioMarker = 0.5f;
    }
    else
    {
        pSerializer->ReadFloat("SizeStartMin", &m_SizeStartMin);
        pSerializer->ReadFloat("SizeStartMax", &m_SizeStartMax);
        pSerializer->ReadFloat("SizeMidMin", &m_SizeMidMin);
        pSerializer->ReadFloat("SizeMidMax", &m_SizeMidMax);
        pSerializer->ReadFloat("SizeEndMin", &m_SizeEndMin);
        pSerializer->ReadFloat("SizeEndMax", &m_SizeEndMax);
        pSerializer->ReadFloat("SizeMidRatioMarker", &m_SizeMidRatioMarker);
    }

    pSerializer->ReadBool("VelocityShapeModEnable", &m_VelocityShapeModEnable);
    pSerializer->ReadFloat("VelocityShapeModSpeedMin", &m_VelocityShapeModSpeedMin);
    pSerializer->ReadFloat("VelocityShapeModSpeedMax", &m_VelocityShapeModSpeedMax);
    pSerializer->ReadFloat("VelocityShapeModOffset", &m_VelocityShapeModOffset);
    pSerializer->ReadFloat("VelocityShapeModSquashScale", &m_VelocityShapeModSquashScale);
    pSerializer->ReadFloat("VelocityShapeModStretchScale", &m_VelocityShapeModStretchScale);
    pSerializer->ReadFloat("VelocityShapeModCoolDownTime", &m_VelocityShapeModCoolDownTime);
    pSerializer->ReadFloat("RotationSpeedMin", &m_RotationSpeedMin);
    pSerializer->ReadFloat("RotationSpeedMax", &m_RotationSpeedMax);
    pSerializer->ReadFloat("RotationDrag", &m_RotationDrag);
    pSerializer->ReadBool("RotationSpeedSpaceFollow", &m_RotationSpeedSpaceFollow);
    pSerializer->ReadBool("RotationInitialize", &m_RotationInitialize);
    // sizeof gives the buffer's capacity because the member is an array; it would not if the
    // member became a pointer.
    pSerializer->ReadString("ChildElementName", m_ChildElementName, sizeof(m_ChildElementName));
    pSerializer->ReadFloat("ChildElementStartTimeRatio", &m_ChildStartTime);
    // The follow setting serves as the default for the start setting, so it must be read before
    // this line. Data without the second key gets the same value for both.
    m_RotationSpeedSpaceStart = m_RotationSpeedSpaceFollow;
    pSerializer->ReadBool("RotationSpeedSpaceStart", &m_RotationSpeedSpaceStart);

    // Derived from the two speeds just read: 3 and 5 give 2. Code that changes either speed later
    // has to recompute it.
    m_EmissionSpeedRange = m_EmissionSpeedMax - m_EmissionSpeedMin;
}

// The cast to the key struct assigns all its fields at once. A source that is not a particle
// element leaves them unchanged, and the common fields are copied either way.
void ParticleSystemElementData::Copy(const ElementData* pSource)
{
    if (const ParticleSystemElementData* pParticles = dynamic_cast<const ParticleSystemElementData*>(pSource))
        static_cast<ParticleSystemKeys&>(*this) = *pParticles;
    ElementData::Copy(pSource);
}

ElementData* ParticleSystemElementData::CreateCopy() const
{
    ParticleSystemElementData* pCopy = new ParticleSystemElementData;
    pCopy->Copy(this);
    return pCopy;
}

// A particle emitted at the very end of the last play still lives on, so the longest life is
// added: 8 seconds of plays and a life of 2 give 10.
float ParticleSystemElementData::GetFullDuration() const
{
    return ElementData::GetFullDuration() + m_LifeSpanMax;
}

// Sets new start sizes and scales the middle and end sizes along, so the shape of the growth stays
// the same. With a minimum of 2, 4 and 1 for start, middle and end, a = 3 gives the ratio 1.5 and
// so 3, 6 and 1.5. The maximum sizes follow b in the same way.
void ParticleSystemElementData::UpdateSize(float a, float b)
{
    // A start size of 0 allows no ratio, so then just the start is set and the middle and end keep
    // their values.
    if (m_SizeStartMin != 0.0f)
    {
        const float ra = a / m_SizeStartMin;
        m_SizeStartMin *= ra;
        m_SizeMidMin *= ra;
        m_SizeEndMin *= ra;
    }
    else
        m_SizeStartMin = a;
    if (m_SizeStartMax != 0.0f)
    {
        const float rb = b / m_SizeStartMax;
        m_SizeStartMax *= rb;
        m_SizeMidMax *= rb;
        m_SizeEndMax *= rb;
    }
    else
        m_SizeStartMax = b;
}

// Opaque white is what remains for a colour whose keys are absent.
ParticleSystem2DKeys::ParticleSystem2DKeys()
    : m_FaceCamera(false), m_AspectRatio(0.0f), m_Color1(1.0f, 1.0f, 1.0f, 1.0f), m_Color2(1.0f, 1.0f, 1.0f, 1.0f),
      m_Color3(1.0f, 1.0f, 1.0f, 1.0f), m_Color4(1.0f, 1.0f, 1.0f, 1.0f), m_RenderMode(eRenderMode_Particle),
      m_RibbonSubdivisions(0), m_RibbonUVMapType(eUVMapType_Stretch), m_RibbonFollowSpeed(0.0f), m_RibbonUVLength(0.0f)
{
}

// Initialize does not touch the element type, so it is set here. The material pointer starts null,
// and neither Initialize nor Copy fills it.
ParticleSystem2DElementData::ParticleSystem2DElementData() : m_pMaterialAsset(nullptr)
{
    m_ElementType = Particle2D;
}

ParticleSystem2DElementData::~ParticleSystem2DElementData() {}

void ParticleSystem2DElementData::Initialize(ObjectSerializer* pSerializer)
{
    {
        // The inherited part opens a further scope of its own for the common keys. It has to be
        // complete before the growth key, which uses its sizes and life spans.
        SerializerScope scope(kParticleSystemType, pSerializer);
        ParticleSystemElementData::Initialize(pSerializer);
    }
    pSerializer->ReadBool("FaceCamera", &m_FaceCamera);
    pSerializer->ReadFloat("AspectRatio", &m_AspectRatio);

    // The older growth key derives the mid and end sizes from the start sizes.
    float growth = 0.0f;
    // Replaces middle and end sizes read earlier. With a start of 2, lives of 2 to 4 (average 3),
    // a marker of 0.5 and a growth of 1, the middle is 2 + 0.5 * 0.5 * 3 * 2 = 3.5 and the end is
    // 2 + 3 * 2 / 3 = 4. A growth of 0 makes both equal to the start.
    if (pSerializer->ReadFloat("GrowthRate", &growth))
    {
        const float averageLife = (m_LifeSpanMax + m_LifeSpanMin) * 0.5f;
        m_SizeMidMin = m_SizeStartMin + 0.5f * m_SizeMidRatioMarker * averageLife * m_SizeStartMin * growth;
        m_SizeMidMax = m_SizeStartMax + 0.5f * m_SizeMidRatioMarker * averageLife * m_SizeStartMax * growth;
        m_SizeEndMin = m_SizeStartMin + averageLife * m_SizeStartMin * growth / 3.0f;
        m_SizeEndMax = m_SizeStartMax + averageLife * m_SizeStartMax * growth / 3.0f;
    }

    pSerializer->ReadColor("Color1", &m_Color1);
    pSerializer->ReadColor("Color2", &m_Color2);
    pSerializer->ReadColor("Color3", &m_Color3);
    pSerializer->ReadColor("Color4", &m_Color4);
    // Read after the colours, so that a separate alpha key has the last word.
    ReadAlpha(pSerializer, "Alpha1", &m_Color1);
    ReadAlpha(pSerializer, "Alpha2", &m_Color2);
    ReadAlpha(pSerializer, "Alpha3", &m_Color3);
    ReadAlpha(pSerializer, "Alpha4", &m_Color4);
    pSerializer->ReadResourceID("FrameSetGuid", &m_FrameSet);
    const char* pRenderMode = pSerializer->GetEnumPointer("RenderMode");
    // An absent key quietly means Particle. An unknown text ends at the same mode, but through the
    // assertion.
    m_RenderMode = pRenderMode ? RenderModeFromString(pRenderMode) : eRenderMode_Particle;
    pSerializer->ReadInt("RibbonSubdivisions", &m_RibbonSubdivisions);
    const char* pUVMapType = pSerializer->GetEnumPointer("RibbonUVMapType");
    m_RibbonUVMapType = pUVMapType ? RibbonUVMapTypeFromString(pUVMapType) : eUVMapType_Stretch;
    pSerializer->ReadFloat("RibbonFollowSpeed", &m_RibbonFollowSpeed);
    pSerializer->ReadFloat("RibbonUVLength", &m_RibbonUVLength);
}

// A source without 2D settings leaves them as they are here, while the particle and common parts
// are still taken from it.
void ParticleSystem2DElementData::Copy(const ElementData* pSource)
{
    if (const ParticleSystem2DElementData* p2D = dynamic_cast<const ParticleSystem2DElementData*>(pSource))
        static_cast<ParticleSystem2DKeys&>(*this) = *p2D;
    ParticleSystemElementData::Copy(pSource);
}

// Allocates the full 2D type, so nothing is cut off when an element is copied through a base
// pointer. The caller owns the copy.
ElementData* ParticleSystem2DElementData::CreateCopy() const
{
    ParticleSystem2DElementData* pCopy = new ParticleSystem2DElementData;
    pCopy->Copy(this);
    return pCopy;
}
} // namespace Effects
