/*
 * Places a model in the scene and turns each surface of its mesh into render events. An
 * initialised model is bound, which builds one renderable and one material choice per surface from
 * the loaded mesh asset, plus two skeletons when the rig has bones. Each frame the setup methods
 * copy the live skeleton to the render skeleton and queue those renderables with a material and a
 * sort depth. The renderer later calls back into the renderable, which reads the model's render
 * state and drives the material through to the draw. A reload event for the mesh rebuilds the
 * surfaces, and Uninit gives back the handles.
 */
#include "Tools/Engine/Model/Model.h"

#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Model/MaterialAsset.h"
#include "Tools/Engine/Model/ModelAsset.h"
#include "Tools/Engine/Render/FogComponent.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"

#include <cstring>

namespace
{
// Bind and Unbind both build their listener from this signature, so adding and removing describe
// the same event. The one argument is the handle that OnPostAssetReloaded reads at index 0.
ArgSig PostAssetReloadedSig()
{
    ArgSig sig("PostAssetReloaded");
    sig.AddResourceHandle();
    return sig;
}

// Null while no render system exists, so callers test the result before queuing or drawing.
Renderer* ActiveRendererObject()
{
    RenderSystem* pRenderSystem = RenderSystem::Instance();
    return pRenderSystem ? pRenderSystem->GetRenderer() : nullptr;
}

/// The frame camera's position and look direction; false while there is no renderer or camera.
bool GetFrameView(Renderer** ppRenderer, Vector* pPosition, Vector* pDirection)
{
    // The outputs are written only once both the renderer and its camera are known to exist; on
    // false they are left as the caller had them.
    Renderer* pRenderer = ActiveRendererObject();
    if (!pRenderer || !pRenderer->GetFrameCamera())
        return false;
    pRenderer->GetFrameCamera()->GetPosition(pPosition);
    pRenderer->GetFrameCamera()->GetDirection(pDirection);
    *ppRenderer = pRenderer;
    return true;
}

// Null for a null handle, for a handle whose resource has not loaded, and for a resource of
// another type. Callers can therefore pass a slot straight in.
MaterialAsset* LoadedMaterial(ResourceHandle* pHandle)
{
    return pHandle && pHandle->m_pResource ? dynamic_cast<MaterialAsset*>(pHandle->m_pResource) : nullptr;
}

/// The first fog component of a loaded entity, or null.
FogComponent* FindFog(ResourceHandle* pHandle)
{
    Entity* pEntity = pHandle && pHandle->m_pResource ? dynamic_cast<Entity*>(pHandle->m_pResource) : nullptr;
    if (!pEntity)
        return nullptr;
    // The list is static and keeps its contents between calls. Without the Clear, a search could
    // return a fog component of an entity looked at earlier.
    static ContainerList<Component*> s_Components(4);
    s_Components.Clear();
    pEntity->GetComponents(Component::StaticType(), &s_Components);
    for (int i = 0; i < s_Components.GetSize(); ++i)
        if (FogComponent* pFog = dynamic_cast<FogComponent*>(s_Components[i]))
            return pFog;
    return nullptr;
}

/// The enumeration's text, or null after the assert when level data lacks it.
const char* ReadEnum(ObjectSerializer* pSerializer, const char* pName, const char* pMissing)
{
    // Callers must still handle null, since execution may go on after the assert; Init then falls
    // back to a fixed value.
    const char* pText = pSerializer->GetEnumPointer(pName);
    VQASSERT(pText, "%s", pMissing);
    return pText;
}
} // namespace

// A count of zero still allocates one matrix, while m_NumBones keeps the zero so that Copy moves
// nothing.
Skeleton::Skeleton(u16 numBones) : m_pBones(new Matrix[numBones ? numBones : 1]), m_NumBones(numBones) {}

Skeleton::~Skeleton()
{
    delete[] m_pBones;
}

void Skeleton::Copy(const Skeleton& source)
{
    VQASSERT(m_NumBones == source.m_NumBones,
             "Cannot copy a skeleton if the destination has  a different bone count than the source");
    // Copies the smaller of the two counts, so a mismatch that gets past the assert stays inside
    // both arrays: 10 bones into 8 copies 8.
    const u16 count = m_NumBones < source.m_NumBones ? m_NumBones : source.m_NumBones;
    std::memcpy(static_cast<void*>(m_pBones), source.m_pBones, sizeof(Matrix) * count);
}

