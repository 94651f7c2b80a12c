#pragma once
// Making the runtime element for a piece of element data: the effects system's CreateElement,
// which effects and particle elements (for their child pools) go through. Only 2-D particle
// systems exist at run time; 3-D and reference elements are logged and not made.
#include "Tools/Engine/Effects/Effects_Element.h"

namespace Effects
{
class EffectAssetData;
class ElementData;

/// `eParticle2D`: a new ParticleSystemElement2D(`pOwner`), true. `eParticle3D` and `eReference`:
/// logged with the owner's name, `rpOut` null, true. Any other value: false.
bool CreateElement(Element::Type type, Element*& rpOut, Resource* pOwner);
/// The element for the data's type, initialised with the data and the asset data; false when none
/// was made or its Initialize failed (a made element whose Initialize failed stays in `rpOut`,
/// owned by the caller).
bool CreateElement(ElementData* pData, EffectAssetData* pAssetData, Resource* pOwner, Element*& rpOut);
} // namespace Effects
