/*
 * Reads one fog description from level data and turns the fog type's name into its enumerator.
 * Init fills the description that GetDesc hands out, and FogTypeFromString can also be called
 * without a component.
 */
#include "Tools/Engine/Render/FogComponent.h"

#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Foundation/Assert.h"

#include <cstring>

Component::DefaultSerializer<FogComponent> FogComponent::s_Serializer("QN.Data.Level.FogComponentData");

VQ_DEFINE_COMPONENT_TYPE(FogComponent, "FogComponent", "Component", &FogComponent::s_Serializer)

void FogComponent::Init(ObjectSerializer* pSerializer, Resource* pParent)
{
    {
        // The base's fields are in a child object of their own; the fog's follow it.
        SerializerScope scope(Component::GetNamespace(), pSerializer);
        Component::Init(pSerializer, pParent);
    }
    pSerializer->ReadFloat("StartDistance", &m_Desc.startDistance);
    pSerializer->ReadFloat("EndDistance", &m_Desc.endDistance);
    pSerializer->ReadColor("Color", &m_Desc.color);
    // The name may come back null, which strcmp must not be given, so it is replaced before the
    // lookup.
    const char* pType = pSerializer->GetEnumPointer("FogType");
    m_Desc.type = FogTypeFromString(pType ? pType : "");
}

FogComponent::Type FogComponent::FogTypeFromString(const char* pName)
{
    // A new fog type needs a row here as well as its enumerator.
    static const struct
    {
        const char* m_pName;
        Type m_Type;
    } kTypes[] = {
        {"None", Type_None},
        {"Linear", Type_Linear},
        {"Exponential", Type_Exponential},
        {"ExponentialSquared", Type_ExponentialSquared},
        {"InverseExponential", Type_InverseExponential},
        {"InverseExponentialSquared", Type_InverseExponentialSquared},
    };
    // The first exact match wins: "Linear" gives Type_Linear, while "linear" matches no row.
    for (const auto& entry : kTypes)
        if (std::strcmp(entry.m_pName, pName) == 0)
            return entry.m_Type;
    VQASSERT(FALSE, "%s is not a recognized fog type, defaulting to Exponential", pName);
    return Type_Exponential;
}