// Holds the model and a surface index rather than the surface itself. The model creates these
// objects in LoadModel and deletes them in DeleteSurfaces, so the model pointer is not owned here.
SurfaceRenderable::SurfaceRenderable(Resource* pParentResource, Model* pModel, u16 surfaceIndex)
    : Renderable(pParentResource), m_pModel(pModel), m_SurfaceIndex(surfaceIndex)
{
}

SurfaceRenderable::~SurfaceRenderable() {}

const Matrix* SurfaceRenderable::GetWorldMatrix()
{
    return m_pModel->GetWorldMatrix();
}

// Draws one surface with the material carried by the render event, which need not be the model's
// own: the shadow passes queue the same renderable with the renderer's shadow materials. State is
// set first, then lights, id, matrices and colour, and the draw comes last.
void SurfaceRenderable::PerformRenderEvent(ResourceHandle* pMaterialHandle)
{
    MaterialAsset* pMaterial = LoadedMaterial(pMaterialHandle);
    if (!pMaterial)
        return;
    Renderer* pRenderer = ActiveRendererObject();
    Model* pModel = m_pModel;
    // Fog is looked up only when there is a renderer, so a non-null pFog also proves that
    // pRenderer can be used for the push and the pop.
    FogComponent* pFog = pRenderer ? FindFog(pModel->GetOverrideFog()) : nullptr;
    if (pFog)
    {
        pModel->SetCustomFarClip(pFog->GetDesc().endDistance);
        pRenderer->PushFog(pFog->GetDesc());
    }

    pModel->SetStates(pMaterialHandle, m_SurfaceIndex);
    pMaterial->SetStates(pModel->GetModelResourceHandle(), pMaterialHandle);
    pMaterial->SetLights(pModel->GetLightContainer(), &pModel->GetRenderMatrix());
    // The shift leaves the two lowest bits clear. The highest custom id, 63, becomes 252 and still
    // fits in a byte.
    pMaterial->SetObjectId(pModel->GetObjectId() << 2);
    pMaterial->SetMatrices(&pModel->GetRenderMatrix());

    Vector color;
    // 16 is the byte size of four floats. The parameter is left alone when no modulation is
    // enabled.
    if (pModel->EvaluateModulatedColor(&color))
        pMaterial->SetParameter("g_ModColor", &color, 16);

    ModelAsset* pAsset = pModel->GetModelAsset();
    // The index was fixed when the renderable was built, so it is checked against the asset as it
    // is now. Static models ask the material to cull sub-surfaces; other render types pass 0.
    if (pAsset && m_SurfaceIndex < pAsset->GetNumSurfaces())
        pMaterial->Draw(pAsset->GetSurface(m_SurfaceIndex), pModel->GetRenderType() == RenderType_Static ? 1 : 0);

    // Matches the push above. The one early return comes before the push, so the fog stack is
    // balanced on each path.
    if (pFog)
        pRenderer->PopFog();
}

Model::Model(Resource* pParentResource)
    : Renderable(pParentResource), m_WorldMatrix(Math::IdentityMatrix), m_BoundingBoxCenter(Math::ZeroVector),
      m_BoundingBoxHalf(Math::ZeroVector), m_BoundingRadius(0.0f), m_RealBoundingBoxCenter(Math::ZeroVector),
      m_RealBoundingBoxHalf(Math::ZeroVector), m_RealBoundingRadius(0.0f), m_CameraFace(CameraFace_None),
      m_pSkeleton(nullptr), m_pRenderSkeleton(nullptr), m_pSurfaceRenderables(nullptr), m_pOverrideFog(nullptr),
      m_pModelResourceHandle(nullptr), m_pMaterialResourceHandle(), m_pDefaultMaterial(nullptr), m_NumMaterials(0),
      m_ModulationFinishQueued(false), m_BorrowedModelHandle(false), m_Listening(false)
{
    ClearModulation();
}

// Frees surfaces and skeletons only. The references held on handles are given back in Uninit,
// which has to run first.
Model::~Model()
{
    DeleteSurfaces();
}

void Model::ClearModulation()
{
    m_ModulatedColor.start = Math::ZeroVector;
    m_ModulatedColor.end = Math::ZeroVector;
    m_ModulatedColor.interpolateTime = 0.0f;
    m_ModulatedColor.startTime = 0.0f;
    m_ModulatedColor.enable = 0;
    m_ModulationFinishQueued = false;
}

