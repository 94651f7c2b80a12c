/*
 * Moves the game camera from a snapshot to the place a subclass chose, one tick at a time.
 * BeginBlend records the camera's placement and lens; a tick then applies the modifiers, reads the
 * result back as the target, asks DoBlend for an amount and writes the mix into the same camera.
 * The amount is kept between ticks because a linear blend adds to it. Subclasses must place the
 * camera before calling the base Tick, and without a camera a tick does nothing.
 */
#include "Tools/Engine/Camera/CameraBehavior.h"

#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Camera/CameraModifier.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/DebugOverlay.h"
#include "Tools/Engine/Foundation/Filter.h"
#include "Tools/Engine/Foundation/String.h"

#include <cfloat>
#include <cstdio>

VQ_DEFINE_RESOURCE_TYPE(CameraBehavior, "CameraBehavior", "Resource", nullptr)

namespace
{
const char kCameraInfoPage[] = "CameraInfo";
const unsigned int kWhite = 0xFFFFFFFFu;
// Shared by all behaviours, so the debug page is added once however many are constructed.
bool s_CameraInfoPageAdded = false;
} // namespace

CameraBehavior::CameraBehavior()
    : m_pSwitchFilter(nullptr), m_LastCalculatedCamera(Math::IdentityMatrix), m_LastCameraMatrix(Math::IdentityMatrix),
      m_LastCameraFOV(Math::DegreesToRadians(90.0f)), m_LastCameraWidth(4.0f), m_LastCameraHeight(3.0f),
      m_LastBlendAmount(0.0f), m_CurrentBlendType(BlendType_None), m_CurrentBlendRate(0.0f), m_CameraModifierList(4, 4),
      m_pCurrentTuning(nullptr), m_Name{}, m_IgnoreInputs(0), m_pCamera(nullptr)
{
    if (!s_CameraInfoPageAdded)
    {
        DebugOverlay::Instance()->AddPage(kCameraInfoPage);
        s_CameraInfoPageAdded = true;
    }
}

CameraBehavior::~CameraBehavior()
{
    delete m_pSwitchFilter;
    m_pSwitchFilter = nullptr;
    m_CameraModifierList.Clear();
}

// Can run again on the same object, as the old filter is freed first. A null camera still leaves
// the filter and name set, but the false result makes CameraBehaviorEntity::AddInitBehavior
// discard the behaviour.
bool CameraBehavior::Init(Camera* pCamera, const char* pName)
{
    m_pCamera = pCamera;
    delete m_pSwitchFilter;
    m_pSwitchFilter = new Filter(1.0f, 0.3f, FLT_MAX);
    String::Copy(m_Name, pName ? pName : "", sizeof(m_Name));
    Resource::Init(m_Name, false);
    return pCamera != nullptr;
}

bool CameraBehavior::SwitchOn(int, CameraBlendType blendType, float blendRate)
{
    BeginBlend(blendType, blendRate);
    return true;
}

void CameraBehavior::BeginBlend(CameraBlendType blendType, float blendRate)
{
    if (m_pCamera)
    {
        m_pCamera->GetWorldMatrix(&m_LastCameraMatrix);
        // Captures just the lens value of the current projection, because GetFOV asserts on an
        // orthographic camera.
        if (m_pCamera->IsOrthographic())
            m_pCamera->GetDimensions(&m_LastCameraWidth, &m_LastCameraHeight);
        else
            m_pCamera->GetFOV(&m_LastCameraFOV);
    }
    m_CurrentBlendType = blendType;
    m_CurrentBlendRate = blendRate;
    m_LastBlendAmount = 0.0f;
    if (m_pSwitchFilter)
        m_pSwitchFilter->Reset(0.0f, blendRate > 0.0f ? blendRate : 0.1f, FLT_MAX);
}

void CameraBehavior::EndBlend()
{
    if (m_pSwitchFilter)
        m_pSwitchFilter->Reset(1.0f, FLT_MAX, FLT_MAX);
}

float CameraBehavior::DoBlend(float deltaSeconds)
{
    switch (m_CurrentBlendType)
    {
    case BlendType_Filtered:
        return m_pSwitchFilter ? m_pSwitchFilter->Update(1.0f, deltaSeconds) : 1.0f;
    case BlendType_Linear:
        // Reads the amount Tick stored last time and leaves storing the new one to Tick. At a rate
        // of 0.5 and ticks of 0.25 s it grows by 0.125, reaching 1 on the eighth tick.
        return m_LastBlendAmount + m_CurrentBlendRate * deltaSeconds;
    default:
        return 1.0f;
    }
}

// m_LastCameraMatrix is the start Tick blends from, so without this a blend in progress would pull
// the camera back towards the old place.
void CameraBehavior::WarpCamera(const Matrix& fromInverse, const Matrix& to)
{
    Matrix moved;
    Math::Multiply(&moved, m_LastCalculatedCamera, fromInverse);
    Math::Multiply(&m_LastCalculatedCamera, moved, to);
    Math::Multiply(&moved, m_LastCameraMatrix, fromInverse);
    Math::Multiply(&m_LastCameraMatrix, moved, to);
}

