/*
 * Moves a cursor under the pointer, on the screen and in the world. Tick and PauseTick turn the
 * pointer into a pixel position; Resolve projects it through the main viewport's camera onto the
 * traversal plane, or to a far point, and leaves the result in m_CursorWorldSplineMatrix. The
 * physics body and the effect are placed by that matrix, so in Tick they follow the last Resolve.
 * PostTick then looks for gumballs overlapping the body. The look is an active pair of model and
 * anim tree components, which SwapCursor exchanges.
 */
#include "VorpGame/CursorEntity.h"

#include "Platform/Havok/Physics/hkpShapePhantom.h"
#include "Tools/Engine/Anim/AnimTreeComponent.h"
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/IViewport.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Core/ResourceType.h"
#include "Tools/Engine/Effects/EffectComponent.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/DebugOverlay.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Input/InputSystem.h"
#include "Tools/Engine/Input/VIAnalogStickState.h"
#include "Tools/Engine/Input/VIPointerState.h"
#include "Tools/Engine/Model/MaterialAsset.h"
#include "Tools/Engine/Model/Model.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/Engine/Physics/CollisionLayer.h"
#include "Tools/Engine/Physics/EntityCollectors.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"
#include "Tools/Engine/Physics/PhysicsBase.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/Script/LuaScriptComponent.h"
#include "VorpGame/EffectEntity.h"
#include "VorpGame/ProjectileEntity.h"
#include "VorpGame/TraversalPlaneEntity.h"

#include <cmath>
#include <cstdio>
#include <cstring>

Resource::DefaultSerializer<CursorEntity> CursorEntity::s_Serializer("QN.Data.Level.CursorEntityData");

VQ_DEFINE_RESOURCE_TYPE(CursorEntity, "CursorEntity", "Entity", &CursorEntity::s_Serializer)

CursorEntity* CursorEntity::m_pInstance = nullptr;
// One collector serves the overlap queries of all cursors, so PostTick empties it and sets the
// owner before each use, then empties it again to keep no results between frames.
EntityBodyPairCollector CursorEntity::s_EntityCollector(nullptr);

// A look is a pair of components named from its prefix: Hand stands for HandModelComponent and
// HandAnimTreeComponent. Bind walks this list to give the trees their models, so a prefix missing
// here can still be passed to SwapCursor, but its tree gets no model asset from Bind.
const char* const CursorEntity::kLookPrefixes[12] = {
    "Default",      "Hand",          "Balloon",      "RolyPoly",      "Bubble", "InkSpotDots",
    "InkSpotColor", "InkSpotBouncy", "InkSpotTrace", "InkSpotFollow", "Aux1",   "Aux2",
};

namespace
{
const char kPage[] = "CursorEntity";
const char kMainViewport[] = "MainViewport";
const unsigned int kGreen = 0xFF00FF00u;
const unsigned int kWhite = 0xFFFFFFFFu;
/// The far point's depth, between the near (0) and far (1) planes.
const float kFarDepth = 0.9f;
/// How far the ray to the traversal plane reaches (unit: m).
const float kPlaneRayLength = 1000.0f;
/// The anim-tree asset's ending, cut from its name to name the tree.
const size_t kAnimTreeEndingLength = 9;

// The cursor's fixed name buffers; a name that does not fit names nothing.
const size_t kComponentNameSize = 64;
// The ending .material takes 9 characters and the terminator 1, which leaves 52 for the material's
// name.
const size_t kMaterialIdSize = 62;
const size_t kMaterialNameSize = 37;

/// `pFormat` filled with `pText` into `pBuffer`; false when it does not fit.
bool FormatBounded(char* pBuffer, size_t size, const char* pFormat, const char* pText)
{
    // snprintf returns the length the whole text needs, so a result equal to the size already
    // means it was cut. With a buffer of 64, a prefix of 47 characters plus the 17 of
    // AnimTreeComponent makes 64 and is refused.
    const int length = std::snprintf(pBuffer, size, pFormat, pText ? pText : "");
    return length >= 0 && static_cast<size_t>(length) < size;
}

Renderer* ActiveRenderer()
{
    RenderSystem* pRender = RenderSystem::Instance();
    return pRender ? pRender->GetRenderer() : nullptr;
}

/// Width and height of the back buffer (unit: pixels); false without a renderer.
bool BackBufferSize(float* pWidth, float* pHeight)
{
    // Both outputs are written only on success, so a caller must give them a value first or test
    // the result.
    Renderer* pRenderer = ActiveRenderer();
    if (!pRenderer)
        return false;
    ShortRect rect = {};
    pRenderer->GetBackBufferRect(&rect);
    *pWidth = static_cast<float>(rect.m_Right - rect.m_Left);
    *pHeight = static_cast<float>(rect.m_Bottom - rect.m_Top);
    return true;
}

Model* ModelOf(ModelComponent* pComponent)
{
    return pComponent ? pComponent->GetModel() : nullptr;
}

/// Every material of the model drawn in the cursor stage, keeping its sort key.
void PutInCursorStage(ResourceHandle* pMaterial)
{
    if (!pMaterial || !pMaterial->m_pResource)
        return;
    // The stage is set on the material asset itself, not on the model. A material that is swapped
    // in or reloaded therefore has to come through this step again. A resource of another type is
    // left alone.
    if (MaterialAsset* pAsset = dynamic_cast<MaterialAsset*>(pMaterial->m_pResource))
        pAsset->SetRenderOrder(Renderer::RenderStage_Cursors, pAsset->GetRenderPosition());
}
} // namespace

