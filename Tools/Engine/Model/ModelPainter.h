#pragma once
// One brush stamp on a model's own textures: the pointer's ray through the camera of
// "MainViewport" picks the triangle under it, a brush box is set up on the surface there, and every
// triangle of the model is carried into it, clipped, scan-converted and blended into its texture,
// texture by texture in material order, with seam repair and a flush at the end. The model
// component owns the state kept between stamps and hands it in.
#include "Platform/Console/Types.h"
#include "Tools/Engine/Model/CPUModel.h"

class Matrix;
class ResourceHandleList;
class TextureAsset;
class Vector;

/// The brush of one stamp.
struct PaintBrush
{
    /// Its texels' alpha gives the brush shape; its colour is not used.
    const TextureAsset* pTexture;
    /// 0xAARRGGBB.
    u32 tint;
    /// Half sizes of the brush box along its right, up and look axes, in model units.
    float width;
    float height;
    float depth;
    /// Radians about the look axis.
    float angle;
};

/// What the model component keeps between the stamps of a stroke.
struct PaintStroke
{
    /// Texture coordinates of the last continuing stamp; -1 when there is none.
    float lastX = -1.0f;
    float lastY = -1.0f;
    /// Copy slot 0 holds the textures as they were before the stroke's first stamp.
    bool savedCopy = false;
};

class ModelPainter
{
public:
    /// The copy slot that holds each texture before the current stroke.
    enum
    {
        StrokeCopySlot = 0,
        CoverageCopySlot = 3,
    };

    /// The pointer's ray in the space of `modelWorld`: the screen position (pixels of the viewport
    /// "MainViewport") unprojected at depth 0 and, a hundred times as far along, at depth 0.9; also
    /// the camera's world matrix. False when there is no such viewport or camera.
    static bool GetPointerRay(const Vector& screenPosition, const Matrix& modelWorld, Vector3D* pNear, Vector3D* pFar,
                              Matrix* pCameraWorld);

    /// One stamp: `drawingHandles` has one entry per material with texture coordinates, in material
    /// order, the empty id for a material that cannot be painted. Everything but the pointer's ray
    /// is `PaintAlongRay`.
    static void Paint(CPUModel* pModel, const ResourceHandleList& drawingHandles, const Matrix& modelWorld,
                      const PaintBrush& brush, const Vector& screenPosition, bool continueStroke, bool fade,
                      PaintStroke* pStroke);

    /// One stamp from a ray in model space and the camera's up direction in model space.
    static void PaintAlongRay(CPUModel* pModel, const ResourceHandleList& drawingHandles, const Vector3D& rayStart,
                              const Vector3D& rayEnd, const Vector3D& cameraUp, const PaintBrush& brush,
                              bool continueStroke, bool fade, PaintStroke* pStroke);

    /// The texture of a drawing entry; null for the empty id or a texture that is not loaded.
    static TextureAsset* GetDrawingTexture(const ResourceHandleList& drawingHandles, int entry);
    /// Stores every drawing texture into the copy slot, passing over the placeholders.
    static void StoreCopies(const ResourceHandleList& drawingHandles, unsigned int slot);
    /// Flushes every drawing texture, passing over the placeholders.
    static void FlushTextures(const ResourceHandleList& drawingHandles);

    /// The brush box on the surface at `position` with normal `normal`, upright to `cameraUp`:
    /// `pBrush` maps the box [-1, 1]^3 to model space, `pFrame` is the same without the sizes.
    /// False when there is no frame (the normal is zero or parallel to the camera's up, or the box
    /// has no size).
    static bool GetBrushFrame(const PaintBrush& brush, const Vector3D& position, const Vector3D& normal,
                              const Vector3D& cameraUp, Matrix* pBrush, Matrix* pFrame);
};
