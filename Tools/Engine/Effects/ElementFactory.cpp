/*
 * Turns element data into a live runtime element in two steps. The data overload maps the data's
 * element type to the runtime type and lets the type overload allocate the object, then
 * initialises it with the data. Only the 2-D case allocates, so a caller has to be ready for a
 * null element.
 */
#include "Tools/Engine/Effects/ElementFactory.h"

#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Effects/EffectElementData.h"
#include "Tools/Engine/Effects/ParticleSystemElement2D.h"
#include "Tools/Engine/Foundation/Status.h"

namespace Effects
{
bool CreateElement(Element::Type type, Element*& rpOut, Resource* pOwner)
{
    const char* pOwnerName = pOwner ? pOwner->GetName() : "";
    switch (type)
    {
    case Element::eParticle2D:
        rpOut = new ParticleSystemElement2D(pOwner);
        return true;
    case Element::eParticle3D:
        StatusPrintf(SU_Engine, SI_Info, "Particle 3D Elements not supported for Vorp:%s\n", pOwnerName);
        rpOut = nullptr;
        return true;
    case Element::eReference:
        StatusPrintf(SU_Engine, SI_Info, "Reference Elements not supported for Vorp:%s\n", pOwnerName);
        rpOut = nullptr;
        return true;
    }
    return false;
}

bool CreateElement(ElementData* pData, EffectAssetData* pAssetData, Resource* pOwner, Element*& rpOut)
{
    rpOut = nullptr;
    Element::Type type;
    switch (pData->GetElementType())
    {
    case ElementData::Particle2D:
        type = Element::eParticle2D;
        break;
    case ElementData::Particle3D:
        type = Element::eParticle3D;
        break;
    case ElementData::Reference:
        type = Element::eReference;
        break;
    default:
        return false;
    }
    CreateElement(type, rpOut, pOwner);
    // The type overload returns true even for the kinds it only logs, so the pointer, not that
    // result, tells whether an element exists.
    if (!rpOut)
        return false;
    return rpOut->Initialize(pData, pAssetData) != 0;
}
} // namespace Effects
