#pragma once
// One named way of driving the game camera. The camera behaviour entity keeps one behaviour current
// and ticks only that one; the base blends the camera from where it was when the behaviour took
// over to where the behaviour puts it, and applies the camera modifiers first.
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/VQMath.h"

class Camera;
class CameraModifier;
class Filter;
class ResourceHandle;

enum CameraBlendType
{
    /// Switch at once.
    BlendType_None = 0,
    /// Exponential approach through the switch filter; the rate is its time constant in seconds.
    BlendType_Filtered = 1,
    /// Constant rate: the rate is the fraction per second.
    BlendType_Linear = 2,
    NumBlendTypes = 3,
};

class CameraBehavior : public Resource
{
    VQ_DECLARE_RESOURCE_TYPE()

public:
    CameraBehavior();
    /// Frees the switch filter; the modifiers belong to the behaviour entity.
    ~CameraBehavior() override;

    /// Stores the camera (not owned) and initialises the resource under the name; false without a
    /// camera.
    virtual bool Init(Camera* pCamera, const char* pName);
    virtual void Reset() {}
    /// Begins a blend from the camera as it is now. The base ignores `resetToDefault`.
    virtual bool SwitchOn(int resetToDefault, CameraBlendType blendType, float blendRate);
    virtual void SwitchOff() {}
    /// A rate of 0 or less filters with 0.1 s.
    virtual void BeginBlend(CameraBlendType blendType, float blendRate);
    virtual void EndBlend();
    /// The blend amount for this tick (1 for `BlendType_None`; a linear blend is not clamped).
    virtual float DoBlend(float deltaSeconds);
    virtual ResourceHandle* GetFocalEntity() { return nullptr; }
    virtual const char* GetFocalBone() { return nullptr; }
    virtual void SetFocalEntity(ResourceHandle* pEntity, const char* pBone) {}
    virtual ResourceHandle* GetDefaultTuningObject() { return nullptr; }
    /// Carries the blend's start and last placement into a moved world: undoes the old placement
    /// (`fromInverse`), then applies the new one (`to`).
    virtual void WarpCamera(const Matrix& fromInverse, const Matrix& to);

    /// Modifiers (unless the game is paused), then the blend, then the "CameraInfo" page. Subclasses
    /// place the camera first, then call this.
    void Tick(float deltaSeconds) override;
    /// Behaviours keep running while the game is paused.
    void PauseTick(float deltaSeconds) override { Tick(deltaSeconds); }

    /// Appends unless already in the list.
    void AddModifier(CameraModifier* pModifier);
    void IgnoreInputs(int ignore) { m_IgnoreInputs = ignore; }
    bool IsOrthographic() const;
    /// Orthographic dimensions of this height at the camera's current aspect ratio.
    void SetHeight(float height);

    Camera* GetCamera() const { return m_pCamera; }
    /// Not owned; the behaviour entity replaces every behaviour's camera when the render system
    /// changes.
    void SetCamera(Camera* pCamera) { m_pCamera = pCamera; }
    const char* GetBehaviorName() const { return m_Name; }
    CameraBlendType GetCurrentBlendType() const { return m_CurrentBlendType; }
    float GetLastBlendAmount() const { return m_LastBlendAmount; }
    const Matrix& GetLastCalculatedCamera() const { return m_LastCalculatedCamera; }
    const Matrix& GetLastCameraMatrix() const { return m_LastCameraMatrix; }
    const Filter* GetSwitchFilter() const { return m_pSwitchFilter; }
    const ContainerList<CameraModifier*>& GetModifiers() const { return m_CameraModifierList; }

    /// From 0 to 1 over t, from `from` to `to`; the ends outside.
    static float LinearlyInterpolate(float t, float from, float to);

protected:
    Filter* m_pSwitchFilter;
    Matrix m_LastCalculatedCamera;
    Matrix m_LastCameraMatrix;
    float m_LastCameraFOV;
    float m_LastCameraWidth;
    float m_LastCameraHeight;
    float m_LastBlendAmount;
    CameraBlendType m_CurrentBlendType;
    float m_CurrentBlendRate;
    ContainerList<CameraModifier*> m_CameraModifierList;
    ResourceHandle* m_pCurrentTuning;
    char m_Name[32];
    int m_IgnoreInputs;
    Camera* m_pCamera;

private:
    void ShowCameraInfo(float targetWidth, float targetHeight, float targetFov);
};
