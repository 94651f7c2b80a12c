/*
 * Asserts in the default delta-frame writers and changes nothing, so an implementation that keeps
 * a delta frame must override both.
 */
#include "Tools/Engine/Anim/IBlendedAnim.h"

#include "Tools/Engine/Foundation/Assert.h"

namespace AnimTreeNodes
{
void IBlendedAnim::ClearDeltaFrame()
{
    VQASSERT(false, "Function is not implemented, this was probably used incorrectly");
}

void IBlendedAnim::SetDeltaFrame(const hkQsTransform*)
{
    VQASSERT(false, "Function is not implemented, this was probably used incorrectly");
}
} // namespace AnimTreeNodes
