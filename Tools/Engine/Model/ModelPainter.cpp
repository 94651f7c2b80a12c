/*
 * Turns a pointer position into a change of texels on a model's textures. A ray from the camera is
 * taken into model space and intersected with the CPU model; the hit gives a position, normal and
 * texture coordinates, from which a brush box is built. Vertices are then moved into that box, so
 * clipping and rasterising work in brush space. The stroke state belongs to the caller and carries
 * the last coordinates from stamp to stamp, so the first stamp of a stroke must come with
 * continueStroke false.
 */
#include "Tools/Engine/Model/ModelPainter.h"

#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/IViewport.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/Render/RenderSystem.h"

#include <cmath>

namespace
{
Vector ToVector(const Vector3D& v)
{
    return Vector(v.x, v.y, v.z);
}

Vector3D ToVector3D(const Vector& v)
{
    return Vector3D(v.GetX(), v.GetY(), v.GetZ());
}

/// False for a matrix without an inverse (which the math library would leave unset).
bool Invert(const Matrix& m, Matrix* pOut)
{
    // Starts as all zeros, so a matrix that the library leaves unset is recognised by its 3x3 part
    // still being zero; pOut is written only on success.
    Matrix inverse = {};
    Math::Inverse(&inverse, m);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            if (inverse.matrix[row][col] != 0.0f)
            {
                *pOut = inverse;
                return true;
            }
    return false;
}

bool IsUsableSize(float size)
{
    // Negative sizes pass; zero, infinity and NaN are refused because the box matrix could not be
    // inverted.
    return std::isfinite(size) && size != 0.0f;
}
} // namespace

TextureAsset* ModelPainter::GetDrawingTexture(const ResourceHandleList& drawingHandles, int entry)
{
    if (entry < 0 || entry >= drawingHandles.GetSize())
        return nullptr;
    ResourceHandle* pHandle = drawingHandles.Get(entry);
    // The empty id keeps a place in the list for a material without a paintable texture, so that
    // entry numbers stay equal to material ids.
    if (!pHandle || pHandle->GetResourceID().IsEmpty())
        return nullptr;
    // Gives null both when no resource is loaded and when the resource is of another type.
    return dynamic_cast<TextureAsset*>(pHandle->m_pResource);
}

void ModelPainter::StoreCopies(const ResourceHandleList& drawingHandles, unsigned int slot)
{
    for (int i = 0; i < drawingHandles.GetSize(); ++i)
        if (TextureAsset* pTexture = GetDrawingTexture(drawingHandles, i))
            pTexture->StoreCopyOfTexture(slot);
}

void ModelPainter::FlushTextures(const ResourceHandleList& drawingHandles)
{
    for (int i = 0; i < drawingHandles.GetSize(); ++i)
        if (TextureAsset* pTexture = GetDrawingTexture(drawingHandles, i))
            pTexture->Flush();
}

bool ModelPainter::GetPointerRay(const Vector& screenPosition, const Matrix& modelWorld, Vector3D* pNear,
                                 Vector3D* pFar, Matrix* pCameraWorld)
{
    RenderSystem* pSystem = RenderSystem::Instance();
    IViewport* pViewport = pSystem ? pSystem->GetViewport("MainViewport") : nullptr;
    Camera* pCamera = pViewport ? pViewport->GetCamera() : nullptr;
    if (!pCamera)
        return false;
    ShortRect rect;
    pViewport->GetRect(&rect);
    float halfWidth = 0.5f * static_cast<float>(rect.m_Right - rect.m_Left);
    float halfHeight = 0.5f * static_cast<float>(rect.m_Bottom - rect.m_Top);
    Matrix toModel;
    // Also refuses an empty viewport, which the divisions below could not handle, and a model
    // matrix without an inverse. The outputs are not written on this path.
    if (halfWidth <= 0.0f || halfHeight <= 0.0f || !Invert(modelWorld, &toModel))
        return false;

    // Pixels become -1 to 1 with y pointing up: in a 640 by 480 viewport, pixel (480, 120) gives x
    // = 160 / 320 = 0.5 and y = 120 / 240 = 0.5.
    float x = (screenPosition.GetX() - halfWidth) / halfWidth;
    float y = -(screenPosition.GetY() - halfHeight) / halfHeight;
    Vector nearPoint, farPoint;
    pCamera->Unproject(&nearPoint, Vector(x, y, 0.0f));
    pCamera->Unproject(&farPoint, Vector(x, y, 0.9f));
    Vector3D nearWorld = ToVector3D(nearPoint);
    Vector3D farWorld = nearWorld + (ToVector3D(farPoint) - nearWorld) * 100.0f;

    Vector out;
    Math::Transform(&out, ToVector(nearWorld), toModel);
    *pNear = ToVector3D(out);
    Math::Transform(&out, ToVector(farWorld), toModel);
    *pFar = ToVector3D(out);
    *pCameraWorld = pCamera->GetWorldMatrix();
    return true;
}