CursorEntity::CursorEntity()
    : m_CursorWorldMatrix(Math::IdentityMatrix), m_CursorWorldSplineMatrix(Math::IdentityMatrix),
      m_CursorScreenPos(0.0f, 0.0f, 0.0f), m_CursorWorldPos(0.0f, 0.0f, 0.0f), m_CursorSplinePos(0.0f, 0.0f, 0.0f),
      m_Pressure(0.0f), m_LastPressure(0.0f), m_pPhysicsComponent(nullptr), m_pTraversalPlaneHandle(nullptr),
      m_pEffectComponent(nullptr), m_pActiveModelComponent(nullptr), m_pActiveAnimTreeComponent(nullptr),
      m_pAnimTreeAssetHandle(nullptr), m_pLuaScriptComponent(nullptr), m_MethodsAdded(false)
{
}

CursorEntity::~CursorEntity()
{
    // A cursor freed without its unbind must not stay the instance.
    if (m_pInstance == this)
        m_pInstance = nullptr;
    // Unbind nulls both handles, so these releases are for a cursor destroyed while it still holds
    // them.
    if (m_pAnimTreeAssetHandle)
        m_pAnimTreeAssetHandle->Release();
    if (m_pTraversalPlaneHandle)
        m_pTraversalPlaneHandle->Release();
}