// The pointers lead into the model itself: they last as long as it does, and the values behind
// them change when LoadModel or SetBoundingBox runs.
float Model::GetBoundingBox(const Vector** ppCenter, const Vector** ppHalf)
{
    *ppCenter = &m_BoundingBoxCenter;
    *ppHalf = &m_BoundingBoxHalf;
    return m_BoundingRadius;
}

float Model::GetRealBoundingBox(const Vector** ppCenter, const Vector** ppHalf)
{
    *ppCenter = &m_RealBoundingBoxCenter;
    *ppHalf = &m_RealBoundingBoxHalf;
    return m_RealBoundingRadius;
}

// Replaces the bounding box but not the real one, and lasts until the next LoadModel copies the
// asset's box over it. The radius is the length of the half extents, so a half of (1, 2, 2) gives
// 3.
void Model::SetBoundingBox(const Vector& center, const Vector& half)
{
    m_BoundingBoxCenter = center;
    m_BoundingBoxHalf = half;
    m_BoundingRadius = Math::Magnitude(half);
}

void Model::Init(ObjectSerializer* pSerializer, Resource* pParent)
{
    m_WorldMatrix = Math::IdentityMatrix;
    ClearModulation();
    m_pParentResource = pParent;
    bool castShadow = true;
    bool receiveShadow = true;
    bool receiveLight = true;
    pSerializer->ReadBool("CastShadow", &castShadow);
    pSerializer->ReadBool("ReceiveShadow", &receiveShadow);
    pSerializer->ReadBool("ReceiveLight", &receiveLight);
    pSerializer->ReadResourceHandle("ModelAsset", &m_pModelResourceHandle, false);
    // This handle is the model's own reference, so Uninit releases it, unlike one passed to the
    // other Init.
    m_BorrowedModelHandle = false;
    ResourceID fogId = ResourceID::m_Empty;
    pSerializer->ReadResourceID("OverrideFog", &fogId);
    // The handle is a reference that Uninit or Bind later releases. It is fetched even when the
    // level names no fog, using the empty id.
    m_pOverrideFog = ResourceSystem::Instance()->GetHandle(fogId);
    SetCastShadow(castShadow ? 1 : 0);
    SetReceiveShadow(receiveShadow ? 1 : 0);
    SetReceiveLight(receiveLight ? 1 : 0);

    // A missing enumeration keeps its fixed value: the conversions are never handed a missing text.
    const char* pRenderType =
        ReadEnum(pSerializer, "RenderType", "An entity has no render type parameter, the level must be reexported");
    SetRenderType(pRenderType ? RenderTypeFromString(pRenderType) : RenderType_Static);
    int customObjectId = 1;
    pSerializer->ReadInt("CustomObjectId", &customObjectId);
    const char* pIdType =
        ReadEnum(pSerializer, "ObjectIdType", "An entity has no object id parameter, the level must be reexported");
    ObjectIdType idType = pIdType ? ObjectIdTypeFromString(pIdType) : ObjectIdType_Static;
    VQASSERT(customObjectId >= 1 && customObjectId <= 32, "Custom object id numbers must be between 1 and 32!");
    // Out of range would write past the frame's 6-bit id (or onto the background's 0).
    if (customObjectId < 1)
        customObjectId = 1;
    if (customObjectId > 32)
        customObjectId = 32;
    // Custom ids 1 to 32 are moved to 32 to 63, the upper half of a 6-bit range: 1 becomes 32 and
    // 32 becomes 63.
    SetObjectIdType(idType, customObjectId + 31);
    const char* pFacing =
        ReadEnum(pSerializer, "CameraFacing", "An entity has no camera face parameter, the level must be reexported");
    m_CameraFace = pFacing ? CameraFaceFromString(pFacing) : CameraFace_None;

    ResourceHandleList materials(MaxMaterials, -1, INT_MAX);
    pSerializer->ReadResourceHandleArray("MaterialAssets", &materials);
    // The position in the list is the surface number the material belongs to. Entries past the
    // last slot are ignored.
    for (int i = 0; i < materials.GetSize() && i < MaxMaterials; ++i)
        SetMaterialResourceHandle(i, materials[i]);
}

