/*
 * Keeps a table of named camera behaviours and a table of shared modifiers, and lets one behaviour
 * at a time drive the main camera. A switch by name turns the old behaviour off, records both
 * names, starts the new one's blend and then announces the change on the type's channel. A tick
 * hands over to or from the editor camera, runs the behaviour, then drags four collision walls
 * along with the view. Init must come before use and Uninit undoes it; between them the camera
 * pointer may be replaced, or become null, when the render system changes.
 */
#include "Tools/Engine/Camera/CameraBehaviorEntity.h"

#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Camera/CameraModifier.h"
#include "Tools/Engine/Camera/FlyCamera.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/EngineServices.h"
#include "Tools/Engine/Core/IViewport.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/BoundingVolume.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Physics/PhysicsBase.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "Tools/Engine/Render/EditorCamera.h"
#include "Tools/Engine/Render/RenderSystem.h"

VQ_DEFINE_RESOURCE_TYPE(CameraBehaviorEntity, "CameraBehaviorEntity", "Entity", nullptr)

CameraBehaviorEntity* CameraBehaviorEntity::m_pInstance = nullptr;

namespace
{
const char kMainViewport[] = "MainViewport";
// `CollisionLayer_ScreenBorders`: the walls touch only characters and gestures.
const CollisionLayer kCollisionLayerScreenBorders = CollisionLayer_ScreenBorders;

// The order of the arguments is a contract with OnCameraBehaviorDone, which reads them by index:
// handle 0, reset flag 1, blend type 2, blend rate 3.
ArgSig CameraBehaviorDoneSig()
{
    ArgSig sig("CameraBehaviorDone");
    sig.AddResourceHandle();
    sig.AddBool();
    sig.AddInt();
    sig.AddFloat();
    return sig;
}

ArgSig RenderSystemChangedSig()
{
    return ArgSig("RenderSystemChanged");
}

/// The channel of a registered type, or null while the type is not registered.
Channel* TypeChannel(const char* pTypeName)
{
    ResourceSystem* pResources = ResourceSystem::Instance();
    // Tested first because the result of GetResourceType is dereferenced below.
    if (!pResources->DoesTypeExist(pTypeName))
        return nullptr;
    return pResources->GetResourceTypeChannel(*pResources->GetResourceType(pTypeName));
}

/// Moves a wall's body; the one place that reaches the physics component's body. A wall has no
/// body before the entity is bound.
void SnapWall(PhysicsComponent* pWall, const Vector& position)
{
    if (pWall && pWall->GetPhysicsBase())
        pWall->GetPhysicsBase()->SnapRootToMatrix(Matrix(position));
}
} // namespace

CameraBehaviorEntity::CameraBehaviorEntity()
    : m_pCurrentBehavior(nullptr), m_pCamera(nullptr), m_CurrentBehaviorName{}, m_PreviousBehaviorName{},
      m_pTopPlane(nullptr), m_pBottomPlane(nullptr), m_pLeftPlane(nullptr), m_pRightPlane(nullptr), m_Listening(false)
{
}

CameraBehaviorEntity::~CameraBehaviorEntity() = default;

// Null when the render system, the viewport or its camera is absent, so whoever stores the result
// has to cope with null.
Camera* CameraBehaviorEntity::GetMainViewportCamera()
{
    RenderSystem* pRender = RenderSystem::Instance();
    IViewport* pViewport = pRender ? pRender->GetViewport(kMainViewport) : nullptr;
    return pViewport ? pViewport->GetCamera() : nullptr;
}

// The cast is unchecked: pass handles of behaviours only, such as those in m_CameraBehaviors.
CameraBehavior* CameraBehaviorEntity::ToBehavior(ResourceHandle* pHandle)
{
    return pHandle ? static_cast<CameraBehavior*>(pHandle->m_pResource) : nullptr;
}

// Null before the first successful switch and again after Uninit.
CameraBehavior* CameraBehaviorEntity::GetCurrent() const
{
    return ToBehavior(m_pCurrentBehavior);
}