bool ModelPainter::GetBrushFrame(const PaintBrush& brush, const Vector3D& position, const Vector3D& normal,
                                 const Vector3D& cameraUp, Matrix* pBrush, Matrix* pFrame)
{
    // The interpolated normal, not renormalised, is the box's look axis.
    Vector3D look = normal * -1.0f;
    Vector3D right = Vector3D::CrossProduct(cameraUp, look);
    // The length test below is a negated comparison so that a NaN length, which compares false
    // with everything, is refused too.
    float length = right.Magnitude();
    // Parallel to the camera's up there is no right axis, and the box would have no inverse.
    if (!(length > 0.0f) || !std::isfinite(length) || !IsUsableSize(brush.width) || !IsUsableSize(brush.height) ||
        !IsUsableSize(brush.depth))
        return false;
    right = right * (1.0f / length);
    // Right is a unit vector at right angles to look, so up gets the length of look, which is not
    // exactly 1 for an interpolated normal.
    Vector3D up = Vector3D::CrossProduct(look, right);

    Matrix rotation;
    Math::RotationZ(&rotation, brush.angle);
    Matrix box(ToVector(right * brush.width), ToVector(up * brush.height), ToVector(look * brush.depth),
               ToVector(position));
    Matrix frame(ToVector(right), ToVector(up), ToVector(look), ToVector(position));
    // Both matrices take the same rotation, so they differ only in the brush sizes.
    Math::Multiply(pBrush, rotation, box);
    Math::Multiply(pFrame, rotation, frame);
    return true;
}

void ModelPainter::Paint(CPUModel* pModel, const ResourceHandleList& drawingHandles, const Matrix& modelWorld,
                         const PaintBrush& brush, const Vector& screenPosition, bool continueStroke, bool fade,
                         PaintStroke* pStroke)
{
    Vector3D rayStart, rayEnd;
    Matrix camera;
    if (!GetPointerRay(screenPosition, modelWorld, &rayStart, &rayEnd, &camera))
        return;
    Matrix toModel;
    // The result needs no test: GetPointerRay has already failed for a matrix without an inverse.
    Invert(modelWorld, &toModel);
    Vector up;
    // Up is a direction, so it is rotated only; the model's position must not enter into it.
    Math::Rotate(&up, camera.GetUp(), toModel);
    PaintAlongRay(pModel, drawingHandles, rayStart, rayEnd, ToVector3D(up), brush, continueStroke, fade, pStroke);
}

