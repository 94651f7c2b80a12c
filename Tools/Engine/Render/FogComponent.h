#pragma once
// One fog description authored in the level editor. The component does nothing by itself: the level
// settings, the parallax layers and models read its description and push it on the renderer's fog
// stack, which applies the top entry to what is drawn next.
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Foundation/VQMath.h"

class FogComponent : public Component
{
    VQ_DECLARE_COMPONENT_TYPE()
public:
    enum Type : int
    {
        Type_None = 0,
        Type_Linear = 1,
        Type_Exponential = 2,
        Type_ExponentialSquared = 3,
        Type_InverseExponential = 4,
        Type_InverseExponentialSquared = 5,
    };

    /// Copied by value; a default-constructed one sets nothing but its colour vector.
    struct Desc
    {
        Vector color;
        Type type;
        /// Distances from the camera where the fog starts and where it is complete.
        float startDistance;
        float endDistance;
    };

    static DefaultSerializer<FogComponent> s_Serializer;

    void Init(ObjectSerializer* pSerializer, Resource* pParent) override;
    using Component::Init;

    const Desc& GetDesc() const { return m_Desc; }
    /// A fog already pushed on the renderer keeps the old values until it is pushed again.
    void SetDesc(const Desc& desc) { m_Desc = desc; }

    /// Exact, case-sensitive names; another text asserts and gives exponential fog.
    static Type FogTypeFromString(const char* pName);

private:
    Desc m_Desc = Desc();
};
