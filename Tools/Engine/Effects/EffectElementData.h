#pragma once
// The editor's description of one element of an effect: the timing every element kind has, the
// particle simulation keys and the 2-D look. Only 2-D particle systems are ever built; the
// editor's 3-D particle and reference elements are refused when an asset is read.
#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Render/Particle.h"

class ObjectSerializer;
class ResourceHandle;

namespace Effects
{
enum RibbonUVMapType : int
{
    eUVMapType_Stretch = 0,
    eUVMapType_Tile = 1,
    eUVMapType_TileFollow = 2,
};

/// "Particle" or "Ribbon", exact and case-sensitive; another text asserts and gives 0.
Particle2DRenderMode RenderModeFromString(const char* pText);
/// "Stretched", "Tiled" or "TileFollow", exact and case-sensitive; another text asserts and gives 0.
RibbonUVMapType RibbonUVMapTypeFromString(const char* pText);

/// Times are seconds. Fields are public: the effects system's modify operations and the running
/// elements read and change an effect's own copy in place.
class ElementData
{
public:
    enum
    {
        NameSize = 37,
    };
    /// The data kind. The base classes carry `Unknown`: no runtime element exists for them. Scoped
    /// to the class, as `Effects::Particle2D` names the particle record.
    enum ElementType : int
    {
        Reference = 0,
        Particle2D = 1,
        Particle3D = 2,
        Unknown = 3,
    };

    ElementData();
    virtual ~ElementData();
    /// Reads the timing keys of the serializer's current object; absent keys keep their defaults.
    virtual void Initialize(ObjectSerializer* pSerializer);
    virtual void UnInitialize() {}
    /// Field by field from a source of the same class (a source of a base class gives its part).
    virtual void Copy(const ElementData* pSource);
    /// A new object of this object's class, filled by Copy; owned by the caller.
    virtual ElementData* CreateCopy() const;
    /// Latest start + every play + the rests between them.
    virtual float GetFullDuration() const;

    /// Builds one element from the serializer's current list entry, by its editor type; null when
    /// the type is refused (3-D and reference elements are logged, an unknown type asserts).
    static ElementData* Create(ObjectSerializer* pSerializer);

    ElementType GetElementType() const { return m_ElementType; }
    const char* GetName() const { return m_Name; }
    float GetDurationMin() const { return m_DurationMin; }
    float GetDurationMax() const { return m_DurationMax; }
    float GetStartTimeMin() const { return m_StartTimeMin; }
    float GetStartTimeMax() const { return m_StartTimeMax; }
    float GetRestMin() const { return m_RestMin; }
    float GetRestMax() const { return m_RestMax; }
    /// 0: endless.
    int GetPlayCount() const { return m_PlayCount; }

    ElementType m_ElementType;
    float m_DurationMin;
    float m_DurationMax;
    float m_StartTimeMin;
    float m_StartTimeMax;
    float m_RestMin;
    float m_RestMax;
    int m_PlayCount;
    char m_Name[NameSize];
};

/// The particle simulation keys, kept together so that a copy takes every one of them.
struct ParticleSystemKeys
{
    ParticleSystemKeys();

    Matrix m_LocalMatrix;
    /// Particles per second.
    float m_EmissionRateMin;
    float m_EmissionRateMax;
    /// Capped by the emission rate and life span when read.
    int m_MaxParticles;
    float m_LifeSpanMin;
    float m_LifeSpanMax;
    /// Full size of the box particles start in, centred on the element.
    Vector m_EmitterVolume;
    /// Units per second.
    float m_EmissionSpeedMin;
    float m_EmissionSpeedMax;
    float m_EmissionSpeedRange;
    Vector m_EmissionDirection;
    /// Half-angle, radians.
    float m_EmissionCone;
    Vector m_ForceGravity;
    float m_ForceDrag;
    bool m_InLocalSpace;
    /// Fractions of a particle's life.
    float m_FadeIn;
    float m_FadeOut;
    float m_SizeStartMin;
    float m_SizeStartMax;
    float m_SizeMidMin;
    float m_SizeMidMax;
    float m_SizeEndMin;
    float m_SizeEndMax;
    float m_SizeMidRatioMarker;
    bool m_VelocityShapeModEnable;
    float m_VelocityShapeModSpeedMin;
    float m_VelocityShapeModSpeedMax;
    float m_VelocityShapeModOffset;
    float m_VelocityShapeModSquashScale;
    float m_VelocityShapeModStretchScale;
    float m_VelocityShapeModCoolDownTime;
    /// Radians per tick.
    float m_RotationSpeedMin;
    float m_RotationSpeedMax;
    float m_RotationDrag;
    bool m_RotationSpeedSpaceFollow;
    bool m_RotationInitialize;
    /// Empty: no child.
    char m_ChildElementName[64];
    /// Fraction of a particle's life after which its child starts.
    float m_ChildStartTime;
    bool m_RotationSpeedSpaceStart;
};

class ParticleSystemElementData : public ElementData, public ParticleSystemKeys
{
public:
    ParticleSystemElementData();
    ~ParticleSystemElementData() override;
    void Initialize(ObjectSerializer* pSerializer) override;
    void UnInitialize() override {}
    void Copy(const ElementData* pSource) override;
    ElementData* CreateCopy() const override;
    /// The element's full duration plus the longest life of its last particles.
    float GetFullDuration() const override;

    /// Sets the start range to (a, b) and scales the mid and end ranges with it. A side whose
    /// start size is 0 has no ratio to keep: its start takes the new value, mid and end stay.
    void UpdateSize(float a, float b);

    const char* GetChildElementName() const { return m_ChildElementName; }
};

/// The 2-D look, kept together for the same reason as ParticleSystemKeys.
struct ParticleSystem2DKeys
{
    ParticleSystem2DKeys();

    bool m_FaceCamera;
    /// Height of a quad over its width.
    float m_AspectRatio;
    /// Red, green, blue, alpha in x, y, z, w, each 0 to 1.
    Vector m_Color1;
    Vector m_Color2;
    Vector m_Color3;
    Vector m_Color4;
    /// The frame set of this asset the particles are drawn with.
    ResourceID m_FrameSet;
    Particle2DRenderMode m_RenderMode;
    int m_RibbonSubdivisions;
    RibbonUVMapType m_RibbonUVMapType;
    /// U per second.
    float m_RibbonFollowSpeed;
    float m_RibbonUVLength;
};

class ParticleSystem2DElementData : public ParticleSystemElementData, public ParticleSystem2DKeys
{
public:
    ParticleSystem2DElementData();
    ~ParticleSystem2DElementData() override;
    void Initialize(ObjectSerializer* pSerializer) override;
    void UnInitialize() override {}
    /// Not the material handle, which stays null.
    void Copy(const ElementData* pSource) override;
    ElementData* CreateCopy() const override;

    /// Always null; the frame set carries the material.
    ResourceHandle* m_pMaterialAsset;
};
} // namespace Effects
