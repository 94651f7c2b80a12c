#pragma once
// The one entity that owns the game's camera behaviours and camera modifiers by name (names compare
// without regard to case), keeps one behaviour current and ticks it, switches between behaviours
// with a blend, starts screen shakes, keeps four collision walls at the edges of the orthographic
// view, and hands the camera to the editor's preview camera while the tools drive it. The game
// creates it once at start-up with the camera of "MainViewport". Main thread only.
#include "Tools/Engine/Camera/CameraBehavior.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Foundation/ContainerHashTable.h"

class ArgList;
class Camera;
class CameraModifier;
class PhysicsComponent;

class CameraBehaviorEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()

public:
    CameraBehaviorEntity();
    ~CameraBehaviorEntity() override;

    /// The one instance between Init and Uninit, else null.
    static CameraBehaviorEntity* GetInstance() { return m_pInstance; }

    /// Initialises the entity as "CameraBehavior" (in the name lookup) driving `pCamera` (not owned),
    /// adds "Fly" (current) and "Editor", the modifiers "PerlinShake" and "ScreenShake" and the four
    /// border walls (disabled), and listens for "CameraBehaviorDone" and "RenderSystemChanged". A
    /// second instance asserts.
    virtual void Init(Camera* pCamera);
    using Entity::Init;
    /// Removes the listeners, then removes, uninitialises and deletes every behaviour and deletes
    /// every modifier.
    void Uninit() override;
    /// The entity's binding, then ticking, pause-ticking and enabled.
    void Bind() override;
    /// The editor hand-over (the switch takes effect from the next tick), the behaviour current at
    /// the start of the tick, the border walls, then the components.
    void Tick(float deltaSeconds) override;
    /// Only the current behaviour: no hand-over, walls or components while paused.
    void PauseTick(float deltaSeconds) override;

    /// Makes the named behaviour current; it blends from the camera as it is now. False (and no
    /// "CameraBehaviorChanged") for an unknown name (asserts) or the current behaviour's own name.
    virtual bool SetCurrentBehavior(const char* pName, int resetToDefault = 1,
                                    CameraBlendType blendType = BlendType_None, float blendRate = 0.3f);
    /// One level of history: restoring twice returns to the behaviour current before the restore.
    virtual bool RestorePreviousBehavior(int resetToDefault = 1, CameraBlendType blendType = BlendType_None,
                                         float blendRate = 0.3f);
    /// The name as it was given to the switch.
    virtual const char* GetCurrentBehaviorName() { return m_CurrentBehaviorName; }
    const char* GetPreviousBehaviorName() const { return m_PreviousBehaviorName; }
    /// The behaviours keep the camera they have.
    virtual void SetCamera(Camera* pCamera) { m_pCamera = pCamera; }
    virtual Camera* GetCamera() { return m_pCamera; }
    /// Not counted for the caller; an unknown name asserts and gives null.
    virtual ResourceHandle* GetBehavior(const char* pName);
    /// Makes the behaviour of the current name current again (nothing when it already is), then
    /// stops every modifier.
    virtual void Reset();
    /// Called every tick; there is nothing to read.
    virtual void GetInputs() {}
    virtual void GetViewMatrix(Matrix* pMatrix);
    /// The entity's world matrix is the camera's.
    const Matrix* GetWorldMatrix() override;
    virtual void GetWorldMatrix(Matrix* pMatrix);
    void GetPosition(Vector* pPosition) override;
    virtual void SetWorldMatrix(Matrix* pMatrix);
    /// Moves the camera, and the current behaviour's blend, into a moved world: the old placement
    /// undone by `fromInverse`, the new one applied by `to`.
    virtual void WarpCamera(const Matrix& fromInverse, const Matrix& to);
    virtual void SetFOV(float fov);
    virtual void SetOrthographicDimensions(float width, float height);
    virtual float GetOrthographicHeight();
    virtual bool IsOrthographic();
    /// Null name: the current behaviour. An unknown name asserts and gives null.
    virtual ResourceHandle* GetFocalEntity(const char* pName = nullptr);
    virtual const char* GetFocalBone(const char* pName = nullptr);
    /// With a name, that behaviour's; without, every behaviour's.
    virtual void SetFocalEntity(ResourceHandle* pEntity, const char* pName = nullptr, const char* pFocalBone = nullptr);

    /// `Reset` on every behaviour.
    void ResetBehaviors();
    void IgnoreInputs(int ignore);
    void SetOrthographic(bool orthographic);
    /// Starts the "ScreenShake" modifier with the camera's far clip distance (see `ScreenCameraShake`).
    void DoScreenShake(const Vector& scale, const Vector& speed, float time);
    /// Takes ownership of the behaviour: initialises it on the entity's camera under `pName`, adds it
    /// to the resource system (not ticked by it), gives it every modifier and makes it current when
    /// asked. A name in use (asserts) or a failed Init (no camera) refuses it: it is deleted and false
    /// returned.
    bool AddInitBehavior(CameraBehavior* pBehavior, const char* pName, bool setAsCurrent);
    /// Takes ownership and gives it to every behaviour; a name in use asserts, and the new modifier is
    /// deleted and false returned.
    bool AddModifier(CameraModifier* pModifier);
    /// Enables the walls whose flag is true; the others are untouched.
    void EnableBorderCollision(bool top = false, bool bottom = false, bool left = false, bool right = false);
    void DisableBorderCollision(bool top = false, bool bottom = false, bool left = false, bool right = false);

    /// Test access to the walls.
    PhysicsComponent* GetTopPlane() const { return m_pTopPlane; }
    PhysicsComponent* GetBottomPlane() const { return m_pBottomPlane; }
    PhysicsComponent* GetLeftPlane() const { return m_pLeftPlane; }
    PhysicsComponent* GetRightPlane() const { return m_pRightPlane; }
    /// Null for an unknown name; no assert.
    CameraModifier* FindModifier(const char* pName) const;

    /// The camera of the active render system's "MainViewport", or null.
    static Camera* GetMainViewportCamera();

