#pragma once
// The path of an authored camera move: a keyframe animation (controllers "Transform" and "FOV",
// sampled 30 frames a second and placed by the path offset) or the world copy of a spline
// component's spline (its control points are the frames; positions only). Between frames it
// interpolates with Catmull-Rom segments. Owned by its camera entity; main thread only.
#include "Tools/Engine/Foundation/VQMath.h"

class KeyframeBlendedAnim;
class ResourceHandle;
class SplineComponent;

class CameraPath
{
public:
    CameraPath();
    /// Deletes the distances and the animation.
    virtual ~CameraPath();

    /// An animation path: the offset, then `Reset` on the asset.
    void Init(ResourceHandle* pAnimation, const Matrix& pathOffset);
    /// A spline path: one frame per control point of the component's spline (none without one).
    void Init(SplineComponent* pSplineComponent, const Matrix& pathOffset);
    /// A new evaluator on the asset: frames = integer part of 30 x its length, then the distances.
    void Reset(ResourceHandle* pAnimation);
    void InitTranform(const Matrix& pathOffset) { m_PathOffset = pathOffset; }

    /// One frame. An animation path writes all four outputs (those its controllers have); a spline
    /// path only the position of its vertex, the index held to the last vertex, and nothing when it
    /// has none.
    void GetKeyFrameData(int frame, Vector* pPosition, Vector* pLook, Vector* pUp, float* pFov);
    void GetCameraData(int frame, Vector* pPosition, Vector* pLook, Vector* pUp, float* pFov)
    {
        GetKeyFrameData(frame, pPosition, pLook, pUp, pFov);
    }
    /// Catmull-Rom from frame f to f + 1 at the fraction; the end frames repeat at either end. What
    /// the path does not give keeps the value the output held.
    void GetInterpolatedCameraData(int frame, float fraction, Vector* pPosition, Vector* pLook, Vector* pUp,
                                   float* pFov);
    static Vector SplineInterpolatePoint(float s, const Vector& p0, const Vector& p1, const Vector& p2,
                                         const Vector& p3);
    static float SplineInterpolateFloat(float s, float p0, float p1, float p2, float p3);
    /// The running distance between frame positions; with one frame or none there are no distances.
    void CalculateDistances();

    int GetTotalFrames() const { return m_TotalFrames; }
    float GetTotalDistance() const { return m_TotalDistance; }
    /// Null with fewer than two frames.
    const float* GetDistances() const { return m_pDistances; }
    const Matrix& GetPathOffset() const { return m_PathOffset; }
    KeyframeBlendedAnim* GetKeyframeAnim() const { return m_pKeyframeAnim; }
    SplineComponent* GetSplineComponent() const { return m_pSplineComponent; }

private:
    Matrix m_PathOffset;
    int m_TotalFrames;
    float m_TotalDistance;
    KeyframeBlendedAnim* m_pKeyframeAnim;
    SplineComponent* m_pSplineComponent;
    float* m_pDistances;
};
