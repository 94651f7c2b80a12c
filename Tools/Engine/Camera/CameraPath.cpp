/*
 * Turns an authored camera move into frames that can be read singly or blended. Init or Reset
 * picks the source and sets the frame count, and CalculateDistances then walks those frames
 * through GetKeyFrameData, so the count must be set before the distances are built.
 * GetKeyFrameData is the one place that reads the source, and an animation takes precedence over a
 * spline component. GetInterpolatedCameraData reads four neighbouring frames through it and blends
 * them.
 */
#include "Tools/Engine/Camera/CameraPath.h"

#include "Tools/Engine/Anim/KeyframeBlendedAnim.h"
#include "Tools/Engine/Physics/SplineComponent.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Spline.h"

namespace
{
const float kFramesPerSecond = 30.0f;
} // namespace

CameraPath::CameraPath()
    : m_PathOffset(Math::IdentityMatrix), m_TotalFrames(0), m_TotalDistance(0.0f), m_pKeyframeAnim(nullptr),
      m_pSplineComponent(nullptr), m_pDistances(nullptr)
{
}

CameraPath::~CameraPath()
{
    delete[] m_pDistances;
    delete m_pKeyframeAnim;
}

void CameraPath::Init(ResourceHandle* pAnimation, const Matrix& pathOffset)
{
    InitTranform(pathOffset);
    Reset(pAnimation);
}

void CameraPath::Init(SplineComponent* pSplineComponent, const Matrix& pathOffset)
{
    InitTranform(pathOffset);
    // Kept as a plain pointer that the destructor does not delete, so the component has to outlive
    // its use here.
    m_pSplineComponent = pSplineComponent;
    const Spline* pSpline = pSplineComponent ? pSplineComponent->GetSpline() : nullptr;
    m_TotalFrames = pSpline ? pSpline->GetNumVertices() : 0;
    CalculateDistances();
}

void CameraPath::Reset(ResourceHandle* pAnimation)
{
    delete m_pKeyframeAnim;
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pKeyframeAnim = new KeyframeBlendedAnim(pAnimation);
    // The cast drops the fraction: a clip of 2.5 s gives 75 frames, one of 0.99 s gives 29 (from
    // 29.7).
    m_TotalFrames = static_cast<int>(kFramesPerSecond * m_pKeyframeAnim->GetDuration());
    CalculateDistances();
}

void CameraPath::CalculateDistances()
{
    // Clearing the old table first means that a path with fewer than two frames ends with a null
    // table and a total of 0, not with values from an earlier source.
    delete[] m_pDistances;
    m_pDistances = nullptr;
    m_TotalDistance = 0.0f;
    if (m_TotalFrames <= 1)
        return;
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pDistances = new float[m_TotalFrames];
    m_pDistances[0] = 0.0f;
    Vector previous(0.0f, 0.0f, 0.0f), look, up;
    float fov = 0.0f;
    GetKeyFrameData(0, &previous, &look, &up, &fov);
    for (int i = 1; i < m_TotalFrames; ++i)
    {
        // Starting from the previous position makes a frame that writes no position add a distance
        // of 0.
        Vector position = previous;
        GetKeyFrameData(i, &position, &look, &up, &fov);
        // Entries are running sums, so they never decrease: frames at 0, 3 and 7 along one axis
        // give 0, 3 and 7, and the last entry is the total.
        m_pDistances[i] = m_pDistances[i - 1] + Math::Magnitude(position - previous);
        previous = position;
    }
    m_TotalDistance = m_pDistances[m_TotalFrames - 1];
}

void CameraPath::GetKeyFrameData(int frame, Vector* pPosition, Vector* pLook, Vector* pUp, float* pFov)
{
    if (m_pKeyframeAnim)
    {
        // By time: frame N of an N-frame clip lies at its end, still inside it.
        m_pKeyframeAnim->CalculateKeyframes(static_cast<float>(frame) / kFramesPerSecond);
        m_pKeyframeAnim->GetValueFloat("FOV", pFov);
        Matrix transform;
        if (m_pKeyframeAnim->GetValueMatrix("Transform", &transform))
        {
            Matrix camera;
            Math::Multiply(&camera, transform, m_PathOffset);
            *pPosition = camera.GetTranslation();
            *pLook = camera.GetLook();
            *pUp = camera.GetUp();
        }
        // Returns even when the clip has no "Transform" value, so an animation path never falls
        // through to the spline.
        return;
    }
    const Spline* pSpline = m_pSplineComponent ? m_pSplineComponent->GetSpline() : nullptr;
    if (!pSpline || pSpline->GetNumVertices() == 0)
        return;
    // The end of the path (t = 1) lands one past the last vertex: hold the last one.
    int last = pSpline->GetNumVertices() - 1;
    pSpline->GetVertex(frame < 0 ? 0 : (frame > last ? last : frame), pPosition);
}

void CameraPath::GetInterpolatedCameraData(int frame, float fraction, Vector* pPosition, Vector* pLook, Vector* pUp,
                                           float* pFov)
{
    const int n = m_TotalFrames;
    if (n <= 0)
        return;
    const int current = frame < 0 ? 0 : (frame > n - 1 ? n - 1 : frame);
    const int next = current == n - 1 ? current : current + 1;
    // The frame before, the two around the fraction and the one after, with repeats at the ends.
    // With 5 frames, frame 0 reads 0, 0, 1, 2 and frame 3 reads 2, 3, 4, 4.
    const int frames[4] = {current == 0 ? current : current - 1, current, next, current < n - 2 ? next + 1 : next};
    Vector positions[4], looks[4], ups[4];
    float fovs[4];
    for (int i = 0; i < 4; ++i)
    {
        // GetKeyFrameData may leave outputs unwritten, as a spline path does for look, up and
        // field of view. Seeding all four samples with the caller's value makes them equal, and
        // the blend then returns that value.
        positions[i] = *pPosition;
        looks[i] = *pLook;
        ups[i] = *pUp;
        fovs[i] = *pFov;
        GetKeyFrameData(frames[i], &positions[i], &looks[i], &ups[i], &fovs[i]);
    }
    *pPosition = SplineInterpolatePoint(fraction, positions[0], positions[1], positions[2], positions[3]);
    *pLook = SplineInterpolatePoint(fraction, looks[0], looks[1], looks[2], looks[3]);
    *pUp = SplineInterpolatePoint(fraction, ups[0], ups[1], ups[2], ups[3]);
    *pFov = SplineInterpolateFloat(fraction, fovs[0], fovs[1], fovs[2], fovs[3]);
}

Vector CameraPath::SplineInterpolatePoint(float s, const Vector& p0, const Vector& p1, const Vector& p2,
                                          const Vector& p3)
{
    return Spline::SplineInterpolatePoint(s, p0, p1, p2, p3);
}

float CameraPath::SplineInterpolateFloat(float s, float p0, float p1, float p2, float p3)
{
    // The scalar travels in the x component so that it follows the same curve as the vectors.
    Vector result = Spline::SplineInterpolatePoint(s, Vector(p0, 0.0f, 0.0f), Vector(p1, 0.0f, 0.0f),
                                                   Vector(p2, 0.0f, 0.0f), Vector(p3, 0.0f, 0.0f));
    return result.GetX();
}