float CameraBehavior::LinearlyInterpolate(float t, float from, float to)
{
    if (t <= 0.0f)
        return from;
    if (t >= 1.0f)
        return to;
    // From 4 to 8 at t = 0.25 this gives 4 + 0.25 * 4 = 5.
    return from + t * (to - from);
}

void CameraBehavior::Tick(float deltaSeconds)
{
    if (!m_pCamera)
        return;
    // Shakes move the camera the subclass placed; a paused game holds them, not the blend.
    if (!ResourceSystem::Instance()->IsPaused())
        for (int i = 0; i < m_CameraModifierList.GetSize(); ++i)
            m_CameraModifierList[i]->Update(deltaSeconds, m_pCamera);

    // A copy, since the setters below change the matrix that GetWorldMatrix refers to. Shakes are
    // already in it, so they are part of the target being blended to.
    Matrix target = m_pCamera->GetWorldMatrix();
    float targetWidth = 0.0f, targetHeight = 0.0f, targetFov = 0.0f;
    bool orthographic = m_pCamera->IsOrthographic();
    if (orthographic)
        m_pCamera->GetDimensions(&targetWidth, &targetHeight);
    else
        m_pCamera->GetFOV(&targetFov);

    float amount = DoBlend(deltaSeconds);
    if (amount < 1.0f)
    {
        // An exponential approach has no definite end, so a near miss counts as arrival: this tick
        // lands on the target and EndBlend settles the filter at 1.
        if (amount > 0.99999f)
        {
            amount = 1.0f;
            EndBlend();
        }
        Quaternion from, to, blended;
        from.Set(m_LastCameraMatrix);
        to.Set(target);
        // Rotation is blended through quaternions so that it stays a pure rotation; mixing matrix
        // entries would skew or shrink the axes.
        Math::Slerp(&blended, from, to, amount);
        Vector look, up;
        blended.Get(&look, &up);
        m_pCamera->SetOrientation(look, up);

        Vector position;
        Math::Lerp(&position, m_LastCameraMatrix.GetTranslation(), target.GetTranslation(), amount);
        m_pCamera->SetPosition(position);

        if (orthographic)
            m_pCamera->SetOrthographicDimensions(LinearlyInterpolate(amount, m_LastCameraWidth, targetWidth),
                                                 LinearlyInterpolate(amount, m_LastCameraHeight, targetHeight));
        else
            m_pCamera->SetFOV(LinearlyInterpolate(amount, m_LastCameraFOV, targetFov));
    }
    m_LastBlendAmount = amount;
    m_pCamera->GetWorldMatrix(&m_LastCalculatedCamera);
    ShowCameraInfo(targetWidth, targetHeight, targetFov);
}

// Position, look and up are printed after blending, whereas the lens values are the targets the
// blend is heading for.
void CameraBehavior::ShowCameraInfo(float targetWidth, float targetHeight, float targetFov)
{
    DebugOverlay* pOverlay = DebugOverlay::Instance();
    // Formatting only for the page on show; this also keeps quiet when the page list was rebuilt.
    if (pOverlay->GetNumPages() == 0 || !pOverlay->IsPageDisplayed(kCameraInfoPage))
        return;
    pOverlay->SetPage(kCameraInfoPage);
    Vector position, look, up;
    m_pCamera->GetPosition(&position);
    m_pCamera->GetDirection(&look);
    m_pCamera->GetUp(&up);
    char line[256];
    std::snprintf(line, sizeof(line), " POS: %4.2f,%4.2f,%4.2f", position.GetX(), position.GetY(), position.GetZ());
    pOverlay->PrintLine(line, kWhite);
    std::snprintf(line, sizeof(line), "LOOK: %1.3f,%1.3f,%1.3f", look.GetX(), look.GetY(), look.GetZ());
    pOverlay->PrintLine(line, kWhite);
    std::snprintf(line, sizeof(line), "  UP: %1.3f,%1.3f,%1.3f", up.GetX(), up.GetY(), up.GetZ());
    pOverlay->PrintLine(line, kWhite);
    if (m_pCamera->IsOrthographic())
        std::snprintf(line, sizeof(line), "DIMS: %.3f,%.3f", targetWidth, targetHeight);
    else
        std::snprintf(line, sizeof(line), " FOV: %f", targetFov * 57.29578f);
    pOverlay->PrintLine(line, kWhite);
}

// Compared by pointer: a modifier listed twice would be updated twice in one tick.
void CameraBehavior::AddModifier(CameraModifier* pModifier)
{
    for (int i = 0; i < m_CameraModifierList.GetSize(); ++i)
        if (m_CameraModifierList[i] == pModifier)
            return;
    m_CameraModifierList.Add(pModifier);
}

bool CameraBehavior::IsOrthographic() const
{
    return m_pCamera && m_pCamera->IsOrthographic();
}

void CameraBehavior::SetHeight(float height)
{
    if (!m_pCamera)
        return;
    // For a height of 9 on a camera with aspect ratio 16/9 the width becomes 16.
    float aspect;
    m_pCamera->GetAspectRatio(&aspect);
    m_pCamera->SetOrthographicDimensions(height * aspect, height);
}
