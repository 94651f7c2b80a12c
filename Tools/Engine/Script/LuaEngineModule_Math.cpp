// The module's math, screen, controller, ray-cast, gravity and entity helpers.
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/IViewport.h"
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Input/InputSystem.h"
#include "Tools/Engine/Input/KeyMap.h"
#include "Tools/Engine/Input/KeyMappings.h"
#include "Tools/Engine/Input/Player.h"
#include "Tools/Engine/Input/VIMotionSensorState.h"
#include "Tools/Engine/Physics/CollisionLayer.h"
#include "Tools/Engine/Physics/HavokManager.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"
#include "Tools/Engine/Physics/PhysicsSystem.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/Script/LuaEngineModule.h"

#include "Platform/Havok/Physics/hkpRigidBody.h"
#include "Platform/Havok/Physics/hkpWorld.h"

#include <cstring>

namespace
{
// Gives scripts vector and matrix maths, screen conversion, controller input, ray casts, gravity
// and entity geometry. Most calls pass straight to the engine's own systems and guard against a
// missing viewport, renderer, action or player. Input helpers come in pairs, by index and by
// Player, which meet in the same local functions once RemoteOf has turned the player into an
// index. The one state kept between calls is this pair of name buffers: CastCollisionRay clears
// and refills them, and the GetLast functions read them until the next cast or reset.
char g_LuaCollisionBone[LuaEngineModule::MaxHitNameLength + 1];
// The extra byte holds the terminating zero of a name that is exactly MaxHitNameLength characters
// long. Being static, both buffers start out as empty strings.
char g_LuaComponentName[LuaEngineModule::MaxHitNameLength + 1];

// pOut must have room for MaxHitNameLength + 1 bytes. A null name leaves the buffer alone, which
// reads as empty because the cast has reset it first.
void CopyHitName(char* pOut, const char* pName)
{
    if (!pName)
        return;
    // strncpy writes no terminator when the name fills the whole length, so the next line sets the
    // last byte itself. Longer names are cut.
    std::strncpy(pOut, pName, LuaEngineModule::MaxHitNameLength);
    pOut[LuaEngineModule::MaxHitNameLength] = '\0';
}

// Null when the render system, the viewport name, the viewport or its camera is missing. pRect is
// optional and is written only when a camera is returned.
Camera* ViewportCamera(const char* pViewport, ShortRect* pRect)
{
    RenderSystem* pRender = RenderSystem::Instance();
    IViewport* pView = pRender && pViewport ? pRender->GetViewport(pViewport) : nullptr;
    if (!pView || !pView->GetCamera())
        return nullptr;
    if (pRect)
        pView->GetRect(pRect);
    return pView->GetCamera();
}

// On false pRect is untouched, so callers zero their rectangle first.
bool BackBufferRect(ShortRect* pRect)
{
    RenderSystem* pRender = RenderSystem::Instance();
    Renderer* pRenderer = pRender ? pRender->GetRenderer() : nullptr;
    if (!pRenderer)
        return false;
    pRenderer->GetBackBufferRect(pRect);
    return true;
}

// A null result, for a null name or an unknown action, is read by the input functions below as no
// input.
KeyMap* Action(const char* pAction)
{
    return pAction ? KeyMappings::Instance()->FindKeyMapAction(pAction) : nullptr;
}

// A null player becomes -1, which the input functions refuse. A script may therefore ask about an
// absent player and gets false or 0.
int RemoteOf(const Player* pPlayer)
{
    return pPlayer ? pPlayer->GetJoystickIndex() : -1;
}

// The index is tested before it reaches the key map, so a negative one counts as a key that is not
// down. The other key functions follow the same rule.
bool KeyDown(const char* pAction, int index)
{
    KeyMap* pMap = Action(pAction);
    return pMap && index >= 0 && pMap->IsKeyDown(VIDevice_Joystick, index);
}

bool KeyPressed(const char* pAction, int index)
{
    KeyMap* pMap = Action(pAction);
    return pMap && index >= 0 && pMap->WasKeyPressed(VIDevice_Joystick, index);
}

bool KeyReleased(const char* pAction, int index)
{
    KeyMap* pMap = Action(pAction);
    return pMap && index >= 0 && pMap->WasKeyReleased(VIDevice_Joystick, index);
}

// 0 also stands for an unknown action or a negative index, so it does not prove that the key
// exists.
float KeyDownTime(const char* pAction, int index)
{
    KeyMap* pMap = Action(pAction);
    return pMap && index >= 0 ? pMap->GetKeyDownTime(VIDevice_Joystick, index) : 0.0f;
}

float KeyUpTime(const char* pAction, int index)
{
    KeyMap* pMap = Action(pAction);
    return pMap && index >= 0 ? pMap->GetKeyUpTime(VIDevice_Joystick, index) : 0.0f;
}

float Analog(const char* pAction, VIAxis axis, int index)
{
    KeyMap* pMap = Action(pAction);
    return pMap && index >= 0 ? pMap->GetAnalogValue(axis, VIDevice_Joystick, index) : 0.0f;
}

// A false result does not always mean that pOut is unchanged: a sample from an earlier engine
// timestamp is still written out before false is returned.
bool ScreenPointer(Vector* pOut, const char* pAction, int index)
{
    KeyMap* pMap = Action(pAction);
    Vector2RingBufferItem sample;
    // The tests run left to right, so the key map is not used when null and sample is filled only
    // for a valid request. Failing here leaves pOut alone.
    if (!pOut || !pMap || index < 0 || !pMap->GetPointerScreenPos(&sample, 1, 1, VIDevice_Joystick, index))
        return false;
    ShortRect rect = {};
    // The result can be ignored because the rectangle starts at zero: with no renderer the width
    // and height are 0, and so are both coordinates.
    BackBufferRect(&rect);
    // Turns a fraction of the back buffer into pixels: 0.25 across a width of 1280 gives 320. Only
    // x and y are set; z keeps its old value.
    pOut->SetX(sample.m_Value[0] * static_cast<float>(rect.m_Right - rect.m_Left));
    pOut->SetY(sample.m_Value[1] * static_cast<float>(rect.m_Bottom - rect.m_Top));
    return sample.m_Timestamp == Engine::Instance()->GetTimestamp();
}

/// Each axis written when its pointer is not null.
void WriteAxes(Vector* pOutX, Vector* pOutY, Vector* pOutZ, const Vector& x, const Vector& y, const Vector& z)
{
    // The axes arrive as finished local vectors, so a caller's output may be the same object as
    // one of its inputs without spoiling the calculation.
    if (pOutX)
        *pOutX = x;
    if (pOutY)
        *pOutY = y;
    if (pOutZ)
        *pOutZ = z;
}

// Returns the length of the acceleration written to pOut: (3, 4, 0) gives 5. The sensor number is
// cast to VIInput without a range check, so the caller must pass a valid one.
float MotionSensorAcc(Vector* pOut, int motionSensor, int index)
{
    VIMotionSensorState* pState = index >= 0 ? InputSystem::Instance()->GetMotionSensorState(
                                                   VIDevice_Joystick, index, static_cast<VIInput>(motionSensor))
                                             : nullptr;
    // Also taken for a negative index, for which no state was requested. pOut is not cleared, so a
    // returned 0 may go with old contents.
    if (!pState || !pOut)
        return 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    VIMotionSensorState::MapInputToBaseData(pState->GetMotionSensorData(), x, y, z);
    pOut->Set(x, y, z);
    return Math::Magnitude(*pOut);
}
} // namespace