void CursorEntity::Init(ObjectSerializer* pSerializer)
{
    {
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    // The first cursor to get here becomes the instance and later ones do not replace it.
    // StartEffect attaches the effects of all cursors to it.
    if (!m_pInstance)
        m_pInstance = this;
    m_CursorWorldMatrix = Math::IdentityMatrix;
    m_CursorWorldSplineMatrix = Math::IdentityMatrix;
    m_CursorScreenPos = Vector(0.0f, 0.0f, 0.0f);
    m_CursorWorldPos = Vector(0.0f, 0.0f, 0.0f);
    m_CursorSplinePos = Vector(0.0f, 0.0f, 0.0f);
    // On a repeated Init the old reference must be given up before the pointer is overwritten, or
    // it could never be released.
    if (m_pAnimTreeAssetHandle)
        m_pAnimTreeAssetHandle->Release();
    m_pAnimTreeAssetHandle = nullptr;
    pSerializer->ReadResourceHandle("DefaultAnimTreeAsset", &m_pAnimTreeAssetHandle, false);

    // A component that is absent, or of another type, leaves its pointer null, and the uses below
    // test for that. The Default look is the active one until SwapCursor changes it.
    m_pPhysicsComponent = dynamic_cast<PhysicsComponent*>(GetComponent("PhysicsComponent"));
    m_pEffectComponent = dynamic_cast<EffectComponent*>(GetComponent("EffectComponent"));
    m_pLuaScriptComponent = dynamic_cast<LuaScriptComponent*>(GetComponent("LuaScriptComponent"));
    m_pActiveModelComponent = dynamic_cast<ModelComponent*>(GetComponent("DefaultModelComponent"));
    m_pActiveAnimTreeComponent = dynamic_cast<AnimTreeComponent*>(GetComponent("DefaultAnimTreeComponent"));

    // GetHandle gives a counted reference, so it is released once the Lua context has been told
    // its parent.
    ResourceHandle* pSelf = GetHandle();
    m_LuaContext.SetParentResource(pSelf);
    pSelf->Release();
    if (m_pLuaScriptComponent)
        m_pLuaScriptComponent->SetLuaContext(&m_LuaContext);
    if (m_pEffectComponent)
        m_pEffectComponent->SetParentMatrix(m_CursorWorldMatrix);
    SetCanTick(true);
    SetCanPauseTick(true);
}

void CursorEntity::PutMaterialsInCursorStage(Model* pModel)
{
    if (!pModel)
        return;
    for (unsigned int i = 0; i < pModel->GetNumMaterials(); ++i)
        PutInCursorStage(pModel->GetMaterialResourceHandle(static_cast<int>(i)));
}

void CursorEntity::Bind()
{
    // Here rather than in Init, which runs on a package loader thread: the overlay is the main
    // thread's, and a page added from the loader would race with the frame reading the pages.
    static bool s_PageAdded = false;
    if (!s_PageAdded)
    {
        AllocationScope heap("Debug", "CursorEntity::Bind");
        DebugOverlay::Instance()->AddPage(kPage);
        s_PageAdded = true;
    }
    char modelName[kComponentNameSize];
    char treeName[kComponentNameSize];
    // All looks are prepared, not just the active one, so that SwapCursor can start a tree without
    // handing it a model first. The longest prefixes have 13 characters, which makes 30 with
    // AnimTreeComponent and fits the buffers.
    for (const char* pPrefix : kLookPrefixes)
    {
        std::snprintf(modelName, sizeof(modelName), "%sModelComponent", pPrefix);
        std::snprintf(treeName, sizeof(treeName), "%sAnimTreeComponent", pPrefix);
        Model* pModel = ModelOf(dynamic_cast<ModelComponent*>(GetComponent(modelName)));
        AnimTreeComponent* pTree = dynamic_cast<AnimTreeComponent*>(GetComponent(treeName));
        if (pTree && pModel)
            pTree->SetModelAsset(pModel->GetModelResourceHandle());
    }
    Entity::Bind();

    Model* pModel = ModelOf(m_pActiveModelComponent);
    if (m_pAnimTreeAssetHandle && m_pActiveAnimTreeComponent)
    {
        const char* pAssetName = m_pAnimTreeAssetHandle->GetResourceID().ToString();
        const size_t length = std::strlen(pAssetName);
        // The tree's name is the asset's name without its last 9 characters: a name of 20
        // characters keeps the first 11. A name of 9 or fewer would leave nothing, so no tree is
        // started.
        if (length > kAnimTreeEndingLength)
        {
            char tree[kMaterialNameSize] = "";
            std::snprintf(tree, sizeof(tree), "%.*s", static_cast<int>(length - kAnimTreeEndingLength), pAssetName);
            m_pActiveAnimTreeComponent->StartAnimTree(tree, 1, 0.0f);
            // The first pose is written at once, so the model need not wait for TickAnimTree to
            // take it. A model without a skeleton has nothing to pose.
            if (pModel && pModel->GetSkeleton())
                m_pActiveAnimTreeComponent->ApplyPose(pModel->WriteSkeleton());
        }
    }
    PutMaterialsInCursorStage(pModel);
    // After Init the matrix is the identity until Resolve finds a camera, so on a first binding
    // the body starts at the origin.
    PlaceBody();
    if (m_pEffectComponent)
        StopEffect();
    ChangeMethods(true);
}

void CursorEntity::Unbind()
{
    // Init is what makes a cursor the instance and reads the tree handle, so binding again without
    // Init restores neither, and Bind then starts no tree.
    if (m_pInstance == this)
        m_pInstance = nullptr;
    if (m_pAnimTreeAssetHandle)
        m_pAnimTreeAssetHandle->Release();
    m_pAnimTreeAssetHandle = nullptr;
    SetTraversalPlane(nullptr);
    ChangeMethods(false);
    Entity::Unbind();
}

void CursorEntity::ChangeMethods(bool add)
{
    if (add == m_MethodsAdded)
        return;
    Channel* pChannel = GetChannel();
    Channel* pResources = ResourceSystem::Instance()->GetChannel();
    // The flag is still unchanged on this way out, so a later call with the same argument tries
    // again.
    if (!pChannel || !pResources)
        return;
    typedef void (CursorEntity::*Handler)(const ArgList&);
    struct Method
    {
        ArgSig m_Sig;
        Handler m_Handler;
    };
    const std::type_info& handle = typeid(ResourceHandle*);
    const std::type_info& text = typeid(const char*);
    // One table serves both adding and removing, so the two cannot drift apart. Entries that share
    // a name differ in their argument types: ChangeEffectAsset takes either a handle or a text as
    // its second argument. Argument 0 is a handle in all of them, and the handlers read their own
    // data from index 1 on.
    const Method kMethods[] = {
        {ArgSig("StartEffect", handle), &CursorEntity::OnStartEffect},
        {ArgSig("StartEffect", handle, handle), &CursorEntity::OnStartEffectWithAsset},
        {ArgSig("ChangeEffectAsset", handle, handle), &CursorEntity::OnChangeEffectAsset},
        {ArgSig("ChangeEffectAsset", handle, text), &CursorEntity::OnChangeEffectAssetById},
        {ArgSig("StopEffect", handle), &CursorEntity::OnStopEffect},
        {ArgSig("TurnOffEffect", handle), &CursorEntity::OnTurnOffEffect},
        {ArgSig("Deactivate_TurnOffEffect", handle), &CursorEntity::OnDeactivateTurnOffEffect},
        {ArgSig("SwapMaterial", handle, typeid(int), handle), &CursorEntity::OnSwapMaterial},
    };
    const EventMap<CursorEntity> reloaded(ArgSig("PostAssetReloaded", handle), this, &CursorEntity::OnPostAssetReloaded);
    if (add)
        pResources->AddEventListener(reloaded);
    else
        pResources->RemoveEventListener(reloaded);
    for (const Method& method : kMethods)
    {
        if (add)
            pChannel->AddMethod(MethodMap<CursorEntity>(method.m_Sig, this, method.m_Handler));
        else
            pChannel->RemoveMethod(MethodMap<CursorEntity>(method.m_Sig, this, method.m_Handler));
    }
    m_MethodsAdded = add;
}

void CursorEntity::TransformToScreenSpace(Vector& position)
{
    float width = 0.0f;
    float height = 0.0f;
    if (!BackBufferSize(&width, &height))
        return;
    // Moves the origin from the centre with y up to the top left corner with y down. On a 1280 by
    // 720 buffer (320, 180) becomes (320 + 640, 360 - 180) = (960, 180). Without a renderer the
    // position is left as it is.
    position.SetX(position.GetX() + width * 0.5f);
    position.SetY(height * 0.5f - position.GetY());
}

bool CursorEntity::PlaceUnderPointer(float* pSx, float* pSy)
{
    *pSx = 0.0f;
    *pSy = 0.0f;
    InputSystem* pInput = InputSystem::GetIfCreated();
    if (VIPointerState* pPointer = pInput ? pInput->GetPointerState(VIDevice_Joystick, 0, VIJoystick_Pointer) : nullptr)
        pPointer->GetPointerScreenPos(*pSx, *pSy);
    // Zero or less is off the screen (or no pointer): the cursor stays where it was.
    float width = 0.0f;
    float height = 0.0f;
    // Written as a negated test so that a NaN coordinate is refused as well. The height is checked
    // because it divides below.
    if (!(*pSx > 0.0f && *pSy > 0.0f) || !BackBufferSize(&width, &height) || height <= 0.0f)
        return false;
    // The pointer runs from 0 to 1 with y down; this gives pixels from the centre with y up. On a
    // 1280 by 720 buffer (0.75, 0.25) becomes (320, 180).
    const float x = (*pSx - 0.5f) * width;
    const float y = (0.5f - *pSy) * height;
    Renderer* pRenderer = ActiveRenderer();
    const float aspect = pRenderer ? pRenderer->GetAspectRatio() : 0.0f;
    // The model's y is stretched to the display's shape; the screen position is not.
    const float k = aspect > 0.0f ? (width / height) / aspect : 1.0f;
    // A 640 by 480 buffer shown at 16:9 has k = 1.333 / 1.778 = 0.75, so a y of 180 becomes 135
    // for the model. Only the translation changes; rotation and scale stay in the matrix.
    m_CursorWorldMatrix.SetTranslation(Vector(x, y * k, 0.0f));
    if (m_pActiveModelComponent)
        m_pActiveModelComponent->SetWorldMatrix(m_CursorWorldMatrix);
    // Resolve later unprojects this position, so it has to be in pixels from the top left corner
    // and without the stretch.
    Vector screen(x, y, 0.0f);
    TransformToScreenSpace(screen);
    m_CursorScreenPos = screen;
    return true;
}

void CursorEntity::WriteDebugPage(float sx, float sy, float pressure)
{
    DebugOverlay* pOverlay = DebugOverlay::Instance();
    if (pOverlay->GetNumPages() == 0 || !pOverlay->IsPageDisplayed(kPage))
        return;
    pOverlay->SetPage(kPage);
    pOverlay->PrintLine("Screen Position", kGreen);
    pOverlay->PrintLine(kWhite, "X = %f", static_cast<double>(sx));
    pOverlay->PrintLine(kWhite, "Y = %f", static_cast<double>(sy));
    pOverlay->PrintLine(kWhite, "P = %f", static_cast<double>(pressure));
}

void CursorEntity::TickAnimTree(float deltaSeconds)
{
    if (!m_pActiveAnimTreeComponent)
        return;
    m_pActiveAnimTreeComponent->Tick(deltaSeconds);
    Model* pModel = ModelOf(m_pActiveModelComponent);
    // The pose is copied only while a tree plays, so the skeleton keeps the last pose written once
    // the tree has ended.
    if (m_pActiveAnimTreeComponent->IsAnimTreePlaying() && pModel && pModel->GetSkeleton())
        m_pActiveAnimTreeComponent->ApplyPose(pModel->WriteSkeleton());
}

void CursorEntity::PlaceBody()
{
    PhysicsBase* pBody = m_pPhysicsComponent ? m_pPhysicsComponent->GetPhysicsBase() : nullptr;
    if (!pBody)
        return;
    // The body takes the place in the world found by Resolve, not the pixel placement in
    // m_CursorWorldMatrix that the model uses.
    pBody->SnapRootToMatrix(m_CursorWorldSplineMatrix);
    m_pPhysicsComponent->Render();
}

void CursorEntity::Tick(float deltaSeconds)
{
    float sx = 0.0f;
    float sy = 0.0f;
    // Saved before the new reading replaces it, so the pressures of two successive ticks can be
    // compared.
    m_LastPressure = m_Pressure;
    InputSystem* pInput = InputSystem::GetIfCreated();
    VIAnalogStickState* pStick =
        pInput ? pInput->GetAnalogStickState(VIDevice_Joystick, 0, VIJoystick_LeftStick_N) : nullptr;
    // The sign is dropped, so a stick at -0.6 and one at 0.6 both give 0.6. Without a stick the
    // pressure falls to 0 and does not keep its old value.
    m_Pressure = pStick ? std::fabs(pStick->GetAnalogValue(VIAxis_Y)) : 0.0f;
    PlaceUnderPointer(&sx, &sy);
    WriteDebugPage(sx, sy, m_Pressure);
    TickAnimTree(deltaSeconds);
    PlaceBody();
    if (m_pEffectComponent)
    {
        m_pEffectComponent->Tick(deltaSeconds);
        m_pEffectComponent->SetParentMatrix(m_CursorWorldSplineMatrix);
    }
}

void CursorEntity::PauseTick(float deltaSeconds)
{
    float sx = 0.0f;
    float sy = 0.0f;
    // Paused, the placement starts from the identity; the pressure is only shown.
    const Matrix kept = m_CursorWorldMatrix;
    // PlaceUnderPointer sets only the translation, so starting from the identity drops any
    // rotation or scale while paused. When the pointer is off the screen the model was not
    // touched, and the kept matrix is put back to match it. The stored pressures, the body and the
    // effect are left alone here.
    m_CursorWorldMatrix = Math::IdentityMatrix;
    const bool onScreen = PlaceUnderPointer(&sx, &sy);
    if (!onScreen)
        m_CursorWorldMatrix = kept;
    float pressure = 0.0f;
    InputSystem* pInput = InputSystem::GetIfCreated();
    if (onScreen && pInput)
    {
        if (VIAnalogStickState* pStick = pInput->GetAnalogStickState(VIDevice_Joystick, 0, VIJoystick_LeftStick_N))
            pressure = std::fabs(pStick->GetAnalogValue(VIAxis_Y));
    }
    WriteDebugPage(sx, sy, pressure);
    TickAnimTree(deltaSeconds);
}

void CursorEntity::PostTick(float)
{
    if (!m_pPhysicsComponent || !m_pPhysicsComponent->GetState().IsEnabled() || !GetState().IsVisible())
        return;
    PhysicsBase* pBody = m_pPhysicsComponent->GetPhysicsBase();
    // The overlap query below belongs to shape phantoms, so a body of another kind ends the method
    // here.
    hkpShapePhantom* pPhantom = pBody ? dynamic_cast<hkpShapePhantom*>(pBody->GetRootWorldObject()) : nullptr;
    if (!pPhantom)
        return;
    AllocationScope heap(GetHeapID(), "CursorEntity::PostTick");
    ResourceHandleScope self(this);
    // Held until the method returns, so it covers the query and the reading of its results.
    HavokWorldScopedWriteLock lock;
    s_EntityCollector.Reset();
    s_EntityCollector.SetOwner(self.GetHandle());
    // A phantom outside a world has no overlaps to ask for; the collector then stays empty and the
    // loop does nothing.
    if (pPhantom->getWorld())
    {
        // Sorts the phantom's overlaps first, so that the same scene gives its results in the same
        // order from run to run.
        pPhantom->ensureDeterministicOrder();
        pPhantom->getPenetrations(s_EntityCollector);
    }
    char layer[32] = "";
    CollisionLayerToString(CollisionLayer_Cursor, layer, sizeof(layer));
    const ResourceType* pProjectileType = ProjectileEntity::StaticType();
    for (int i = 0; i < s_EntityCollector.m_Found.GetSize(); ++i)
    {
        ResourceHandle* pFound = s_EntityCollector.m_Found[i];
        if (!pFound || !pFound->m_pResource)
            continue;
        Resource* pResource = pFound->m_pResource;
        // This test is what makes the static_cast below valid. Types derived from the projectile
        // pass it too.
        if (!pProjectileType || !pResource->GetResourceType()->IsTypeOf(*pProjectileType))
            continue;
        ProjectileEntity* pShot = static_cast<ProjectileEntity*>(pResource);
        // Only the gumball kind, spelled exactly, is caught by the cursor.
        if (std::strcmp(pShot->GetTypeName(), "Gumball") != 0)
            continue;
        // Sent on the channel of the projectile's type, so a listener there need not know the
        // single shot. The two vectors are fixed values, not taken from the contact. The cast
        // passes the layer as a string pointer and not as a char array.
        pShot->GetResourceType()->GetChannel()->QueueEvent(ArgList("ProjectileCollision", pFound, pShot->GetTypeName(),
                                                                   self.GetHandle(), static_cast<const char*>(layer),
                                                                   Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f)));
    }
    s_EntityCollector.Reset();
}