void CameraBehaviorEntity::Init(Camera* pCamera)
{
    Entity::Init("CameraBehavior", true);
    // One entity at a time may hold the instance pointer; Uninit gives it up so that another can
    // be initialised.
    VQASSERT(m_pInstance == NULL, "Attempting to initialize multiple CameraBehaviorEntities!\n");
    m_pInstance = this;
    m_pCamera = pCamera;
    m_CameraBehaviors.Init(5, 5, 1.0f);
    m_CameraModifiers.Init(2, 2, 1.0f);
    // Both names start as "Fly", so a restore before any other switch finds "Fly" already current
    // and changes nothing.
    String::Copy(m_CurrentBehaviorName, "Fly", sizeof(m_CurrentBehaviorName));
    String::Copy(m_PreviousBehaviorName, "Fly", sizeof(m_PreviousBehaviorName));
    // Has to be null before "Fly" is added, or SetCurrentBehavior could take the new behaviour for
    // the current one and skip SwitchOn.
    m_pCurrentBehavior = nullptr;

    VQSetMemoryInfo(__FILE__, __LINE__);
    AddInitBehavior(new FlyCamera, "Fly", true);
    VQSetMemoryInfo(__FILE__, __LINE__);
    AddInitBehavior(new EditorCamera, "Editor", false);
    VQSetMemoryInfo(__FILE__, __LINE__);
    // Modifiers may come after behaviours: AddModifier hands a new one to the behaviours already
    // present, and AddInitBehavior hands the existing ones to a new behaviour.
    AddModifier(new PerlinCameraShake("PerlinShake"));
    VQSetMemoryInfo(__FILE__, __LINE__);
    AddModifier(new ScreenCameraShake("ScreenShake"));
    InitBorderCollision();
    Listen(true);
}

// The flag makes repeated calls harmless: a second Listen(true) would otherwise register the
// handlers twice.
void CameraBehaviorEntity::Listen(bool listen)
{
    if (listen == m_Listening)
        return;
    // Built the same way for adding and removing, so that removal names the same signature, object
    // and method as the registration did.
    EventMap<CameraBehaviorEntity> done(CameraBehaviorDoneSig(), this, &CameraBehaviorEntity::OnCameraBehaviorDone);
    EventMap<CameraBehaviorEntity> changed(RenderSystemChangedSig(), this,
                                           &CameraBehaviorEntity::OnRenderSystemChanged);
    Channel* pOwnType = TypeChannel("CameraBehaviorEntity");
    Channel* pRenderType = TypeChannel("RenderSystem");
    if (listen)
    {
        if (pOwnType)
            pOwnType->AddEventListener(done);
        if (pRenderType)
            pRenderType->AddEventListener(changed);
    }
    else
    {
        if (pOwnType)
            pOwnType->RemoveEventListener(done);
        if (pRenderType)
            pRenderType->RemoveEventListener(changed);
    }
    m_Listening = listen;
}

void CameraBehaviorEntity::Uninit()
{
    // First, so that no event reaches the handlers while the tables are being emptied.
    Listen(false);
    ResourceSystem* pResources = ResourceSystem::Instance();
    ResourceHandle* pHandle = nullptr;
    m_CameraBehaviors.EnumReset();
    while (m_CameraBehaviors.EnumNext(nullptr, &pHandle))
    {
        // Fetched before the release, after which the handle may no longer be used. The release
        // gives back the handle AddInitBehavior obtained.
        CameraBehavior* pBehavior = ToBehavior(pHandle);
        pHandle->Release();
        if (pBehavior)
        {
            // The reverse of AddInitBehavior: out of the resource system first, then Uninit, then
            // delete, so the system is not left holding a freed object.
            pResources->RemoveResource(pBehavior);
            pBehavior->Uninit();
            delete pBehavior;
        }
    }
    // The keys were the names inside the behaviours just deleted, so nothing may look anything up
    // here before the table is cleared.
    m_CameraBehaviors.Clear();
    m_pCurrentBehavior = nullptr;
    CameraModifier* pModifier = nullptr;
    m_CameraModifiers.EnumReset();
    // Modifiers go after the behaviours, whose lists still pointed at them.
    while (m_CameraModifiers.EnumNext(nullptr, &pModifier))
        delete pModifier;
    m_CameraModifiers.Clear();
    if (m_pInstance == this)
        m_pInstance = nullptr;
    // Only the pointers are dropped; the walls themselves were handed over through AddComponent.
    m_pTopPlane = m_pBottomPlane = m_pLeftPlane = m_pRightPlane = nullptr;
    Entity::Uninit();
}