float LuaEngineModule::DotProduct(const Vector& a, const Vector& b)
{
    return Math::DotProduct(a, b);
}

// Computes a · (b × c), the signed volume spanned by the three vectors. Swapping two of them flips
// the sign, and vectors in one plane give 0.
float LuaEngineModule::ScalarTripleProduct(const Vector& a, const Vector& b, const Vector& c)
{
    Vector cross;
    Math::CrossProduct(&cross, b, c);
    return Math::DotProduct(a, cross);
}

// Gives the part of a that is perpendicular to b, as a direction scaled to b's length; a's own
// length drops out. For a = (1, 1, 0) and b = (2, 0, 0) the normalized cross is (0, 0, -1) and the
// result is (0, 2, 0). The two must not be parallel, since their cross then has no direction.
void LuaEngineModule::VectorTripleProduct(Vector* pOut, const Vector& a, const Vector& b)
{
    Vector unitB;
    Math::Normalize(&unitB, b);
    Vector cross;
    Math::CrossProduct(&cross, a, unitB);
    Math::Normalize(&cross, cross);
    Math::CrossProduct(pOut, b, cross);
}

void LuaEngineModule::Add(Vector* pOut, const Vector& a, const Vector& b)
{
    Math::Add(pOut, a, b);
}

void LuaEngineModule::Subtract(Vector* pOut, const Vector& a, const Vector& b)
{
    Math::Subtract(pOut, a, b);
}