// For a model made in code rather than read from level data. The handle is borrowed: no reference
// is added and Uninit does not release it, so the caller must keep it alive until then. Material
// slots are left as they are.
void Model::Init(ResourceHandle* pModelHandle)
{
    m_WorldMatrix = Math::IdentityMatrix;
    ClearModulation();
    m_pOverrideFog = ResourceSystem::Instance()->GetHandle(ResourceID::m_Empty);
    m_pModelResourceHandle = pModelHandle;
    m_BorrowedModelHandle = true;
}

void Model::Uninit()
{
    // A model freed without Unbind must not stay behind as a listener.
    Unbind();
    if (m_pOverrideFog)
        m_pOverrideFog->Release();
    m_pOverrideFog = nullptr;
    // Taken by reference so that each slot is cleared as well as released; a second Uninit then
    // finds nothing to release.
    for (ResourceHandle*& pHandle : m_pMaterialResourceHandle)
    {
        if (pHandle)
            pHandle->Release();
        pHandle = nullptr;
    }
    if (m_pDefaultMaterial)
        m_pDefaultMaterial->Release();
    m_pDefaultMaterial = nullptr;
    // A borrowed handle belongs to the caller, and releasing it here would drop a reference the
    // model never took.
    if (m_pModelResourceHandle && !m_BorrowedModelHandle)
        m_pModelResourceHandle->Release();
    m_pModelResourceHandle = nullptr;
    DeleteSurfaces();
}

void Model::DeleteSurfaces()
{
    if (m_pSurfaceRenderables)
    {
        // m_NumMaterials is the length of the renderable array, so it must stay unchanged until
        // this loop has run and is reset only at the end.
        for (unsigned int i = 0; i < m_NumMaterials; ++i)
            delete m_pSurfaceRenderables[i];
        delete[] m_pSurfaceRenderables;
    }
    m_pSurfaceRenderables = nullptr;
    delete m_pSkeleton;
    delete m_pRenderSkeleton;
    m_pSkeleton = nullptr;
    m_pRenderSkeleton = nullptr;
    m_NumMaterials = 0;
}

void Model::Bind()
{
    // The flag keeps a repeated Bind from registering a second listener, which would rebuild the
    // surfaces twice for one reload.
    if (!m_Listening)
    {
        ResourceSystem::Instance()->GetChannel()->AddEventListener(
            EventMap<Model>(PostAssetReloadedSig(), this, &Model::OnPostAssetReloaded));
        m_Listening = true;
    }
    // Builds nothing if the mesh is not loaded yet. The listener is already registered, so a later
    // reload event for the same handle can still build it.
    LoadModel(m_pModelResourceHandle);

    if (m_pOverrideFog && m_pOverrideFog->m_pResource)
    {
        if (FogComponent* pFog = FindFog(m_pOverrideFog))
            SetCustomFarClip(pFog->GetDesc().endDistance);
        else
        {
            VQASSERT(FALSE, "Override fog resource does not have a fog component for model: %s",
                     m_pModelResourceHandle ? m_pModelResourceHandle->GetResourceID().ToString() : "");
            // The wrong resource is let go and the empty handle takes its place, so later draws do
            // not search it again and Uninit still has one reference to release.
            m_pOverrideFog->Release();
            m_pOverrideFog = ResourceSystem::Instance()->GetHandle(ResourceID::m_Empty);
        }
    }
}

void Model::Unbind()
{
    if (m_Listening)
        ResourceSystem::Instance()->GetChannel()->RemoveEventListener(
            EventMap<Model>(PostAssetReloadedSig(), this, &Model::OnPostAssetReloaded));
    m_Listening = false;
}

ModelAsset* Model::GetModelAsset() const
{
    ResourceHandle* pHandle = m_pModelResourceHandle;
    return pHandle && pHandle->m_pResource ? dynamic_cast<ModelAsset*>(pHandle->m_pResource) : nullptr;
}