void CameraBehaviorEntity::Bind()
{
    Entity::Bind();
    SetCanTick(true);
    // Needed for PauseTick, which keeps the current behaviour running while the game is paused.
    SetCanPauseTick(true);
    Enable(true);
}

// Takes ownership of the behaviour whatever the result: on a duplicate name or a failed Init it is
// deleted, so the caller must not touch it after false. The base Init fails without a camera.
bool CameraBehaviorEntity::AddInitBehavior(CameraBehavior* pBehavior, const char* pName, bool setAsCurrent)
{
    if (m_CameraBehaviors.Exists(pName))
    {
        VQASSERT(!m_CameraBehaviors.Exists(pName),
                 "CameraBehaviorEntity::AddBehavior - there is already a behavior of type: %s!", pName);
        // Callers hand over a new behaviour; a refused one would otherwise be lost.
        delete pBehavior;
        return false;
    }
    if (!pBehavior->Init(m_pCamera, pName))
    {
        pBehavior->Uninit();
        delete pBehavior;
        return false;
    }
    ResourceSystem* pResources = ResourceSystem::Instance();
    // Must precede GetHandle, which looks the behaviour up by its resource ID.
    pResources->AddResource(pBehavior);
    // The table never copies keys: the behaviour's own copy of its name is the key.
    m_CameraBehaviors.Add(pBehavior->GetBehaviorName(), pResources->GetHandle(pBehavior->GetResourceID()));
    // Done before the behaviour can become current, so that its first tick already has the shakes.
    AddModifiersToBehavior(pBehavior);
    if (setAsCurrent)
        SetCurrentBehavior(pName, 1, BlendType_None, 0.3f);
    return true;
}

void CameraBehaviorEntity::AddModifiersToBehavior(CameraBehavior* pBehavior)
{
    CameraModifier* pModifier = nullptr;
    m_CameraModifiers.EnumReset();
    while (m_CameraModifiers.EnumNext(nullptr, &pModifier))
        pBehavior->AddModifier(pModifier);
}

// Takes ownership: a modifier whose name is in use is deleted and false returned. The table keeps
// the pointer from GetName as its key, so that name must stay put and unchanged for as long as the
// modifier is registered.
bool CameraBehaviorEntity::AddModifier(CameraModifier* pNewModifier)
{
    if (m_CameraModifiers.Exists(pNewModifier->GetName()))
    {
        VQASSERT(!m_CameraModifiers.Exists(pNewModifier->GetName()),
                 "CameraBehaviorEntity::AddModifier - there is already a modifier of type: %s!",
                 pNewModifier->GetName());
        delete pNewModifier;
        return false;
    }
    ResourceHandle* pHandle = nullptr;
    m_CameraBehaviors.EnumReset();
    while (m_CameraBehaviors.EnumNext(nullptr, &pHandle))
        ToBehavior(pHandle)->AddModifier(pNewModifier);
    m_CameraModifiers.Add(pNewModifier->GetName(), pNewModifier);
    return true;
}

CameraModifier* CameraBehaviorEntity::FindModifier(const char* pName) const
{
    CameraModifier* pModifier = nullptr;
    return m_CameraModifiers.Get(pName, &pModifier) ? pModifier : nullptr;
}