void LuaEngineModule::Multiply(Matrix* pOut, const Matrix& a, const Matrix& b)
{
    Math::Multiply(pOut, a, b);
}

void LuaEngineModule::Inverse(Matrix* pOut, const Matrix& m)
{
    Math::Inverse(pOut, m);
}

void LuaEngineModule::Transform(Vector* pOut, const Vector& v, const Matrix& m)
{
    Math::Transform(pOut, v, m);
}

void LuaEngineModule::RotationX(Matrix* pOut, float angle)
{
    Math::RotationX(pOut, angle);
}

void LuaEngineModule::RotationY(Matrix* pOut, float angle)
{
    Math::RotationY(pOut, angle);
}

void LuaEngineModule::RotationZ(Matrix* pOut, float angle)
{
    Math::RotationZ(pOut, angle);
}

void LuaEngineModule::Rotate(Vector* pOut, const Vector& v, const Matrix& m)
{
    Math::Rotate(pOut, v, m);
}

void LuaEngineModule::Rotate(Vector* pOut, const Vector& v, const Vector& axis, float angle)
{
    Math::Rotate(pOut, v, axis, angle);
}

void LuaEngineModule::RotateFromTo(Matrix* pOut, const Vector& from, const Vector& to)
{
    Math::RotateFromTo(pOut, from, to);
}

void LuaEngineModule::Normalize(Vector* pOut, const Vector& v)
{
    Math::Normalize(pOut, v);
}

void LuaEngineModule::CrossProduct(Vector* pOut, const Vector& a, const Vector& b)
{
    Math::CrossProduct(pOut, a, b);
}

// Keeps the direction of Y and bends Z until it is perpendicular. With inY = (0, 2, 0) and inZ =
// (0, 1, 1), y is (0, 1, 0), x is (1, 0, 0) and z becomes (0, 0, 1). The inputs must be neither
// zero nor parallel, or x has no direction. Null outputs are skipped.
void LuaEngineModule::OrthoNormalizeZfromY(Vector* pOutX, Vector* pOutY, Vector* pOutZ, const Vector& inY,
                                           const Vector& inZ)
{
    Vector x, y, z;
    Math::Normalize(&y, inY);
    Math::CrossProduct(&x, y, inZ);
    Math::Normalize(&x, x);
    // Needs no normalizing: x and y are already unit length and at right angles.
    Math::CrossProduct(&z, x, y);
    WriteAxes(pOutX, pOutY, pOutZ, x, y, z);
}

// The mirror case: Z keeps its direction and Y gives way. The kept axis comes first among the
// inputs, so their order is the reverse of OrthoNormalizeZfromY.
void LuaEngineModule::OrthoNormalizeYfromZ(Vector* pOutX, Vector* pOutY, Vector* pOutZ, const Vector& inZ,
                                           const Vector& inY)
{
    Vector x, y, z;
    Math::Normalize(&z, inZ);
    // Y comes before Z in this product, as in the function above, so both build axes of the same
    // handedness. Swapping the operands would turn x round.
    Math::CrossProduct(&x, inY, z);
    Math::Normalize(&x, x);
    Math::CrossProduct(&y, z, x);
    WriteAxes(pOutX, pOutY, pOutZ, x, y, z);
}

float LuaEngineModule::Magnitude(const Vector& v)
{
    return Math::Magnitude(v);
}

void LuaEngineModule::Scale(Vector* pOut, const Vector& v, float amount)
{
    Math::Scale(pOut, v, amount);
}

