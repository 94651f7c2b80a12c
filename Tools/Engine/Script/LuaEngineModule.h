#pragma once
// The engine's services behind the script module "Engine": what the current script may ask about
// itself, its registrations on channels, channel calls, resource and component lookups, math,
// projection, controller queries by action name, ray casts, gravity and the registry. Called by the
// module's wrappers, on the main thread, inside a call the Lua system made on behalf of a host.
// Failures assert with the texts below and give the empty result.
class ArgList;
class ArgSig;
class Component;
class DebugGraphics;
class Entity;
class GameSystem;
class Impulse;
class InputSystem;
class Matrix;
class PackedArgList;
class PhysicsBase;
class Player;
class Quaternion;
class Registry;
class ResourceHandle;
class ResourceSystem;
class SoundSystem;
class Vector;

class LuaEngineModule
{
public:
    enum
    {
        /// The last ray cast's bone and component names keep at most this many characters.
        MaxHitNameLength = 63,
    };

    // The singletons.
    static InputSystem* GetInputSystem();
    static GameSystem* GetGameSystem();
    static SoundSystem* GetSoundSystem();
    static DebugGraphics* GetDebugGraphics();
    static Registry* GetRegistry();
    static ResourceSystem* GetResourceSystem();

    /// The current context's parent resource, null without a current context or parent.
    static ResourceHandle* GetCurrentResourceHandle();
    /// The arguments of the event or method being delivered (the current context's receive
    /// record), null without a current context.
    static PackedArgList* GetEventArgList();
    // Registrations for the current Lua object; false (nothing registered) without one.
    static bool AddEventListener(ResourceHandle* pHandle, const ArgSig& sig);
    static bool RemoveEventListener(ResourceHandle* pHandle, const ArgSig& sig);
    /// On the channel of the type of that name (asserts for an unknown type).
    static bool AddTypeEventListener(const char* pTypeName, const ArgSig& sig);
    static bool RemoveTypeEventListener(const char* pTypeName, const ArgSig& sig);
    static bool AddMethod(ResourceHandle* pHandle, const ArgSig& sig, const char* pFunctionName);
    static bool RemoveMethod(ResourceHandle* pHandle, const ArgSig& sig, const char* pFunctionName);
    /// The entity's Lua object name for `pWhich`; `pWhich` itself for a null handle.
    static const char* GetLuaObjectNameFromHandle(ResourceHandle* pHandle, const char* pWhich);

    // Resources.
    /// The handle's resource id as text.
    static const char* GetResourceHandleName(ResourceHandle* pHandle);
    /// The resource's name, "" when it is not loaded (a null handle also asserts).
    static const char* GetResourceName(ResourceHandle* pHandle);
    /// The loaded resource's type is the named type or derives from it; false for an unknown name.
    static bool IsTypeOf(ResourceHandle* pHandle, const char* pTypeName);
    /// Null when not loaded; a resource that is no entity asserts the cast and gives null.
    static Entity* CastToEntity(ResourceHandle* pHandle);
    static bool IsSameResourceHandle(ResourceHandle* pA, ResourceHandle* pB);
    static const char* TranslateString(const char* pText);
    /// (unit: seconds)
    static float GetDeltaSeconds();
    /// Each value cut to its low 8 bits.
    static unsigned int MakeARGB(int a, int r, int g, int b);

    // Channel calls on the handle's channel, or on the named type's.
    static void SendEvent(ResourceHandle* pHandle, const ArgList& args);
    static void SendTypeEvent(const char* pTypeName, const ArgList& args);
    static void QueueEvent(ResourceHandle* pHandle, const ArgList& args);
    static void QueueTypeEvent(const char* pTypeName, const ArgList& args);
    static void ExecuteMethod(ResourceHandle* pHandle, ArgList& args);
    static void GetProperty(ResourceHandle* pHandle, ArgList& args);
    static void SetProperty(ResourceHandle* pHandle, ArgList& args);