// False for an unknown name or the behaviour already current, otherwise what SwitchOn returned.
// The old behaviour is switched off before the new one is switched on, so the base BeginBlend
// snapshots the camera as the old one left it.
bool CameraBehaviorEntity::SetCurrentBehavior(const char* cameraName, int resetToDefault, CameraBlendType blendType,
                                              float blendRate)
{
    ResourceHandle* pHandle = nullptr;
    if (!m_CameraBehaviors.Get(cameraName, &pHandle))
    {
        VQASSERT(m_CameraBehaviors.Exists(cameraName), "Attempt to set unsupported Camera Behavior type: %s",
                 cameraName);
        return false;
    }
    // Selecting the current behaviour again neither restarts its blend nor sends an event.
    if (pHandle == m_pCurrentBehavior)
        return false;

    bool result;
    {
        AllocationScope scope(GetHeapID(), "CameraBehaviorEntity");
        if (CameraBehavior* pCurrent = GetCurrent())
            pCurrent->SwitchOff();
        // The name may be one of the two fields (a restore passes a copy, but callers may not).
        char name[32];
        String::Copy(name, cameraName, sizeof(name));
        // With previous "Fly", current "Editor" and cameraName pointing at the previous field,
        // this line turns that field into "Editor"; without the local copy the next line would
        // then store "Editor" instead of "Fly".
        String::Copy(m_PreviousBehaviorName, m_CurrentBehaviorName, sizeof(m_PreviousBehaviorName));
        String::Copy(m_CurrentBehaviorName, name, sizeof(m_CurrentBehaviorName));
        // Set before SwitchOn, so that a query to this entity from inside it already finds the new
        // behaviour.
        m_pCurrentBehavior = pHandle;
        result = ToBehavior(pHandle)->SwitchOn(resetToDefault, blendType, blendRate);
    }

    // Sent once names and pointer agree, and whatever SwitchOn returned. Without a registered type
    // the switch still stands, just unannounced.
    if (Channel* pChannel = TypeChannel("CameraBehaviorEntity"))
    {
        ResourceHandle* pOwn = Resource::GetHandle();
        ArgList list("CameraBehaviorChanged");
        list.PackResourceHandle(pOwn);
        list.PackString(m_PreviousBehaviorName);
        list.PackString(m_CurrentBehaviorName);
        pChannel->SendEvent(list);
        // Released after sending, because the argument list carries this handle.
        pOwn->Release();
    }
    return result;
}

// The switch swaps the two names: from previous "Fly" and current "Editor" it leads to previous
// "Editor" and current "Fly". A second restore therefore goes back to "Editor".
bool CameraBehaviorEntity::RestorePreviousBehavior(int resetToDefault, CameraBlendType blendType, float blendRate)
{
    char previous[32];
    String::Copy(previous, m_PreviousBehaviorName, sizeof(previous));
    return SetCurrentBehavior(previous, resetToDefault, blendType, blendRate);
}

// The handle is the table's own and no reference is added here, so the caller must not release it;
// Uninit does.
ResourceHandle* CameraBehaviorEntity::GetBehavior(const char* cameraName)
{
    ResourceHandle* pHandle = nullptr;
    if (!m_CameraBehaviors.Get(cameraName, &pHandle))
    {
        VQASSERT(m_CameraBehaviors.Exists(cameraName), "CameraBehaviorEntity::GetBehavior - type: %s is unrecognized!",
                 cameraName);
        return nullptr;
    }
    return pHandle;
}

void CameraBehaviorEntity::Reset()
{
    char current[32];
    String::Copy(current, m_CurrentBehaviorName, sizeof(current));
    SetCurrentBehavior(current, 1, BlendType_None, 0.3f);
    // Ends shakes in progress; the modifiers stay registered and can be started again.
    CameraModifier* pModifier = nullptr;
    m_CameraModifiers.EnumReset();
    while (m_CameraModifiers.EnumNext(nullptr, &pModifier))
        pModifier->Stop();
}

// The enumeration position lives in the table itself, so a behaviour's Reset must not start
// another walk over m_CameraBehaviors, or this loop would lose its place. The same holds for the
// other loops here.
void CameraBehaviorEntity::ResetBehaviors()
{
    ResourceHandle* pHandle = nullptr;
    m_CameraBehaviors.EnumReset();
    while (m_CameraBehaviors.EnumNext(nullptr, &pHandle))
        ToBehavior(pHandle)->Reset();
}

// Goes to the inactive behaviours too, so the setting survives a switch. A behaviour added later
// starts with 0 and needs another call.
void CameraBehaviorEntity::IgnoreInputs(int ignore)
{
    ResourceHandle* pHandle = nullptr;
    m_CameraBehaviors.EnumReset();
    while (m_CameraBehaviors.EnumNext(nullptr, &pHandle))
        ToBehavior(pHandle)->IgnoreInputs(ignore);
}