bool CursorEntity::UnprojectScreen(const Vector& screen, Vector* pNear, Vector* pFar) const
{
    RenderSystem* pRender = RenderSystem::Instance();
    IViewport* pView = pRender ? pRender->GetViewport(kMainViewport) : nullptr;
    Camera* pCamera = pView ? pView->GetCamera() : nullptr;
    if (!pCamera)
        return false;
    ShortRect rect = {};
    pView->GetRect(&rect);
    const float hw = static_cast<float>(rect.m_Right - rect.m_Left) * 0.5f;
    const float hh = static_cast<float>(rect.m_Bottom - rect.m_Top) * 0.5f;
    if (hw <= 0.0f || hh <= 0.0f)
        return false;
    // Turns pixels into the camera's range of -1 to 1 with y up. In a 1280 by 720 viewport (960,
    // 180) gives x = (960 - 640) / 640 = 0.5 and y = -(180 - 360) / 360 = 0.5. The size test above
    // keeps these divisions from meeting zero.
    const float x = (screen.GetX() - hw) / hw;
    const float y = -(screen.GetY() - hh) / hh;
    pCamera->Unproject(pNear, Vector(x, y, 0.0f));
    pCamera->Unproject(pFar, Vector(x, y, kFarDepth));
    return true;
}

bool CursorEntity::IntersectPlane(const Vector& nearPoint, const Vector& farPoint, Vector* pHit) const
{
    if (!m_pTraversalPlaneHandle)
        return false;
    TraversalPlaneEntity* pPlane = GetResourceAs<TraversalPlaneEntity>(m_pTraversalPlaneHandle, __FILE__, __LINE__);
    if (!pPlane)
        return false;
    Vector direction;
    // The direction is brought to length 1 so that the ray's length passed below counts in metres
    // and not in multiples of the distance between the two points.
    Math::Normalize(&direction, farPoint - nearPoint);
    return pPlane->GetRayIntersection(pHit, nearPoint, direction, kPlaneRayLength);
}