// Starts from an empty model each time, which makes it usable for the first load and for a reload.
// When the asset is not available the model is left with no surfaces, and the setup loops then
// queue nothing.
void Model::LoadModel(ResourceHandle* pModelHandle)
{
    DeleteSurfaces();
    ModelAsset* pAsset =
        pModelHandle && pModelHandle->m_pResource ? dynamic_cast<ModelAsset*>(pModelHandle->m_pResource) : nullptr;
    if (!pAsset)
        return;
    const unsigned int numSurfaces = pAsset->GetNumSurfaces();
    const u16 numBones = pAsset->GetRig().GetNumBones();
    if (numBones)
    {
        // Two skeletons are kept so that drawing reads the pose copied at setup, apart from the
        // one that is written to. Both start as identity.
        m_pSkeleton = new Skeleton(numBones);
        m_pRenderSkeleton = new Skeleton(numBones);
        for (u16 i = 0; i < numBones; ++i)
            m_pSkeleton->WriteBones()[i] = Math::IdentityMatrix;
        m_pRenderSkeleton->Copy(*m_pSkeleton);
    }

    VQASSERT(numSurfaces <= MaxMaterials, "A model has %u surfaces, more than its %d material slots", numSurfaces,
             static_cast<int>(MaxMaterials));
    ResourceHandleScope defaultMaterial{ResourceID("default.material")};
    m_pSurfaceRenderables = new SurfaceRenderable*[numSurfaces ? numSurfaces : 1];
    for (unsigned int i = 0; i < numSurfaces; ++i)
    {
        m_pSurfaceRenderables[i] = new SurfaceRenderable(m_pParentResource, this, static_cast<u16>(i));
        // Surfaces beyond the material slots share one default material. The extra reference keeps
        // it after the local scope ends, and it is fetched once and kept across reloads until
        // Uninit.
        if (i >= MaxMaterials)
        {
            if (!m_pDefaultMaterial)
            {
                m_pDefaultMaterial = defaultMaterial.GetHandle();
                m_pDefaultMaterial->AddRef();
            }
        }
        else if (!LoadedMaterial(m_pMaterialResourceHandle[i]))
            SetMaterialResourceHandle(static_cast<int>(i), defaultMaterial.GetHandle());
    }
    // Set after the loop, once each entry of the array has been filled, because DeleteSurfaces
    // deletes this many entries.
    m_NumMaterials = numSurfaces;

    m_BoundingBoxCenter = pAsset->GetBoundingBoxCenter();
    m_BoundingBoxHalf = pAsset->GetBoundingBoxHalf();
    m_BoundingRadius = pAsset->GetBoundingRadius();
    m_RealBoundingBoxCenter = pAsset->GetRealBoundingBoxCenter();
    m_RealBoundingBoxHalf = pAsset->GetRealBoundingBoxHalf();
    m_RealBoundingRadius = pAsset->GetRealBoundingRadius();
}

void Model::OnPostAssetReloaded(const ArgList& args)
{
    // The event arrives for any reloaded asset on the channel, so handles other than this model's
    // mesh are ignored.
    if (args.GetResourceHandle(0) != m_pModelResourceHandle)
        return;
    DeleteSurfaces();
    LoadModel(m_pModelResourceHandle);
}

void Model::SetMaterialResourceHandle(int index, ResourceHandle* pHandle)
{
    if (index < 0 || index >= MaxMaterials)
        return;
    // The new handle gains its reference before the old one loses its own. Setting the same handle
    // again would otherwise risk dropping its last reference. Null empties the slot, and an index
    // out of range changes nothing.
    if (pHandle)
        pHandle->AddRef();
    if (m_pMaterialResourceHandle[index])
        m_pMaterialResourceHandle[index]->Release();
    m_pMaterialResourceHandle[index] = pHandle;
}

ResourceHandle* Model::GetMaterialResourceHandle(int index) const
{
    return index >= 0 && index < MaxMaterials ? m_pMaterialResourceHandle[index] : nullptr;
}

// Slots cover the first MaxMaterials surfaces; higher ones get the shared default, which is null
// until LoadModel has met such a surface.
ResourceHandle* Model::GetSurfaceMaterial(unsigned int surface) const
{
    return surface < MaxMaterials ? m_pMaterialResourceHandle[surface] : m_pDefaultMaterial;
}

void Model::SetModulatedColor(const ModulatedColor& color)
{
    m_ModulatedColor = color;
    // Lets the new colour change report its own end, even if the previous one already did.
    m_ModulationFinishQueued = false;
}