// Blends rotation as quaternions and translation in a straight line, then rebuilds the matrix from
// those two parts alone. At t = 0.5, translations (0, 0, 0) and (10, 0, 0) give (5, 0, 0). pOut is
// written last, so it may be a or b.
void LuaEngineModule::SlerpMatrices(Matrix* pOut, const Matrix& a, const Matrix& b, float t)
{
    Quaternion qa, qb, q;
    qa.Set(a);
    qb.Set(b);
    Math::Slerp(&q, qa, qb, t);
    Vector translation;
    Math::Lerp(&translation, a.GetTranslation(), b.GetTranslation(), t);
    pOut->Set(q, translation);
}

void LuaEngineModule::SlerpQuaternions(Quaternion* pOut, const Quaternion& a, const Quaternion& b, float t)
{
    Math::Slerp(pOut, a, b, t);
}

void LuaEngineModule::CalculateImpulse(Impulse* pOut, const Matrix& from, const Matrix& to)
{
    Math::CalculateImpulse(pOut, from, to);
}

void LuaEngineModule::ImpulseScale(Impulse* pOut, const Impulse& impulse, float amount)
{
    *pOut = impulse * amount;
}

void LuaEngineModule::CopyVector(Vector* pOut, const Vector& v)
{
    *pOut = v;
}

void LuaEngineModule::CopyQuaternion(Quaternion* pOut, const Quaternion& q)
{
    *pOut = q;
}

void LuaEngineModule::CopyMatrix(Matrix* pOut, const Matrix& m)
{
    *pOut = m;
}

// pOut is left unchanged when the viewport or its camera is not found.
void LuaEngineModule::Unproject(Vector* pOut, const Vector& point, const char* pViewport)
{
    if (Camera* pCamera = ViewportCamera(pViewport, nullptr))
        pCamera->Unproject(pOut, point);
}

// x and y are pixels counted from the viewport's top left corner, while z is passed to the camera
// as it is. With no camera pOut is not written.
void LuaEngineModule::UnprojectScreenCoords(Vector* pOut, float x, float y, float z, const char* pViewport)
{
    ShortRect rect = {};
    Camera* pCamera = ViewportCamera(pViewport, &rect);
    if (!pCamera)
        return;
    const float halfW = static_cast<float>(rect.m_Right - rect.m_Left) * 0.5f;
    const float halfH = static_cast<float>(rect.m_Bottom - rect.m_Top) * 0.5f;
    // Maps pixels to -1..1 and flips y, which grows downwards on screen. In a 1280 by 720
    // viewport, pixel (320, 180) becomes (-0.5, 0.5).
    pCamera->Unproject(pOut, Vector((x - halfW) / halfW, -(y - halfH) / halfH, z));
}

// Writes x and y only, so z in pOut keeps its old value. Nothing is written when the viewport has
// no camera.
void LuaEngineModule::ProjectToScreenCoords(Vector* pOut, const Vector& world, const char* pViewport)
{
    ShortRect rect = {};
    Camera* pCamera = ViewportCamera(pViewport, &rect);
    if (!pCamera)
        return;
    Matrix4x4 viewProjection;
    pCamera->GetViewProjectionMatrix(&viewProjection);
    float px = 0.0f;
    float py = 0.0f;
    Math::Project(&px, &py, world, viewProjection);
    const float w = static_cast<float>(rect.m_Right - rect.m_Left);
    const float h = static_cast<float>(rect.m_Bottom - rect.m_Top);
    // Moves -1..1 into the viewport's place on screen. With a left edge of 100 and a width of 800,
    // px = 0.5 gives 100 + 0.75 * 800 = 700.
    pOut->SetX(static_cast<float>(rect.m_Left) + (0.5f + 0.5f * px) * w);
    // The 1 - (...) turns y to grow downwards. With a top edge of 50 and a height of 600, py = 0.5
    // gives 50 + 0.25 * 600 = 200.
    pOut->SetY(static_cast<float>(rect.m_Top) + (1.0f - (0.5f + 0.5f * py)) * h);
}

// 0 means that there is no renderer yet, so test it before dividing by it.
float LuaEngineModule::GetBackBufferWidth()
{
    ShortRect rect = {};
    return BackBufferRect(&rect) ? static_cast<float>(rect.m_Right - rect.m_Left) : 0.0f;
}

float LuaEngineModule::GetBackBufferHeight()
{
    ShortRect rect = {};
    return BackBufferRect(&rect) ? static_cast<float>(rect.m_Bottom - rect.m_Top) : 0.0f;
}