void CameraBehaviorEntity::Tick(float deltaSeconds)
{
    CameraBehavior* pBehavior = GetCurrent();
    EditorCamera* pEditor = EditorCamera::Instance();
    // If the editor camera is enabled while "Fly" is current, this frame switches to "Editor" but
    // still ticks "Fly"; once it is disabled, the restore brings "Fly" back the same way.
    if (pEditor && pBehavior)
    {
        if (pBehavior != pEditor && pEditor->IsEnabled())
            SetCurrentBehavior("Editor", 1, BlendType_None, 0.3f);
        else if (pBehavior == pEditor && !pEditor->IsEnabled())
            RestorePreviousBehavior(1, BlendType_None, 0.3f);
    }
    GetInputs();
    // The behaviour taken before the hand-over: a new one first ticks next frame.
    if (pBehavior)
        pBehavior->Tick(deltaSeconds);
    // After the behaviour has moved the camera, or the walls would trail one frame behind the
    // view.
    UpdateBorderCollision();
    Entity::Tick(deltaSeconds);
}

// Neither the editor hand-over nor the walls are handled here: both wait for the next Tick. The
// base behaviour's PauseTick runs its normal Tick, which holds the shakes by itself.
void CameraBehaviorEntity::PauseTick(float deltaSeconds)
{
    GetInputs();
    if (CameraBehavior* pBehavior = GetCurrent())
        pBehavior->PauseTick(deltaSeconds);
}

void CameraBehaviorEntity::OnCameraBehaviorDone(const ArgList& list)
{
    // A behaviour that is no longer current finished late: nothing to restore.
    if (!m_pCurrentBehavior || list.GetResourceHandle(0) != m_pCurrentBehavior)
        return;
    RestorePreviousBehavior(list.GetBool(1) ? 1 : 0, static_cast<CameraBlendType>(list.GetInt(2)), list.GetFloat(3));
}

// All behaviours get the new camera, not just the current one, so a later switch cannot use the
// old pointer. If the viewport has none they get null, and the base Tick returns early.
void CameraBehaviorEntity::OnRenderSystemChanged(const ArgList&)
{
    m_pCamera = GetMainViewportCamera();
    ResourceHandle* pHandle = nullptr;
    m_CameraBehaviors.EnumReset();
    while (m_CameraBehaviors.EnumNext(nullptr, &pHandle))
        ToBehavior(pHandle)->SetCamera(m_pCamera);
}

void CameraBehaviorEntity::InitBorderCollision()
{
    Volume topBottom;
    topBottom.SetShape(ShapeType_Box);
    topBottom.SetDimensions(Vector(50.0f, 0.5f, 200.0f));
    Volume leftRight;
    leftRight.SetShape(ShapeType_Box);
    leftRight.SetDimensions(Vector(0.5f, 50.0f, 200.0f));

    // Holding the address of the member lets one loop create a wall and store it in the right
    // field.
    struct Wall
    {
        PhysicsComponent** ppWall;
        const char* pName;
        const Volume* pVolume;
    };
    const Wall walls[] = {{&m_pTopPlane, "CameraTopPlane", &topBottom},
                          {&m_pBottomPlane, "CameraBottomPlane", &topBottom},
                          {&m_pLeftPlane, "CameraLeftPlane", &leftRight},
                          {&m_pRightPlane, "CameraRightPlane", &leftRight}};
    for (const Wall& wall : walls)
    {
        VQSetMemoryInfo(__FILE__, __LINE__);
        PhysicsComponent* pWall = new PhysicsComponent;
        pWall->Init(wall.pName, this, nullptr, *wall.pVolume, kCollisionLayerScreenBorders,
                    PhysicsComponent::TypeShapeRigidBody, "None", Math::IdentityMatrix, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                    0.0f, 0.2f, false);
        AddComponent(pWall);
        *wall.ppWall = pWall;
    }
    // Walls start disabled and block nothing until EnableBorderCollision asks for them.
    for (const Wall& wall : walls)
        (*wall.ppWall)->Enable(false);
}