void CursorEntity::Resolve()
{
    Vector nearPoint;
    Vector farPoint;
    if (UnprojectScreen(m_CursorScreenPos, &nearPoint, &farPoint))
    {
        // The far point goes in first as the fallback, and a hit on the plane then replaces it.
        // The matrix starts as a copy of the cursor's own, so it keeps that rotation and scale.
        // Without a camera nothing in this block runs and the last positions stand.
        m_CursorWorldPos = farPoint;
        m_CursorWorldSplineMatrix = m_CursorWorldMatrix;
        m_CursorWorldSplineMatrix.SetTranslation(farPoint);
        if (m_pTraversalPlaneHandle)
        {
            Vector hit;
            // A miss keeps the last plane point; the matrix keeps the far point.
            if (IntersectPlane(nearPoint, farPoint, &hit))
            {
                m_CursorWorldSplineMatrix.SetTranslation(hit);
                m_CursorSplinePos = hit;
            }
        }
        else
        {
            m_CursorSplinePos = farPoint;
        }
    }
    if (m_pEffectComponent)
        m_pEffectComponent->SetParentMatrix(m_CursorWorldSplineMatrix);
    if (m_pActiveAnimTreeComponent)
        m_pActiveAnimTreeComponent->Resolve();
}

void CursorEntity::GetTraversalPlanePositionAt(Vector* pOut, const Vector* pScreenPosition)
{
    if (!pOut || !pScreenPosition)
        return;
    Vector nearPoint;
    Vector farPoint;
    if (!UnprojectScreen(*pScreenPosition, &nearPoint, &farPoint))
        return;
    // A miss, or having no plane, gives the far point, while a missing camera has already returned
    // with the output untouched. The cursor's own position does not change, so this can be asked
    // for any pixel.
    Vector hit;
    *pOut = IntersectPlane(nearPoint, farPoint, &hit) ? hit : farPoint;
}