void ModelPainter::PaintAlongRay(CPUModel* pModel, const ResourceHandleList& drawingHandles, const Vector3D& rayStart,
                                 const Vector3D& rayEnd, const Vector3D& cameraUp, const PaintBrush& brush,
                                 bool continueStroke, bool fade, PaintStroke* pStroke)
{
    VQASSERT(pModel, "CPU Model is NULL! Was the model reloaded?");
    if (!pModel || !pStroke || !brush.pTexture)
        return;
    // One buffer serves every model; a component that cleaned up its drawing may have freed it
    // while another still paints. Present already, this allocates nothing.
    TextureAsset::AllocateTouchBuffer();

    Vector3D position, normal;
    Vector2D uv;
    int hit = pModel->GetNearestRayTriangleIntersection(&position, &normal, &uv, rayStart, rayEnd);
    // A miss returns before the stroke state or the copies are touched, so the stroke can go on
    // with a later stamp.
    if (hit < 0)
        return;
    const int entries = drawingHandles.GetSize();
    int materialId = pModel->GetMaterialID(hit);
    VQASSERT(materialId < entries,
             "Material id is greater than the drawing material ids available, how did this happen?");
    if (materialId >= entries)
        return;
    TextureAsset* pHitTexture = GetDrawingTexture(drawingHandles, materialId);
    if (!pHitTexture || !CPUModel::CanPaint(pHitTexture))
        return;
    Matrix brushMatrix, frameMatrix, toBrush, toFrame;
    // The last test that can refuse a stroke's first stamp; it stands before the copies are
    // stored, so a refused stamp does not overwrite the stroke slot.
    if (!GetBrushFrame(brush, position, normal, cameraUp, &brushMatrix, &frameMatrix) ||
        !Invert(brushMatrix, &toBrush) || !Invert(frameMatrix, &toFrame))
        return;

    if (!continueStroke)
    {
        StoreCopies(drawingHandles, StrokeCopySlot);
        pStroke->savedCopy = true;
        // At -1 the distance to coordinates from 0 to 1 is at least 1, so the first continuing
        // stamp is not dropped by the test below.
        pStroke->lastX = -1.0f;
        pStroke->lastY = -1.0f;
    }
    else
    {
        float du = std::fabs(uv.x - pStroke->lastX);
        float dv = std::fabs(uv.y - pStroke->lastY);
        // Drops a stamp that moved less than one texel on both axes: at 256 texels the limit is 1
        // / 256, about 0.0039, so a move of 0.003 is skipped and 0.005 paints. A skipped stamp
        // leaves the last coordinates alone, so slow movement adds up until it passes the limit.
        if (du < 1.0f / pHitTexture->GetWidth() && dv < 1.0f / pHitTexture->GetHeight())
            return;
        pStroke->lastX = uv.x;
        pStroke->lastY = uv.y;
    }

    pModel->FlagBackfacingTriangles(Matrix3D(brushMatrix));
    pModel->TransformVertexPositions(Matrix3D(toBrush));
    // Normals go through the frame without sizes, because the box's uneven scale would skew them.
    pModel->TransformVertexNormals(Matrix3D(toFrame));

    int currentMaterial = -1;
    TextureAsset* pCurrent = nullptr;
    // The sorted order keeps triangles of one material together, so each texture gets one pass of
    // clearing, painting and seam repair.
    for (int i = 0; i < pModel->GetNumTriangles(); ++i)
    {
        int triangle = pModel->GetSortedTriangleIndex(i);
        int material = pModel->GetMaterialID(triangle);
        if (material != currentMaterial)
        {
            // The finished texture is repaired before the shared touch buffer is cleared for the
            // next one.
            if (pCurrent)
                pModel->FixSeams(pCurrent, brush.tint);
            currentMaterial = material;
            pCurrent = GetDrawingTexture(drawingHandles, material);
            if (pCurrent && !CPUModel::CanPaint(pCurrent))
                pCurrent = nullptr;
            if (pCurrent)
                TextureAsset::ClearTouchBuffer();
        }
        VQASSERT(material < entries,
                 "Material id is greater than the drawing material ids available, how did this happen?");
        if (!pCurrent)
            continue;
        // Clipping can leave several pieces or none; with none, the inner loop does nothing.
        int fans = pModel->ClipTriangle(triangle);
        for (int j = 0; j < fans; ++j)
            if (pModel->ScanConvertEdges(j, pCurrent))
                pModel->RasterizeTriangle(pCurrent, brush.pTexture, brush.tint, fade);
    }
    // The last material has no change after it to trigger its repair. For materials 0, 0, 2 the
    // loop repairs 0 and this repairs 2.
    if (pCurrent)
        pModel->FixSeams(pCurrent, brush.tint);
    FlushTextures(drawingHandles);
}
