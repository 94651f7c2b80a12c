#pragma once
// The pointer cursor: a level entity that follows the first remote's pointer. Each frame it places
// its active look (a model and anim-tree component pair) under the pointer in screen space, drawn
// in the cursor stage, turns the pointer into a world point (unprojected through the camera of
// "MainViewport" and, with a traversal plane set, intersected with it), keeps its effect and its
// physics volume at that point, reads the pressure, and tells "Gumball" projectiles that touch its
// volume. The first cursor initialised while none is live is the process's cursor instance. Main
// thread only.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Script/LuaContext.h"

class AnimTreeComponent;
class EffectComponent;
class EntityBodyPairCollector;
class LuaScriptComponent;
class Model;
class ModelComponent;
class PhysicsComponent;

class CursorEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<CursorEntity> s_Serializer;

    /// The prefixes of the twelve looks the cursor's data carries, in their order.
    static const char* const kLookPrefixes[12];

    CursorEntity();
    ~CursorEntity() override;

    /// The entity part, the instance role when none is live, "DefaultAnimTreeAsset" (one reference
    /// kept), the components, the Lua context and the debug page.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// Prepares the twelve looks, starts the start tree, puts the active model's materials in the
    /// cursor stage, places the body, stops the effect and adds the methods and the listener.
    void Bind() override;
    /// Gives up the instance role and the references, removes the methods and the listener.
    void Unbind() override;
    /// Places the cursor under the pointer (when it is on the screen) and reads the pressure.
    void Tick(float deltaSeconds) override;
    /// Projectile contact test on the cursor's volume.
    void PostTick(float deltaSeconds) override;
    /// The placement only: the pressure, the body and the effect stay.
    void PauseTick(float deltaSeconds) override;
    /// The world point and the plane point of the pointer.
    void Resolve() override;
    void ResetWorldMatrix(const Matrix& matrix) override { m_CursorWorldMatrix = matrix; }
    const Matrix* GetWorldMatrix() override { return &m_CursorWorldMatrix; }
    using Entity::GetWorldMatrix;

    /// "PostAssetReloaded"(asset): the active model's surface 0 material goes back to the cursor stage.
    virtual void OnPostAssetReloaded(const ArgList& list);

    static CursorEntity* GetInstance() { return m_pInstance; }

    /// Back-buffer pixels, origin at the top left, y downwards.
    void GetScreenPosition(Vector* pOut) const { *pOut = m_CursorScreenPos; }
    /// The pointer unprojected at depth 0.9 (unit: m).
    void GetWorldPosition(Vector* pOut) const { *pOut = m_CursorWorldPos; }
    /// The pointer's point on the traversal plane, or the depth-0.9 point without a plane (unit: m).
    void GetTraversalPlanePosition(Vector* pOut) const { *pOut = m_CursorSplinePos; }
    float GetPressure() const { return m_Pressure; }
    float GetLastPressure() const { return m_LastPressure; }
    ResourceHandle* GetTraversalPlane() const { return m_pTraversalPlaneHandle; }
    ModelComponent* GetActiveModelComponent() const { return m_pActiveModelComponent; }
    AnimTreeComponent* GetActiveAnimTreeComponent() const { return m_pActiveAnimTreeComponent; }
    /// One reference kept on the new plane; null clears it.
    void SetTraversalPlane(ResourceHandle* pPlane);
    /// The world point under a back-buffer pixel position; no member changes.
    void GetTraversalPlanePositionAt(Vector* pOut, const Vector* pScreenPosition);
    /// Shows the look "<prefix>ModelComponent"/"<prefix>AnimTreeComponent", starting the named tree
    /// when one is given (may be null). A prefix naming no look asserts and changes nothing.
    void SwapCursor(const char* pPrefix, const char* pAnimTreeName);
    /// Puts "<name>.material" on a surface of the active model, in the cursor stage.
    void SwapMaterial(int surfaceIndex, const char* pMaterialName);
    void StartEffect();
    void StopEffect();
    /// (unit: s)
    void TurnOffEffect(float delay);
    void Deactivate_TurnOffEffect(float delay);
    /// Centred pixels (y upwards) to back-buffer pixels (y downwards).
    static void TransformToScreenSpace(Vector& position);

    // Channel methods.
    void OnStartEffect(const ArgList& list);
    void OnStartEffectWithAsset(const ArgList& list);
    void OnChangeEffectAsset(const ArgList& list);
    void OnChangeEffectAssetById(const ArgList& list);
    void OnStopEffect(const ArgList& list);
    void OnTurnOffEffect(const ArgList& list);
    void OnDeactivateTurnOffEffect(const ArgList& list);
    void OnSwapMaterial(const ArgList& list);

private:
    /// Screen placement shared by Tick and PauseTick; true when the pointer is on the screen.
    bool PlaceUnderPointer(float* pSx, float* pSy);
    void WriteDebugPage(float sx, float sy, float pressure);
    void TickAnimTree(float deltaSeconds);
    void PlaceBody();
    /// Near (depth 0) and far (depth 0.9) points under a back-buffer position; false without the
    /// main viewport's camera.
    bool UnprojectScreen(const Vector& screen, Vector* pNear, Vector* pFar) const;
    /// The plane's hit of the ray from near towards far; false without a plane or a hit.
    bool IntersectPlane(const Vector& nearPoint, const Vector& farPoint, Vector* pHit) const;
    void ChangeMethods(bool add);
    static void PutMaterialsInCursorStage(Model* pModel);

    Matrix m_CursorWorldMatrix;
    Matrix m_CursorWorldSplineMatrix;
    Vector m_CursorScreenPos;
    Vector m_CursorWorldPos;
    Vector m_CursorSplinePos;
    float m_Pressure;
    float m_LastPressure;
    PhysicsComponent* m_pPhysicsComponent;
    ResourceHandle* m_pTraversalPlaneHandle;
    EffectComponent* m_pEffectComponent;
    ModelComponent* m_pActiveModelComponent;
    AnimTreeComponent* m_pActiveAnimTreeComponent;
    ResourceHandle* m_pAnimTreeAssetHandle;
    LuaScriptComponent* m_pLuaScriptComponent;
    LuaContext m_LuaContext;
    bool m_MethodsAdded;

    static CursorEntity* m_pInstance;
    static EntityBodyPairCollector s_EntityCollector;
};