// Asks the renderer instead of dividing the back buffer's width by its height. It is 0 without a
// renderer.
float LuaEngineModule::GetAspectRatio()
{
    RenderSystem* pRender = RenderSystem::Instance();
    Renderer* pRenderer = pRender ? pRender->GetRenderer() : nullptr;
    return pRenderer ? pRenderer->GetAspectRatio() : 0.0f;
}

bool LuaEngineModule::GetKeyDown(const char* pAction, int index)
{
    return KeyDown(pAction, index);
}

bool LuaEngineModule::GetKeyPressed(const char* pAction, int index)
{
    return KeyPressed(pAction, index);
}

bool LuaEngineModule::GetKeyReleased(const char* pAction, int index)
{
    return KeyReleased(pAction, index);
}

float LuaEngineModule::GetKeyDownTime(const char* pAction, int index)
{
    return KeyDownTime(pAction, index);
}

float LuaEngineModule::GetKeyUpTime(const char* pAction, int index)
{
    return KeyUpTime(pAction, index);
}

float LuaEngineModule::GetAnalogValueX(const char* pAction, int index)
{
    return Analog(pAction, VIAxis_X, index);
}

float LuaEngineModule::GetAnalogValueY(const char* pAction, int index)
{
    return Analog(pAction, VIAxis_Y, index);
}

// Check the result before using pOut: false can come with an older position written to it.
bool LuaEngineModule::GetScreenPointerPosition(Vector* pOut, const char* pAction, int index)
{
    return ScreenPointer(pOut, pAction, index);
}

float LuaEngineModule::GetMotionSensorAcc(Vector* pOut, int motionSensor, int index)
{
    return MotionSensorAcc(pOut, motionSensor, index);
}

// The Player versions differ from the index versions only in RemoteOf, so a change to the shared
// functions affects both sets.
bool LuaEngineModule::GetPlayerKeyDown(const char* pAction, Player* pPlayer)
{
    return KeyDown(pAction, RemoteOf(pPlayer));
}

bool LuaEngineModule::GetPlayerKeyPressed(const char* pAction, Player* pPlayer)
{
    return KeyPressed(pAction, RemoteOf(pPlayer));
}

bool LuaEngineModule::GetPlayerKeyReleased(const char* pAction, Player* pPlayer)
{
    return KeyReleased(pAction, RemoteOf(pPlayer));
}

float LuaEngineModule::GetPlayerKeyDownTime(const char* pAction, Player* pPlayer)
{
    return KeyDownTime(pAction, RemoteOf(pPlayer));
}

float LuaEngineModule::GetPlayerKeyUpTime(const char* pAction, Player* pPlayer)
{
    return KeyUpTime(pAction, RemoteOf(pPlayer));
}

float LuaEngineModule::GetPlayerAnalogValueX(const char* pAction, Player* pPlayer)
{
    return Analog(pAction, VIAxis_X, RemoteOf(pPlayer));
}

float LuaEngineModule::GetPlayerAnalogValueY(const char* pAction, Player* pPlayer)
{
    return Analog(pAction, VIAxis_Y, RemoteOf(pPlayer));
}

bool LuaEngineModule::GetPlayerScreenPointerPosition(Vector* pOut, const char* pAction, Player* pPlayer)
{
    return ScreenPointer(pOut, pAction, RemoteOf(pPlayer));
}

float LuaEngineModule::GetPlayerMotionSensorAcc(Vector* pOut, int motionSensor, Player* pPlayer)
{
    return MotionSensorAcc(pOut, motionSensor, RemoteOf(pPlayer));
}