void CursorEntity::SetTraversalPlane(ResourceHandle* pPlane)
{
    // The new reference is taken before the old one is dropped. If the same handle is set again,
    // releasing first could free it while it is still needed.
    if (pPlane)
        pPlane->AddRef();
    if (m_pTraversalPlaneHandle)
        m_pTraversalPlaneHandle->Release();
    m_pTraversalPlaneHandle = pPlane;
}

void CursorEntity::SwapCursor(const char* pPrefix, const char* pAnimTreeName)
{
    char modelName[kComponentNameSize];
    char treeName[kComponentNameSize];
    // An over-long prefix names no look, as an unknown one.
    const bool fits = FormatBounded(modelName, sizeof(modelName), "%sModelComponent", pPrefix) &&
                      FormatBounded(treeName, sizeof(treeName), "%sAnimTreeComponent", pPrefix);
    ModelComponent* pModelComponent = fits ? dynamic_cast<ModelComponent*>(GetComponent(modelName)) : nullptr;
    AnimTreeComponent* pTreeComponent = fits ? dynamic_cast<AnimTreeComponent*>(GetComponent(treeName)) : nullptr;
    // Both parts are found before anything is switched, so a bad prefix leaves the present look
    // running.
    if (!pModelComponent || !pTreeComponent)
    {
        VQASSERT(false, "Invalid component prefix: %s", pPrefix ? pPrefix : "");
        return;
    }
    // The old look is shut down before the new one is enabled. In this order a swap to the look
    // already in use ends with it enabled; the other way round it would end up switched off.
    if (m_pActiveAnimTreeComponent)
    {
        m_pActiveAnimTreeComponent->StopAllAnimTrees();
        m_pActiveAnimTreeComponent->Enable(false);
    }
    if (m_pActiveModelComponent)
        m_pActiveModelComponent->Enable(false);
    m_pActiveModelComponent = pModelComponent;
    m_pActiveAnimTreeComponent = pTreeComponent;
    Model* pModel = ModelOf(pModelComponent);
    PutMaterialsInCursorStage(pModel);
    pModelComponent->Enable(true);
    pTreeComponent->Enable(true);
    // A null name enables the look without starting a tree on it.
    if (pAnimTreeName)
    {
        pTreeComponent->StartAnimTree(pAnimTreeName, 1, 0.0f);
        if (pModel && pModel->GetSkeleton())
            pTreeComponent->ApplyPose(pModel->WriteSkeleton());
    }
    // PlaceUnderPointer moves only the active model, so the new one may still be where it was last
    // used. It is placed now and need not wait for the pointer to be on the screen.
    pModelComponent->SetWorldMatrix(m_CursorWorldMatrix);
}