// Centres the walls on the edges of the orthographic view. With height 9, aspect ratio 16/9 and
// the camera at x 10, y 5, the width is 16, so top and bottom go to y 9.5 and 0.5, left and right
// to x 2 and 18. The offsets follow the world axes and ignore camera rotation. Disabled walls are
// moved as well, so they are in place when enabled.
void CameraBehaviorEntity::UpdateBorderCollision()
{
    if (!m_pCamera)
        return;
    float height = m_pCamera->GetOrthographicHeight();
    float aspect = 1.0f;
    m_pCamera->GetAspectRatio(&aspect);
    float width = aspect * height;
    Vector position;
    m_pCamera->GetPosition(&position);
    SnapWall(m_pTopPlane, position + Vector(0.0f, height * 0.5f, 0.0f));
    SnapWall(m_pBottomPlane, position - Vector(0.0f, height * 0.5f, 0.0f));
    SnapWall(m_pLeftPlane, position - Vector(width * 0.5f, 0.0f, 0.0f));
    SnapWall(m_pRightPlane, position + Vector(width * 0.5f, 0.0f, 0.0f));
}

// The four flags pick which walls are touched, not their state: enabling with just top set leaves
// the other three as they were. Walls not yet created are skipped.
void CameraBehaviorEntity::SetBorderCollision(bool enable, bool top, bool bottom, bool left, bool right)
{
    PhysicsComponent* const walls[] = {top ? m_pTopPlane : nullptr, bottom ? m_pBottomPlane : nullptr,
                                       left ? m_pLeftPlane : nullptr, right ? m_pRightPlane : nullptr};
    for (PhysicsComponent* pWall : walls)
        if (pWall)
            pWall->Enable(enable);
}

void CameraBehaviorEntity::EnableBorderCollision(bool top, bool bottom, bool left, bool right)
{
    SetBorderCollision(true, top, bottom, left, right);
}

void CameraBehaviorEntity::DisableBorderCollision(bool top, bool bottom, bool left, bool right)
{
    SetBorderCollision(false, top, bottom, left, right);
}

void CameraBehaviorEntity::DoScreenShake(const Vector& scale, const Vector& speed, float time)
{
    CameraModifier* pModifier = FindModifier("ScreenShake");
    if (!pModifier)
    {
        VQASSERT(m_CameraModifiers.Exists("ScreenShake"),
                 "CameraBehaviorEntity::DoScreenShake - can't find screen shake camera modifier!");
        return;
    }
    // The cast relies on Init having registered a ScreenCameraShake under this name; another class
    // under "ScreenShake" would break it. Without a camera the far distance passed is 0.
    static_cast<ScreenCameraShake*>(pModifier)->Shake(scale, speed, m_pCamera ? m_pCamera->GetFarClipPlane() : 0.0f,
                                                      time);
}

// Without a camera the output is left untouched, so callers should initialise it. GetPosition and
// the copying GetWorldMatrix behave the same way.
void CameraBehaviorEntity::GetViewMatrix(Matrix* pMatrix)
{
    if (m_pCamera)
        m_pCamera->GetViewMatrix(pMatrix);
}

// Points into the camera itself: the contents change as the camera moves, and the pointer must not
// be kept across a render system change.
const Matrix* CameraBehaviorEntity::GetWorldMatrix()
{
    return m_pCamera ? &m_pCamera->GetWorldMatrix() : nullptr;
}

void CameraBehaviorEntity::GetWorldMatrix(Matrix* pMatrix)
{
    if (m_pCamera)
        m_pCamera->GetWorldMatrix(pMatrix);
}

void CameraBehaviorEntity::GetPosition(Vector* pPosition)
{
    if (m_pCamera)
        m_pCamera->GetPosition(pPosition);
}

void CameraBehaviorEntity::SetWorldMatrix(Matrix* pMatrix)
{
    if (m_pCamera && pMatrix)
        m_pCamera->SetWorldMatrix(*pMatrix);
}

// Moves the camera and the current behaviour's remembered matrices by the same pair, so a running
// blend stays consistent. If fromInverse shifts x by -10 and to by +50, a camera at x 12 goes to 2
// and then to 52. Other behaviours take a new snapshot in BeginBlend when switched on.
void CameraBehaviorEntity::WarpCamera(const Matrix& fromInverse, const Matrix& to)
{
    if (m_pCamera)
    {
        Matrix undone, moved;
        Math::Multiply(&undone, m_pCamera->GetWorldMatrix(), fromInverse);
        Math::Multiply(&moved, undone, to);
        m_pCamera->SetWorldMatrix(moved);
    }
    if (CameraBehavior* pBehavior = GetCurrent())
        pBehavior->WarpCamera(fromInverse, to);
}