    // Components, found by name on the handle's entity.
    static Component* GetComponent(ResourceHandle* pHandle, const char* pName);
    /// The named component only when its type is that class or derives from it, else null.
    static Component* GetPhysicsComponent(ResourceHandle* pHandle, const char* pName);
    static Component* GetModelComponent(ResourceHandle* pHandle, const char* pName);
    static Component* GetAnimTreeComponent(ResourceHandle* pHandle, const char* pName);
    static Component* GetFlashComponent(ResourceHandle* pHandle, const char* pName);
    static void EnableComponent(ResourceHandle* pHandle, const char* pName, bool on);
    static void ShowComponent(ResourceHandle* pHandle, const char* pName, bool on);
    static void ResetComponent(ResourceHandle* pHandle, const char* pName);
    static void PlayComponent(ResourceHandle* pHandle, const char* pName);
    static void PauseComponent(ResourceHandle* pHandle, const char* pName);
    static void StopComponent(ResourceHandle* pHandle, const char* pName);
    static PhysicsBase* GetComponentPhysicsBase(ResourceHandle* pHandle, const char* pName);
    static void GetComponentPhysicsMatrix(Matrix* pOut, ResourceHandle* pHandle, const char* pName);
    static void SetComponentPhysicsMatrix(const Matrix& matrix, ResourceHandle* pHandle, const char* pName);
    static void SetComponentEffectMatrix(const Matrix& matrix, ResourceHandle* pHandle, const char* pName);
    static void SetComponentTriggerMatrix(const Matrix& matrix, ResourceHandle* pHandle, const char* pName);
    static void GetComponentLocalMatrix(Matrix* pOut, ResourceHandle* pHandle, const char* pName);
    static void SetComponentLocalMatrix(const Matrix& matrix, ResourceHandle* pHandle, const char* pName);
    /// 0 when the component is missing.
    static float GetSurfaceDamage(ResourceHandle* pHandle, const char* pName);

    // The entity's component named "EffectComponent", which must be an effect component.
    static void ModifyEffectEmissionRate(ResourceHandle* pHandle, const char* pElement, float minimum, float maximum);
    static void ModifyEffectGravity(ResourceHandle* pHandle, const char* pElement, float x, float y, float z);
    static void ModifyEffectEmissionSpeed(ResourceHandle* pHandle, const char* pElement, float minimum, float maximum);
    static void ModifyEffectLifeSpan(ResourceHandle* pHandle, const char* pElement, float minimum, float maximum);
    static void ModifyEffectDrag(ResourceHandle* pHandle, const char* pElement, float drag);
    static void ModifyEffectFadeIn(ResourceHandle* pHandle, const char* pElement, float fadeIn);
    static void ModifyEffectFadeOut(ResourceHandle* pHandle, const char* pElement, float fadeOut);
    static void ModifyEffectRotationDrag(ResourceHandle* pHandle, const char* pElement, float drag);
    static void ModifyEffectRotationSpeed(ResourceHandle* pHandle, const char* pElement, float minimum, float maximum);
    static void ModifyEffectSize(ResourceHandle* pHandle, const char* pElement, float minimum, float maximum);

    // Math; results go through the first pointer unless returned. Angles in radians.
    static float DotProduct(const Vector& a, const Vector& b);
    /// a . (b x c)
    static float ScalarTripleProduct(const Vector& a, const Vector& b, const Vector& c);
    /// b x unit(a x unit(b))
    static void VectorTripleProduct(Vector* pOut, const Vector& a, const Vector& b);
    static void Add(Vector* pOut, const Vector& a, const Vector& b);
    static void Subtract(Vector* pOut, const Vector& a, const Vector& b);
    static void Multiply(Matrix* pOut, const Matrix& a, const Matrix& b);
    static void Inverse(Matrix* pOut, const Matrix& m);
    static void Transform(Vector* pOut, const Vector& v, const Matrix& m);
    static void RotationX(Matrix* pOut, float angle);
    static void RotationY(Matrix* pOut, float angle);
    static void RotationZ(Matrix* pOut, float angle);
    static void Rotate(Vector* pOut, const Vector& v, const Matrix& m);
    static void Rotate(Vector* pOut, const Vector& v, const Vector& axis, float angle);
    static void RotateFromTo(Matrix* pOut, const Vector& from, const Vector& to);
    static void Normalize(Vector* pOut, const Vector& v);
    static void CrossProduct(Vector* pOut, const Vector& a, const Vector& b);
    /// y = unit(inY), x = unit(y x inZ), z = x x y; each output written when not null.
    static void OrthoNormalizeZfromY(Vector* pOutX, Vector* pOutY, Vector* pOutZ, const Vector& inY, const Vector& inZ);
    /// z = unit(inZ), x = unit(inY x z), y = z x x; each output written when not null.
    static void OrthoNormalizeYfromZ(Vector* pOutX, Vector* pOutY, Vector* pOutZ, const Vector& inZ, const Vector& inY);
    static float Magnitude(const Vector& v);
    static void Scale(Vector* pOut, const Vector& v, float amount);
    static void SlerpMatrices(Matrix* pOut, const Matrix& a, const Matrix& b, float t);
    static void SlerpQuaternions(Quaternion* pOut, const Quaternion& a, const Quaternion& b, float t);
    static void CalculateImpulse(Impulse* pOut, const Matrix& from, const Matrix& to);
    static void ImpulseScale(Impulse* pOut, const Impulse& impulse, float amount);
    static void CopyVector(Vector* pOut, const Vector& v);
    static void CopyQuaternion(Quaternion* pOut, const Quaternion& q);
    static void CopyMatrix(Matrix* pOut, const Matrix& m);