void CursorEntity::SwapMaterial(int surfaceIndex, const char* pMaterialName)
{
    char id[kMaterialIdSize];
    // An over-long name finds no material: no handle is made for a cut id.
    const bool fits = FormatBounded(id, sizeof(id), "%s.material", pMaterialName);
    // GetHandle gives a reference that this method owns, and it is released at the end whether or
    // not the material turned out to be loaded.
    ResourceHandle* pAssetHandle = fits ? ResourceSystem::Instance()->GetHandle(ResourceID(id)) : nullptr;
    if (!pAssetHandle)
    {
        VQASSERT(pAssetHandle, "%s:  Material not found.", id);
        return;
    }
    MaterialAsset* pMaterial = GetResourceAs<MaterialAsset>(pAssetHandle, __FILE__, __LINE__);
    Model* pModel = ModelOf(m_pActiveModelComponent);
    if (pMaterial)
    {
        // The stage is set before the model gets the material, so the model is not given one that
        // still has its old stage.
        pMaterial->SetRenderOrder(Renderer::RenderStage_Cursors, pMaterial->GetRenderPosition());
        if (pModel)
            pModel->SetMaterialResourceHandle(surfaceIndex, pAssetHandle);
    }
    pAssetHandle->Release();
}

void CursorEntity::StartEffect()
{
    if (!m_pEffectComponent)
        return;
    // Relative to the cursor instance: a second cursor's effect follows the first.
    CursorEntity* pInstance = m_pInstance ? m_pInstance : this;
    ResourceHandleScope instance(pInstance);
    m_pEffectComponent->StartRelativeToResource(instance.GetHandle(), "", true, true);
}