// Gives the colour for the current engine time, or false when modulation is off. With start time
// 2, duration 4 and the clock at 3, f is 0.25, a quarter of the way from start to end. The end
// colour stays in force after the finish, because enable is not cleared here.
bool Model::EvaluateModulatedColor(Vector* pColor)
{
    if (!m_ModulatedColor.enable)
        return false;
    // A duration of zero skips the division and goes straight to the end colour.
    float f = 1.0f;
    if (m_ModulatedColor.interpolateTime != 0.0f)
        f = (Engine::Instance()->GetTimestamp() - m_ModulatedColor.startTime) / m_ModulatedColor.interpolateTime;
    if (f >= 1.0f)
    {
        f = 1.0f;
        // This runs for each surface drawn, so the flag limits the finish event to one per
        // modulation. A model without a parent resource has nobody to send it from and queues
        // none.
        if (!m_ModulationFinishQueued && m_pParentResource)
        {
            m_ModulationFinishQueued = true;
            ResourceHandleScope owner(m_pParentResource);
            owner.GetHandle()->GetChannel()->QueueEvent(ArgList("ModulateColorFinished", owner.GetHandle()));
        }
    }
    Math::Lerp(pColor, m_ModulatedColor.start, m_ModulatedColor.end, f);
    return true;
}

Model::CameraFace Model::CameraFaceFromString(const char* pName)
{
    // The position in this table is the enumeration value, so the order must follow CameraFace:
    // "RotateOnYOnly" returns 2. Unknown or null text asserts and falls back to no facing.
    static const char* const kNames[] = {"None", "RotateOnXYZ", "RotateOnYOnly", "RotateOnXOnly"};
    for (int i = 0; i < 4; ++i)
        if (pName && std::strcmp(kNames[i], pName) == 0)
            return static_cast<CameraFace>(i);
    VQASSERT(FALSE, "No render type enum for %s", pName ? pName : "");
    return CameraFace_None;
}

// The result starts as a copy of the input and stays so when there is no camera or no facing mode.
// The input is read again after the output is written, so the two must be different matrices.
void Model::DoCameraFacing(Matrix* pOut, const Matrix& in) const
{
    *pOut = in;
    Renderer* pRenderer = ActiveRendererObject();
    if (!pRenderer || !pRenderer->GetFrameCamera())
        return;
    const Matrix& camera = pRenderer->GetFrameCamera()->GetWorldMatrix();
    Vector d;
    // Unit direction from the model towards the camera.
    Math::Normalize(&d, camera.GetTranslation() - in.GetTranslation());
    switch (m_CameraFace)
    {
    case CameraFace_RotateOnXYZ:
    {
        Vector r;
        Math::Multiply(&r, camera.GetRight(), Vector(-1.0f, 1.0f, -1.0f));
        Vector u;
        // Two cross products make the axes perpendicular: up comes from the view direction and the
        // camera's right, then right is rebuilt from up and the direction.
        Math::CrossProduct(&u, d, r);
        Math::Normalize(&u, u);
        Math::CrossProduct(&r, u, d);
        Math::Normalize(&r, r);
        Matrix facing = Math::IdentityMatrix;
        facing.SetRight(r);
        facing.SetUp(u);
        facing.SetLook(d);
        facing.SetTranslation(in.GetTranslation());
        Matrix rotation = in;
        // The placement's translation is already in the facing matrix, so it is removed here;
        // otherwise it would be turned by the facing and added a second time.
        rotation.SetTranslation(Math::ZeroVector);
        Math::Multiply(pOut, rotation, facing);
        break;
    }
    case CameraFace_RotateOnXOnly:
    case CameraFace_RotateOnYOnly:
    {
        const bool onX = m_CameraFace == CameraFace_RotateOnXOnly;
        Matrix inverse;
        // Works in the model's local space, where the permitted axis is simply X or Y. Zeroing
        // that component leaves the part of each direction that a turn about the axis can change.
        Math::Inverse(&inverse, in);
        Vector a;
        Vector z;
        Math::Rotate(&a, d, inverse);
        Math::Rotate(&z, Vector(0.0f, 0.0f, 1.0f), inverse);
        if (onX)
        {
            a.SetX(0.0f);
            z.SetX(0.0f);
        }
        else
        {
            a.SetY(0.0f);
            z.SetY(0.0f);
        }
        Math::Normalize(&a, a);
        Math::Normalize(&z, z);
        // The arc cosine gives an angle without a sign, so the side the camera is on, read back in
        // world space, decides it. For Y with an identity placement, a camera along +X gives a
        // quarter turn, and one along -X gives the same turn negated.
        float angle = Math::ACos(Math::DotProduct(z, a));
        Vector back;
        Math::Rotate(&back, a, in);
        if (onX ? back.GetY() > 0.0f : back.GetX() < 0.0f)
            angle = -angle;
        Matrix rotation;
        if (onX)
            Math::RotationX(&rotation, angle);
        else
            Math::RotationY(&rotation, angle);
        // The turn goes before the placement, so it happens about the model's own axis and origin.
        Math::Multiply(pOut, rotation, in);
        break;
    }
    default:
        break;
    }
}

