#pragma once
// Small steps the non-model shaders (debug graphics, icons, particles) share: the frame camera's
// matrices, the material's channel controls and the name of the material's validation scope.
#include "Tools/Engine/Model/MaterialAsset.h"

class Matrix;

namespace WiiShaderSupport
{
/// The vertex manager's material, or null when it is not loaded or has no block.
MaterialAsset::MaterialBlend* CurrentMaterialBlend();
/// The material's resource id as a validation-scope name ("" without a material).
const char* CurrentMaterialName();
/// The four channel controls from the material, with no hardware lights. Nothing without a material.
void SetChannelControls();
/// World × frame camera view with z negated as position and normal matrix, and the camera's
/// projection. Without a frame camera the view is the identity and the projection orthographic.
void SetFrameCameraMatrices(const Matrix& world);
} // namespace WiiShaderSupport