void CursorEntity::StopEffect()
{
    if (m_pEffectComponent)
        m_pEffectComponent->Stop();
}

void CursorEntity::TurnOffEffect(float delay)
{
    if (m_pEffectComponent)
        m_pEffectComponent->TurnOff(delay);
}

void CursorEntity::Deactivate_TurnOffEffect(float delay)
{
    if (m_pEffectComponent)
        m_pEffectComponent->Deactivate_TurnOff(delay);
}

void CursorEntity::OnStartEffect(const ArgList&)
{
    StartEffect();
}

void CursorEntity::OnStartEffectWithAsset(const ArgList& list)
{
    // The asset is changed before the start, so the effect starts with the new one. The handle
    // belongs to the argument list and is not released here.
    if (m_pEffectComponent)
        m_pEffectComponent->SetEffectAsset(list.GetResourceHandle(1));
    StartEffect();
}

void CursorEntity::OnChangeEffectAsset(const ArgList& list)
{
    if (m_pEffectComponent)
        m_pEffectComponent->SetEffectAsset(list.GetResourceHandle(1));
}

void CursorEntity::OnChangeEffectAssetById(const ArgList& list)
{
    const char* pId = list.GetString(1);
    // Asking whether the handle exists comes first, so an unknown id changes nothing and GetHandle
    // is not called for it.
    if (!m_pEffectComponent || !pId || !ResourceSystem::Instance()->DoesHandleExist(ResourceID(pId)))
        return;
    ResourceHandle* pHandle = ResourceSystem::Instance()->GetHandle(ResourceID(pId));
    m_pEffectComponent->SetEffectAsset(pHandle);
    pHandle->Release();
}

void CursorEntity::OnStopEffect(const ArgList&)
{
    StopEffect();
}

void CursorEntity::OnTurnOffEffect(const ArgList& list)
{
    TurnOffEffect(EffectEntity::DelayArgument(list));
}

void CursorEntity::OnDeactivateTurnOffEffect(const ArgList& list)
{
    Deactivate_TurnOffEffect(EffectEntity::DelayArgument(list));
}

void CursorEntity::OnSwapMaterial(const ArgList& list)
{
    ResourceHandle* pMaterial = list.GetResourceHandle(2);
    const char* pId = pMaterial ? pMaterial->GetResourceID().ToString() : "";
    if (!pMaterial || !pMaterial->m_pResource)
    {
        VQASSERT(false, "Resource %s is not loaded", pId);
        return;
    }
    char name[kMaterialNameSize];
    std::snprintf(name, sizeof(name), "%s", pId);
    // SwapMaterial adds .material itself, so the ending is cut here: Red.material becomes Red. The
    // search is for the last dot, so a name with a dot inside, such as a.b.material, keeps a.b.
    if (char* pDot = std::strrchr(name, '.'))
        *pDot = '\0';
    SwapMaterial(list.GetInt(1), name);
}

void CursorEntity::OnPostAssetReloaded(const ArgList& list)
{
    Model* pModel = ModelOf(m_pActiveModelComponent);
    ResourceHandle* pAsset = list.GetResourceHandle(0);
    // Reloads of any asset are heard here, so the handle is compared with the active model's
    // material 0 and others are ignored. The reloaded material is put back in the cursor stage,
    // since the stage is held by the asset.
    if (pModel && pAsset && pModel->GetMaterialResourceHandle(0) == pAsset)
        PutInCursorStage(pAsset);
}