void Model::SetupRenderEvent()
{
    Renderable::SetupRenderEvent();
    Renderer* pRenderer = nullptr;
    Vector cameraPosition;
    Vector cameraDirection;
    if (!GetFrameView(&pRenderer, &cameraPosition, &cameraDirection))
        return;

    if (m_CameraFace != CameraFace_None)
    {
        // Only the render matrix faces the camera; the world matrix stays as placed.
        const Matrix world = m_WorldMatrix;
        DoCameraFacing(&m_WorldMatrix, world);
        // The copy takes no argument and reads the world matrix, which is why the facing result is
        // stored there for a moment and the placed matrix is put back right after.
        CopyToRenderMatrix();
        m_WorldMatrix = world;
    }
    if (m_pSkeleton)
        m_pRenderSkeleton->Copy(*m_pSkeleton);

    ModelAsset* pAsset = GetModelAsset();
    for (unsigned int i = 0; i < m_NumMaterials; ++i)
    {
        ResourceHandle* pHandle = GetSurfaceMaterial(i);
        MaterialAsset* pMaterial = LoadedMaterial(pHandle);
        if (!pMaterial)
            continue;
        const Renderer::RenderStage stage = pMaterial->GetRenderStage();
        float depth = pMaterial->GetRenderPosition();
        // In these two stages the material's fixed position gives way to a depth measured from the
        // camera. Other stages keep the position set on the material.
        if ((stage == Renderer::RenderStage_Opaque || stage == Renderer::RenderStage_Transparency) && pAsset &&
            i < pAsset->GetNumSurfaces())
        {
            Vector center;
            Vector half;
            pAsset->GetSurface(i)->GetBoundingBox(&center, &half);
            Vector placed;
            Math::Transform(&placed, center, m_WorldMatrix);
            // Distance along the view direction, not straight-line distance: with the camera at
            // the origin looking along +Z, a centre at (3, 0, 10) has depth 10. It is negative
            // behind the camera.
            depth = Math::DotProduct(cameraDirection, placed - cameraPosition);
        }
        pRenderer->Insert(stage, Renderer::RenderEventDesc(m_pSurfaceRenderables[i], pHandle, depth));
    }
}

void Model::SetupShadowMapRenderEvent()
{
    Renderer* pRenderer = ActiveRendererObject();
    if (!pRenderer)
        return;
    if (m_pSkeleton)
        m_pRenderSkeleton->Copy(*m_pSkeleton);
    // The renderer's caster material replaces the surface materials, and depth is 0 throughout
    // because no camera distance is worked out for this pass.
    for (unsigned int i = 0; i < m_NumMaterials; ++i)
        pRenderer->Insert(
            Renderer::RenderStage_Custom1,
            Renderer::RenderEventDesc(m_pSurfaceRenderables[i], pRenderer->GetShadowCasterMaterial(), 0.0f));
}

void Model::SetupShadowReceiverRenderEvent()
{
    Renderer* pRenderer = nullptr;
    Vector cameraPosition;
    Vector cameraDirection;
    if (!GetFrameView(&pRenderer, &cameraPosition, &cameraDirection))
        return;
    // Measured to the model's origin, so all its surfaces share one depth here, unlike the
    // per-surface centres of SetupRenderEvent.
    const float depth = Math::DotProduct(cameraDirection, m_WorldMatrix.GetTranslation() - cameraPosition);
    if (m_pSkeleton)
        m_pRenderSkeleton->Copy(*m_pSkeleton);
    for (unsigned int i = 0; i < m_NumMaterials; ++i)
        pRenderer->Insert(
            Renderer::RenderStage_Custom1,
            Renderer::RenderEventDesc(m_pSurfaceRenderables[i], pRenderer->GetShadowReceiverMaterial(), depth));
}