private:
    typedef ContainerHashTable<const char*, ResourceHandle*, NoCaseHash<const char*>> BehaviorTable;
    typedef ContainerHashTable<const char*, CameraModifier*, NoCaseHash<const char*>> ModifierTable;

    /// The behaviour of a handle from the table (never null there).
    static CameraBehavior* ToBehavior(ResourceHandle* pHandle);
    CameraBehavior* GetCurrent() const;
    void AddModifiersToBehavior(CameraBehavior* pBehavior);
    void InitBorderCollision();
    void UpdateBorderCollision();
    void OnCameraBehaviorDone(const ArgList& list);
    void OnRenderSystemChanged(const ArgList& list);
    void SetBorderCollision(bool enable, bool top, bool bottom, bool left, bool right);
    /// Adds or removes both listeners (the type channels that are not registered are skipped).
    void Listen(bool listen);

    ResourceHandle* m_pCurrentBehavior;
    Camera* m_pCamera;
    BehaviorTable m_CameraBehaviors;
    ModifierTable m_CameraModifiers;
    char m_CurrentBehaviorName[32];
    char m_PreviousBehaviorName[32];
    PhysicsComponent* m_pTopPlane;
    PhysicsComponent* m_pBottomPlane;
    PhysicsComponent* m_pLeftPlane;
    PhysicsComponent* m_pRightPlane;
    bool m_Listening;

    static CameraBehaviorEntity* m_pInstance;
};

/// Camera tuning placed in a level. Its type is not registered, so level data never creates one.
class CameraTuningEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()

public:
    static DefaultSerializer<CameraTuningEntity> s_Serializer;

    CameraTuningEntity() : m_DefaultTunings(false) {}
    /// The entity part, then "DefaultTunings".
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    bool GetDefaultTunings() const { return m_DefaultTunings; }

private:
    bool m_DefaultTunings;
};
