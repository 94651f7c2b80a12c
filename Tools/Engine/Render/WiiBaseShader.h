#pragma once
// A shader: one stateless-between-draws object that turns a surface, with the material, lights,
// matrices and parameters set just before, into graphics state and drawing commands. Callers set
// any of the state, then Draw; what Draw consumes (lights, modulation) is reset at its end.
// Main thread only.
#include "Platform/Console/GX/GX.h"

class LightContainer;
class Matrix;
class ResourceHandle;
class ShaderSurface;
struct GpuSurfaceSkin;

class WiiBaseShader
{
public:
    virtual ~WiiBaseShader() {}
    /// Once, after every shader is registered with the manager.
    virtual void Initialize() {}
    /// Forwards both to the vertex manager, which references them and releases the previous pair.
    virtual void SetMaterial(ResourceHandle* pModelHandle, ResourceHandle* pMaterialHandle);
    virtual void SetSkinning(GpuSurfaceSkin* pSkin);
    virtual void SetMatrices(const Matrix* pWorldMatrix) = 0;
    /// `cullSubSurfaces` 1: test each sub-surface against the camera frustum.
    virtual void Draw(ShaderSurface* pSurface, int cullSubSurfaces) = 0;
    virtual const char* GetName() const = 0;
    virtual void SetLights(LightContainer* pLights, const Matrix* pWorldMatrix) {}
    virtual void SetObjectId(int id) {}
    /// Unknown names are ignored.
    virtual void SetParameter(const char* pName, const void* pValue, unsigned int size) {}

    /// World, world × view of the renderer's frame camera (z negated, as position and normal matrix)
    /// and the camera's projection to the vertex manager; nothing without a frame camera.
    static void SubmitFrameCameraMatrices(const Matrix& world);

    /// GX_TEVSTAGE0 to GX_TEVSTAGE15 by stage number.
    static const GXTevStageID m_GxTevStage[16];
};