// Meant for perspective mode, since an orthographic camera asserts and keeps its values.
void CameraBehaviorEntity::SetFOV(float fov)
{
    if (m_pCamera)
        m_pCamera->SetFOV(fov);
}

void CameraBehaviorEntity::SetOrthographicDimensions(float width, float height)
{
    if (m_pCamera)
        m_pCamera->SetOrthographicDimensions(width, height);
}

// 0 without a camera. In perspective mode this is still the stored orthographic height, not the
// size of the view.
float CameraBehaviorEntity::GetOrthographicHeight()
{
    return m_pCamera ? m_pCamera->GetOrthographicHeight() : 0.0f;
}

bool CameraBehaviorEntity::IsOrthographic()
{
    return m_pCamera && m_pCamera->IsOrthographic();
}

void CameraBehaviorEntity::SetOrthographic(bool orthographic)
{
    if (m_pCamera)
        m_pCamera->SetMode(orthographic ? Camera::Mode_Orthographic : Camera::Mode_Perspective);
}

// A null name asks the current behaviour; an unknown one asserts and gives null. Null can also
// simply mean that the behaviour has no focal entity, which is the base default.
ResourceHandle* CameraBehaviorEntity::GetFocalEntity(const char* pName)
{
    if (!pName)
        return GetCurrent() ? GetCurrent()->GetFocalEntity() : nullptr;
    ResourceHandle* pHandle = nullptr;
    if (!m_CameraBehaviors.Get(pName, &pHandle))
    {
        VQASSERT(m_CameraBehaviors.Exists(pName), "CameraBehaviorEntity::GetFocalEntity - type: %s is unrecognized!",
                 pName);
        return nullptr;
    }
    return ToBehavior(pHandle)->GetFocalEntity();
}

const char* CameraBehaviorEntity::GetFocalBone(const char* pName)
{
    if (!pName)
        return GetCurrent() ? GetCurrent()->GetFocalBone() : nullptr;
    ResourceHandle* pHandle = nullptr;
    if (!m_CameraBehaviors.Get(pName, &pHandle))
    {
        VQASSERT(m_CameraBehaviors.Exists(pName), "CameraBehaviorEntity::GetFocalBone - type: %s is unrecognized!",
                 pName);
        return nullptr;
    }
    return ToBehavior(pHandle)->GetFocalBone();
}

// Here a null type name means every behaviour, unlike the two getters above, where it means the
// current one.
void CameraBehaviorEntity::SetFocalEntity(ResourceHandle* pEntity, const char* cameraTypeName, const char* pFocalBone)
{
    ResourceHandle* pHandle = nullptr;
    if (!cameraTypeName)
    {
        m_CameraBehaviors.EnumReset();
        while (m_CameraBehaviors.EnumNext(nullptr, &pHandle))
            ToBehavior(pHandle)->SetFocalEntity(pEntity, pFocalBone);
        return;
    }
    if (!m_CameraBehaviors.Get(cameraTypeName, &pHandle))
    {
        VQASSERT(m_CameraBehaviors.Exists(cameraTypeName),
                 "CameraBehaviorEntity::SetFocalEntity - type: %s is unrecognized!", cameraTypeName);
        return;
    }
    ToBehavior(pHandle)->SetFocalEntity(pEntity, pFocalBone);
}

Resource::DefaultSerializer<CameraTuningEntity>
    CameraTuningEntity::s_Serializer("QN.Data.Level.CameraTuningEntityData");

VQ_DEFINE_RESOURCE_TYPE(CameraTuningEntity, "CameraTuningEntity", "Entity", &CameraTuningEntity::s_Serializer)

void CameraTuningEntity::Init(ObjectSerializer* pSerializer)
{
    {
        // The scope covers the base class's fields alone and must close before DefaultTunings is
        // read, which belongs to this class rather than to Entity's namespace.
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    pSerializer->ReadBool("DefaultTunings", &m_DefaultTunings);
}