    // Screen and camera through the named viewport; an unknown viewport changes nothing.
    static void Unproject(Vector* pOut, const Vector& point, const char* pViewport);
    /// (x, y: pixels of the viewport's rectangle)
    static void UnprojectScreenCoords(Vector* pOut, float x, float y, float z, const char* pViewport);
    /// x and y in pixels; the result's z is left unchanged.
    static void ProjectToScreenCoords(Vector* pOut, const Vector& world, const char* pViewport);
    /// (unit: pixels)
    static float GetBackBufferWidth();
    static float GetBackBufferHeight();
    static float GetAspectRatio();

    // Controller queries by action name (any letter case) on a remote index; an unknown action
    // gives false, 0 or an unchanged vector.
    static bool GetKeyDown(const char* pAction, int index);
    static bool GetKeyPressed(const char* pAction, int index);
    static bool GetKeyReleased(const char* pAction, int index);
    /// (unit: seconds)
    static float GetKeyDownTime(const char* pAction, int index);
    static float GetKeyUpTime(const char* pAction, int index);
    static float GetAnalogValueX(const char* pAction, int index);
    static float GetAnalogValueY(const char* pAction, int index);
    /// The newest pointer sample in back-buffer pixels; true only when it was taken this frame.
    static bool GetScreenPointerPosition(Vector* pOut, const char* pAction, int index);
    /// The motion sensor's acceleration into the vector; returns its magnitude.
    static float GetMotionSensorAcc(Vector* pOut, int motionSensor, int index);
    // The same for a player's remote.
    static bool GetPlayerKeyDown(const char* pAction, Player* pPlayer);
    static bool GetPlayerKeyPressed(const char* pAction, Player* pPlayer);
    static bool GetPlayerKeyReleased(const char* pAction, Player* pPlayer);
    static float GetPlayerKeyDownTime(const char* pAction, Player* pPlayer);
    static float GetPlayerKeyUpTime(const char* pAction, Player* pPlayer);
    static float GetPlayerAnalogValueX(const char* pAction, Player* pPlayer);
    static float GetPlayerAnalogValueY(const char* pAction, Player* pPlayer);
    static bool GetPlayerScreenPointerPosition(Vector* pOut, const char* pAction, Player* pPlayer);
    static float GetPlayerMotionSensorAcc(Vector* pOut, int motionSensor, Player* pPlayer);

    // Physics and entities.
    /// Casts on the user ray-cast layer testing `pLayer`; the handle of the hit component's entity
    /// (borrowed), or null. Keeps the hit's bone and component names, cut to 63 characters.
    static ResourceHandle* CastCollisionRay(const Vector& start, const Vector& direction, float length,
                                            Vector* pHitPoint, Vector* pHitNormal, const char* pLayer);
    static const char* GetLastCollisionBoneName();
    static const char* GetLastComponentHitName();
    static void SetGravity(const Vector& gravity);
    static void GetGravity(Vector* pOut);
    static float GetDistanceSquaredBetween(Entity* pA, Entity* pB);
    /// A matrix at `pFrom`'s position looking at `pTo`: world Y or `pFrom`'s up as the up vector;
    /// `preserveUp` keeps that up exact, otherwise the look is exact.
    static void GetMatrixPointingAtEntity(Matrix* pOut, Entity* pFrom, Entity* pTo, bool useWorldYForUp,
                                          bool preserveUp);

    // Existing registry values; a missing one gives 0, false or null (asserting only when asked)
    // and is never written.
    static int GetRegistryInt(const char* pKey, const char* pName, bool assertOnFailure);
    static float GetRegistryFloat(const char* pKey, const char* pName, bool assertOnFailure);
    static bool GetRegistryBool(const char* pKey, const char* pName, bool assertOnFailure);
    static const char* GetRegistryString(const char* pKey, const char* pName, bool assertOnFailure);
    static void SetRegistryInt(const char* pKey, const char* pName, int value);
    static void SetRegistryFloat(const char* pKey, const char* pName, float value);
    static void SetRegistryBool(const char* pKey, const char* pName, bool value);
    static void SetRegistryString(const char* pKey, const char* pName, const char* pValue);

    /// Empties the last hit's names: the Lua system's shutdown calls it.
    static void ResetLastHit();
};