// Returns the handle of the resource that was hit, or null. The handle is borrowed: a script must
// not give it to ResourceHandle_Release, unlike one from ResourceSystem_GetHandleByName.
ResourceHandle* LuaEngineModule::CastCollisionRay(const Vector& start, const Vector& direction, float length,
                                                  Vector* pHitPoint, Vector* pHitNormal, const char* pLayer)
{
    // Done before the cast so that a miss leaves both names empty instead of showing those of an
    // earlier hit.
    ResetLastHit();
    Component* pComponent = nullptr;
    hkpRigidBody* pBody = nullptr;
    const float distance = PhysicsSystem::Instance()->CastRay(CollisionLayer_UserRaycast, start, direction, pHitPoint,
                                                              pHitNormal, length, &pComponent, pLayer, &pBody);
    if (distance == PhysicsSystem::kNoHit)
        return nullptr;
    // The bone name is stored before the entity is looked for, so a hit without an entity returns
    // null but still leaves this name to read.
    if (pBody)
        CopyHitName(g_LuaCollisionBone, pBody->getName());
    Resource* pEntity = pComponent ? pComponent->GetParentResource() : nullptr;
    if (!pEntity)
    {
        VQASSERT(false, "Collision detected, but no entity returned.");
        return nullptr;
    }
    CopyHitName(g_LuaComponentName, pComponent->GetName());
    // The entity keeps its own reference on its handle, so Lua may borrow it.
    ResourceHandle* pHandle = pEntity->GetHandle();
    // Gives back the reference taken by GetHandle just above. Without it, each hit would leave one
    // reference behind, as the script does not release the result.
    pHandle->Release();
    return pHandle;
}

// Points into the shared buffer, whose text changes with the next cast or reset. Copy it to keep
// it.
const char* LuaEngineModule::GetLastCollisionBoneName()
{
    return g_LuaCollisionBone;
}

const char* LuaEngineModule::GetLastComponentHitName()
{
    return g_LuaComponentName;
}

void LuaEngineModule::ResetLastHit()
{
    g_LuaCollisionBone[0] = '\0';
    g_LuaComponentName[0] = '\0';
}

void LuaEngineModule::SetGravity(const Vector& gravity)
{
    // A named local, so the lock is held until the function returns and covers both the world
    // lookup and the change.
    HavokWorldScopedWriteLock lock;
    HavokManager* pManager = PhysicsSystem::Instance()->GetHavokManager();
    if (pManager && pManager->GetWorld())
        pManager->GetWorld()->setGravity(gravity);
}

// Takes the same write lock as SetGravity although it only reads. pOut is unchanged when there is
// no Havok world.
void LuaEngineModule::GetGravity(Vector* pOut)
{
    HavokWorldScopedWriteLock lock;
    HavokManager* pManager = PhysicsSystem::Instance()->GetHavokManager();
    if (pManager && pManager->GetWorld())
        *pOut = pManager->GetWorld()->getGravity();
}

// Spares the square root, so compare the result with a squared radius: points (0, 0, 0) and (3, 4,
// 0) give 25, to be tested against 5 * 5. Neither entity may be null.
float LuaEngineModule::GetDistanceSquaredBetween(Entity* pA, Entity* pB)
{
    Vector a;
    Vector b;
    pA->GetPosition(&a);
    pB->GetPosition(&b);
    Vector diff;
    Math::Subtract(&diff, a, b);
    return Math::DotProduct(diff, diff);
}

// Builds a matrix at pFrom's position that looks towards pTo. The entities must be non-null and at
// different places, and the line between them must not run along the chosen up vector, or right
// has no direction.
void LuaEngineModule::GetMatrixPointingAtEntity(Matrix* pOut, Entity* pFrom, Entity* pTo, bool useWorldYForUp,
                                                bool preserveUp)
{
    Matrix fromWorld;
    fromWorld.SetIdentity();
    pFrom->GetWorldMatrix(&fromWorld);
    const Vector position = fromWorld.GetTranslation();
    Vector target;
    pTo->GetPosition(&target);
    Vector look;
    Math::Subtract(&look, target, position);
    Math::Normalize(&look, look);
    Vector up = useWorldYForUp ? Math::YVector : fromWorld.GetUp();
    Vector right;
    Math::CrossProduct(&right, look, up);
    Math::Normalize(&right, right);
    if (preserveUp)
    {
        // Up wins and the look direction loses its tilt. For a target offset of (0, 3, 4) with
        // world Y as up, look goes from (0, 0.6, 0.8) to (0, 0, 1).
        Math::CrossProduct(&look, up, right);
        Math::Normalize(&look, look);
    }
    else
    {
        // Look wins and up tilts to stay perpendicular. The same offset of (0, 3, 4) keeps look at
        // (0, 0.6, 0.8) and makes up (0, 0.8, -0.6).
        Math::CrossProduct(&up, right, look);
        Math::Normalize(&up, up);
    }
    pOut->Set(position, look, up);
}
