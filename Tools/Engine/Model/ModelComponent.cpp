/*
 * Gives an entity a drawable model and lets scripts paint on that model's textures. The component
 * creates its model in Init, places it through its local matrix, and adds it to or removes it from
 * the render system as states change. Painting calls first go through EnableDrawing, which
 * prepares the CPU triangles and one texture handle per material, and ModelPainter then works on
 * those. The last brush position and the saved-copy flags carry a stroke from one call to the
 * next. CleanupDrawing ends painting when the component is hidden, unbound or torn down. Saving is
 * only requested here, through events on the entity type's channel.
 */
#include "Tools/Engine/Model/ModelComponent.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/EngineServices.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Model/MaterialAsset.h"
#include "Tools/Engine/Model/Model.h"
#include "Tools/Engine/Model/ModelAsset.h"
#include "Tools/Engine/Model/ModelPainter.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/Model/WiiModel.h"
#include "Tools/Engine/Render/GXUtility.h"
#include "Tools/Engine/Render/RenderSystem.h"

#include <cstdio>

Component::DefaultSerializer<ModelComponent> ModelComponent::s_Serializer("QN.Data.Level.ModelComponentData");

VQ_DEFINE_COMPONENT_TYPE(ModelComponent, "ModelComponent", "Component", &ModelComponent::s_Serializer)

int ModelComponent::s_NumDrawing = 0;

namespace
{
// SaveDrawing takes a picture when the third flag and either of the first two are set. It then
// clears the first two and leaves the third as it was.
RegistryBool s_ScreenShot("Renderer", "ScreenShot", false);
RegistryBool s_ScreenShotTablet("Renderer", "ScreenShotTablet", false);
RegistryBool s_ScreenShotDrawingTextureHack("Renderer", "ScreenShotDrawingTextureHack", false);

/// Texels whose alpha lies below this keep the destination.
const float kCopyAlphaThreshold = 1.0f / 7.0f;

// Gives null for a null handle, for a handle with nothing loaded and for a resource that is not a
// texture.
TextureAsset* LoadedTexture(ResourceHandle* pHandle)
{
    return pHandle && pHandle->m_pResource ? dynamic_cast<TextureAsset*>(pHandle->m_pResource) : nullptr;
}

// The dynamic cast turns a null component, or one of another type, into a null result, so the hook
// can be asked about any component.
Searchable* GetComponentModel(Component* pComponent)
{
    ModelComponent* pModelComponent = dynamic_cast<ModelComponent*>(pComponent);
    return pModelComponent ? pModelComponent->GetModel() : nullptr;
}

// Save and restore return early on any other number, so it never reaches the texture copies as an
// index.
bool IsSlot(int copyIndex)
{
    return copyIndex == ModelComponent::CopySlot_Stroke || copyIndex == ModelComponent::CopySlot_Undo ||
           copyIndex == ModelComponent::CopySlot_Redo || copyIndex == ModelComponent::CopySlot_Free;
}
} // namespace

// The last brush position starts at -1, the value put back by EnableDrawing, ResetDrawing and
// CopyTexture so that a new stroke does not continue an old one.
ModelComponent::ModelComponent()
    : m_pModel(nullptr), m_DrawingEnabled(false), m_DrawingLastX(-1.0f), m_DrawingLastY(-1.0f),
      m_DrawingSavedCopy(false), m_DrawingSavedUndo(false), m_DrawingSavedRedo(false)
{
    // Entities reach their models through the core's hook; there is a model only with a component.
    g_ModelHooks.m_pGetComponentModel = &GetComponentModel;
}

// After a normal Uninit there is nothing left to do: the drawing flag is down and the model
// pointer is null.
ModelComponent::~ModelComponent()
{
    CleanupDrawing();
    if (m_pModel)
    {
        // Freed without Uninit: the render system must not keep the model.
        if (RenderSystem::Instance())
            RenderSystem::Instance()->RemoveRenderable(m_pModel);
        m_pModel->Uninit();
        delete m_pModel;
    }
}

void ModelComponent::Init(ObjectSerializer* pSerializer, Resource* pParent)
{
    {
        // The component's own fields are read inside its namespace. The scope has to close before
        // the model is initialised, because the model reads its fields from the enclosing one.
        SerializerScope scope(Component::GetNamespace(), pSerializer);
        Component::Init(pSerializer, pParent);
    }
    m_pModel = new WiiModel(pParent);
    m_pModel->Init(pSerializer, pParent);
    m_DrawingEnabled = false;
}

void ModelComponent::Uninit()
{
    // The state is dropped while the model still exists, so that StateChanged can take it out of
    // the render system before it is deleted.
    SetState(ObjectState(ObjectState::State_None));
    CleanupDrawing();
    if (m_pModel)
    {
        m_pModel->Uninit();
        delete m_pModel;
        // Cleared so that the destructor does not free the model a second time.
        m_pModel = nullptr;
    }
    Component::Uninit();
}

void ModelComponent::Bind()
{
    Component::Bind();
    if (m_pModel)
        m_pModel->Bind();
}

void ModelComponent::Unbind()
{
    // Unbinding runs in the reverse order of Bind. Painting ends first because CleanupDrawing
    // still has to reach the textures behind its handles.
    CleanupDrawing();
    if (m_pModel)
        m_pModel->Unbind();
    Component::Unbind();
}

// The model is drawn only when the parent and the component are both visible, enabled and not
// force-hidden. Without a parent resource it is not drawn at all.
void ModelComponent::StateChanged()
{
    RenderSystem* pRenderSystem = RenderSystem::Instance();
    Resource* pParent = GetParentResource();
    auto shown = [](ObjectState state) { return state.IsVisible() && !state.IsForceHidden() && state.IsEnabled(); };
    if (pParent && shown(pParent->GetState()) && shown(GetState()))
    {
        if (pRenderSystem && m_pModel)
            pRenderSystem->AddRenderable(m_pModel);
    }
    else
    {
        if (pRenderSystem && m_pModel)
            pRenderSystem->RemoveRenderable(m_pModel);
        // Hiding also ends painting: the stored texture copies are deleted, and the next painting
        // call has to set everything up again.
        CleanupDrawing();
    }
}

void ModelComponent::SetWorldMatrix(const Matrix& world)
{
    if (!m_pModel)
        return;
    Matrix placed;
    // Matrix products do not commute: the local matrix is the first operand and the world matrix
    // the second. Swapping them would put a rotated or offset model somewhere else.
    Math::Multiply(&placed, m_LocalMatrix, world);
    m_pModel->SetWorldMatrix(placed);
}

float ModelComponent::GetBoundingBox(Vector* pCenter, Vector* pHalf) const
{
    return CopyBox(&Model::GetBoundingBox, pCenter, pHalf);
}

float ModelComponent::GetRealBoundingBox(Vector* pCenter, Vector* pHalf) const
{
    return CopyBox(&Model::GetRealBoundingBox, pCenter, pHalf);
}

// Shared by both box getters, which differ only in the Model method they pass. The box is copied
// out, so callers hold no pointers into the model. Without a model the result is 0 and the output
// vectors are left untouched, so callers should initialise them.
float ModelComponent::CopyBox(float (Model::*pGetBox)(const Vector**, const Vector**), Vector* pCenter,
                              Vector* pHalf) const
{
    if (!m_pModel)
        return 0.0f;
    const Vector* pModelCenter = nullptr;
    const Vector* pModelHalf = nullptr;
    const float radius = (m_pModel->*pGetBox)(&pModelCenter, &pModelHalf);
    *pCenter = *pModelCenter;
    *pHalf = *pModelHalf;
    return radius;
}

ResourceHandle* ModelComponent::GetMaterialFromModelSurface(int surface) const
{
    // Scripts pass any number: only the material slots answer.
    if (!m_pModel || surface < 0 || surface >= Model::MaxMaterials)
        return nullptr;
    // The range check above uses the fixed number of slots, not the number of materials this model
    // has.
    return m_pModel->GetMaterialResourceHandle(surface);
}

void ModelComponent::SetMaterialOnModelSurface(int surface, const char* pMaterialName)
{
    if (!m_pModel || surface < 0 || surface >= Model::MaxMaterials)
        return;
    char id[ResourceID::GuidSize];
    // A name of "Wood" becomes "Wood.material", and a null name becomes ".material". A name too
    // long for the buffer is cut short but still terminated.
    std::snprintf(id, sizeof(id), "%s.material", pMaterialName ? pMaterialName : "");
    ResourceHandleScope handle{ResourceID(id)};
    VQASSERT(handle.GetHandle(), "%s:  Material not found.", id);
    // When the material is not found, the surface keeps the one it had.
    if (handle.GetHandle())
        m_pModel->SetMaterialResourceHandle(surface, handle.GetHandle());
}

// Called at the start of nearly every painting operation, so it has to be cheap and harmless to
// repeat: once drawing is enabled it leaves the handles, flags and brush position alone.
void ModelComponent::EnableDrawing()
{
    // Comes before the early return, so an asset that was not there on the first call still gets
    // its CPU triangles on a later one.
    ModelAsset* pAsset = m_pModel ? m_pModel->GetModelAsset() : nullptr;
    if (pAsset)
        pAsset->GenerateCPUModel(0x37D);
    if (m_DrawingEnabled)
        return;
    // The touch buffer is shared by all components that are drawing. The first one allocates it
    // and the last one to clean up frees it.
    if (s_NumDrawing++ == 0)
        TextureAsset::AllocateTouchBuffer();
    m_DrawingEnabled = true;
    m_DrawingLastX = -1.0f;
    m_DrawingLastY = -1.0f;
    m_DrawingSavedCopy = false;
    m_DrawingSavedUndo = false;
    m_DrawingSavedRedo = false;
    // The array is set up once and reused: CleanupDrawing only empties it.
    if (!m_DrawingHandles.IsInitialized())
        m_DrawingHandles.Init(Model::MaxMaterials, -1, INT_MAX);
    m_DrawingHandles.Clear();
    if (!m_pModel)
        return;
    // One entry per material, so painting's index by material id finds its texture; a material that
    // cannot be painted keeps a placeholder.
    ResourceHandleScope empty(ResourceID::m_Empty);
    for (unsigned int i = 0; i < m_pModel->GetNumMaterials(); ++i)
    {
        ResourceHandle* pMaterialHandle = m_pModel->GetSurfaceMaterial(i);
        MaterialAsset* pMaterial = pMaterialHandle && pMaterialHandle->m_pResource
                                       ? dynamic_cast<MaterialAsset*>(pMaterialHandle->m_pResource)
                                       : nullptr;
        // Only the first sampler's texture can be painted. A material without a blend, a texture
        // generator or a sampler yields null here and ends up with the placeholder.
        MaterialAsset::MaterialBlend* pBlend = pMaterial ? pMaterial->GetMaterialBlend() : nullptr;
        ResourceHandle* pTextureHandle =
            pBlend && pBlend->numTexGens && pBlend->numSamplers ? pBlend->pSamplerStates[0].pTextureHandle : nullptr;
        TextureAsset* pTexture = LoadedTexture(pTextureHandle);
        // Other texture formats get the placeholder as well, and no copies are allocated for them.
        if (pTexture && (pTexture->Uses332Palette() || pTexture->IsHicolorTexture()))
        {
            m_DrawingHandles.Add(pTextureHandle);
            pTexture->AllocateCopiesOfTexture();
        }
        else
            m_DrawingHandles.Add(empty.GetHandle());
    }
}

void ModelComponent::CleanupDrawing()
{
    // Several paths may call this one after another. The flag makes the shared count drop once for
    // each time drawing was enabled, so the buffer is not freed under another component.
    if (m_DrawingEnabled)
    {
        if (--s_NumDrawing == 0)
            TextureAsset::DeallocateTouchBuffer();
        // The copies are deleted before the handles are cleared, since the handles are the only
        // way to the textures here.
        for (int i = 0; i < m_DrawingHandles.GetSize(); ++i)
            if (TextureAsset* pTexture = ModelPainter::GetDrawingTexture(m_DrawingHandles, i))
                pTexture->DeleteCopiesOfTexture();
        m_DrawingHandles.Clear();
    }
    m_DrawingEnabled = false;
}

// Skips placeholders and stops at the first real handle. If that handle's texture is not loaded
// the result is null, and later entries are not tried.
TextureAsset* ModelComponent::GetFirstDrawingTexture() const
{
    for (int i = 0; i < m_DrawingHandles.GetSize(); ++i)
        if (!m_DrawingHandles[i]->GetResourceID().IsEmpty())
            return LoadedTexture(m_DrawingHandles[i]);
    return nullptr;
}

void ModelComponent::Paint(ResourceHandle* pBrushTexture, unsigned int tint, float width, float height, float depth,
                           float angle, const Vector& position, bool continueStroke, bool fade)
{
    // Has to run before the stroke is filled in: it builds the triangles and handles used below,
    // and a first call resets the brush position.
    EnableDrawing();
    ModelAsset* pAsset = m_pModel ? m_pModel->GetModelAsset() : nullptr;
    if (!pAsset)
        return;
    PaintBrush brush{LoadedTexture(pBrushTexture), tint, width, height, depth, angle};
    // The painter works on a copy of the stroke state, which is written back afterwards. The undo
    // and redo flags are not part of it.
    PaintStroke stroke;
    stroke.lastX = m_DrawingLastX;
    stroke.lastY = m_DrawingLastY;
    stroke.savedCopy = m_DrawingSavedCopy;
    ModelPainter::Paint(pAsset->GetCPUModel(), m_DrawingHandles, *m_pModel->GetWorldMatrix(), brush, position,
                        continueStroke, fade, &stroke);
    m_DrawingLastX = stroke.lastX;
    m_DrawingLastY = stroke.lastY;
    m_DrawingSavedCopy = stroke.savedCopy;
}

// Ends the current stroke and forgets its saved copy, but leaves the undo and redo flags as they
// are. The last argument is ignored.
void ModelComponent::ResetDrawing(bool clearTexture, unsigned int red, unsigned int green, unsigned int blue,
                                  unsigned int)
{
    EnableDrawing();
    m_DrawingLastX = -1.0f;
    m_DrawingLastY = -1.0f;
    m_DrawingSavedCopy = false;
    for (int i = 0; i < m_DrawingHandles.GetSize(); ++i)
    {
        TextureAsset* pTexture = ModelPainter::GetDrawingTexture(m_DrawingHandles, i);
        if (!pTexture)
            continue;
        if (clearTexture)
        {
            // Colours arrive as 0 to 255 and are written as 0 to 1, so 51 becomes 0.2.
            const float r = static_cast<float>(red) / 255.0f;
            const float g = static_cast<float>(green) / 255.0f;
            const float b = static_cast<float>(blue) / 255.0f;
            for (int y = 0; y < pTexture->GetHeight(); ++y)
                for (int x = 0; x < pTexture->GetWidth(); ++x)
                    pTexture->Write(x, y, r, g, b);
        }
        pTexture->Flush();
    }
}

// Stores a copy of every drawing texture in the slot and notes that the slot is filled.
// CopySlot_Free has no such flag.
void ModelComponent::PaintSaveCopy(int copyIndex)
{
    EnableDrawing();
    if (!IsSlot(copyIndex))
        return;
    ModelPainter::StoreCopies(m_DrawingHandles, static_cast<unsigned int>(copyIndex));
    if (copyIndex == CopySlot_Stroke)
        m_DrawingSavedCopy = true;
    else if (copyIndex == CopySlot_Undo)
        m_DrawingSavedUndo = true;
    else if (copyIndex == CopySlot_Redo)
        m_DrawingSavedRedo = true;
}

void ModelComponent::PaintRestoreCopy(int copyIndex)
{
    EnableDrawing();
    if (!IsSlot(copyIndex))
        return;
    // Stroke, undo and redo can be restored only after a save, and the flag is cleared afterwards,
    // so each save allows one restore. The free slot has no flag and is retrieved on every
    // request.
    bool* pFlag = copyIndex == CopySlot_Stroke ? &m_DrawingSavedCopy
                  : copyIndex == CopySlot_Undo ? &m_DrawingSavedUndo
                  : copyIndex == CopySlot_Redo ? &m_DrawingSavedRedo
                                               : nullptr;
    if (pFlag && !*pFlag)
        return;
    for (int i = 0; i < m_DrawingHandles.GetSize(); ++i)
        if (TextureAsset* pTexture = ModelPainter::GetDrawingTexture(m_DrawingHandles, i))
            pTexture->RetrieveCopyOfTexture(static_cast<unsigned int>(copyIndex));
    if (pFlag)
        *pFlag = false;
}

// Copies on to the first drawing texture only; the textures of other materials are not changed.
void ModelComponent::CopyTexture(const char* pSourceTextureName, bool useAlpha)
{
    EnableDrawing();
    m_DrawingLastX = -1.0f;
    m_DrawingLastY = -1.0f;
    m_DrawingSavedCopy = false;
    TextureAsset* pTextureAsset = GetFirstDrawingTexture();
    if (!pTextureAsset)
    {
        VQASSERT(FALSE, "No drawable texture to use as a destination for Copy");
        return;
    }
    char id[ResourceID::GuidSize];
    std::snprintf(id, sizeof(id), "%s.texture", pSourceTextureName ? pSourceTextureName : "");
    ResourceHandleScope source{ResourceID(id)};
    TextureAsset* pSourceTextureAsset = LoadedTexture(source.GetHandle());
    if (!pSourceTextureAsset)
        return;
    VQASSERT((pTextureAsset->GetWidth() == pSourceTextureAsset->GetWidth()) &&
                 (pTextureAsset->GetHeight() == pSourceTextureAsset->GetHeight()),
             "Can't use ModelComponent::CopyTexture when the maps are different in size");
    // Reading past a smaller source is never right, whatever the answer to the assert.
    if (pTextureAsset->GetWidth() != pSourceTextureAsset->GetWidth() ||
        pTextureAsset->GetHeight() != pSourceTextureAsset->GetHeight())
        return;
    for (int y = 0; y < pTextureAsset->GetHeight(); ++y)
        for (int x = 0; x < pTextureAsset->GetWidth(); ++x)
        {
            float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
            pSourceTextureAsset->Read(x, y, &r, &g, &b, &a);
            // Without alpha every texel counts as opaque and simply replaces the destination.
            if (!useAlpha)
                a = 1.0f;
            if (a < kCopyAlphaThreshold)
                continue;
            if (a >= 1.0f)
            {
                pTextureAsset->Write(x, y, r, g, b);
                continue;
            }
            // The destination is read only for partly transparent texels. A source of 0.8 at alpha
            // 0.25 over 0.4 gives 0.2 + 0.3 = 0.5.
            float dr = 0.0f, dg = 0.0f, db = 0.0f, da = 0.0f;
            pTextureAsset->Read(x, y, &dr, &dg, &db, &da);
            pTextureAsset->Write(x, y, r * a + dr * (1.0f - a), g * a + dg * (1.0f - a), b * a + db * (1.0f - a));
        }
    // One flush after all the texels are written, rather than one for each.
    pTextureAsset->Flush();
}

// Tests the whole line through the pointer against the model's bounding sphere, not its triangles,
// so true means near the model and not necessarily on it. It does not need drawing to be enabled.
bool ModelComponent::IsBrushNearModel(const Vector& cursorScreenPosition)
{
    if (!m_pModel)
        return false;
    Vector3D nearPoint, farPoint;
    Matrix cameraWorld;
    if (!ModelPainter::GetPointerRay(cursorScreenPosition, *m_pModel->GetWorldMatrix(), &nearPoint, &farPoint,
                                     &cameraWorld))
        return false;
    const Vector* pCenter = nullptr;
    const Vector* pHalf = nullptr;
    const float radius = m_pModel->GetBoundingBox(&pCenter, &pHalf);
    const Vector3D center(pCenter->GetX(), pCenter->GetY(), pCenter->GetZ());
    const Vector3D d = nearPoint - farPoint;
    const Vector3D f = farPoint - center;
    // The line meets the sphere when (2 d.f)^2 - 4 (d.d)(f.f - r^2) >= 0, that is when
    // |d x f|^2 <= (d.d) r^2. The far point lies a hundred times out, so the first form loses
    // everything to cancellation in single precision; the second keeps the distance exact.
    const Vector3D cross = Vector3D::CrossProduct(d, f);
    // For d = (0, 0, 100) and f = (3, 0, -50) the cross product is (0, 300, 0), and 90000 <= 10000
    // r^2 holds from r = 3 upwards, which is the line's distance from the centre.
    return Vector3D::DotProduct(cross, cross) <= Vector3D::DotProduct(d, d) * radius * radius;
}

// Only announces the handle; the saving is left to whoever listens on the entity type's channel.
// Without a channel the request is dropped silently.
void ModelComponent::RequestSave(ResourceHandle* pHandle)
{
    Channel* pChannel = ResourceSystem::Instance()->GetResourceTypeChannel(*Entity::StaticType());
    if (pChannel)
        pChannel->SendEvent(ArgList("AssetSaveRequested", pHandle));
}

void ModelComponent::ProcessSaveRequests()
{
    Channel* pChannel = ResourceSystem::Instance()->GetResourceTypeChannel(*Entity::StaticType());
    if (pChannel)
        pChannel->SendEvent(ArgList("ProcessSaveRequests"));
}

// Does not enable drawing. When nothing is being painted the handle list is empty and only the
// closing event is sent.
void ModelComponent::SaveDrawing()
{
    for (int i = 0; i < m_DrawingHandles.GetSize(); ++i)
    {
        ResourceHandle* pHandle = m_DrawingHandles[i];
        if (pHandle->GetResourceID().IsEmpty())
            continue;
        RequestSave(pHandle);
        if ((s_ScreenShot || s_ScreenShotTablet) && s_ScreenShotDrawingTextureHack)
        {
            GXUtility::TakeScreenShotFromTextureAsset(LoadedTexture(pHandle));
            // Clearing both flags inside the loop limits a request to one picture, that of the
            // first real texture.
            s_ScreenShot = false;
            s_ScreenShotTablet = false;
        }
    }
    // Sent once, after the requests for all textures have gone out.
    ProcessSaveRequests();
}

void ModelComponent::CopyPlibTexture(int plibIndex)
{
    char id[ResourceID::GuidSize];
    // The index is padded to two digits, so 3 names "PLIB_03.texture".
    std::snprintf(id, sizeof(id), "PLIB_%02d.texture", plibIndex);
    ResourceHandleScope source{ResourceID(id)};
    ResourceHandleScope destination{ResourceID("PLIB_FE.texture")};
    TextureAsset* pSource = LoadedTexture(source.GetHandle());
    TextureAsset* pDestination = LoadedTexture(destination.GetHandle());
    // Either texture failing to load ends the call before anything is copied or saved.
    if (!pSource || !pDestination)
        return;
    // Only between textures of one format and size: the copy asserts and copies nothing otherwise,
    // and then nothing is saved.
    pDestination->CopyBitsFrom(pSource);
    if (pSource->GetHeader().compFormat != pDestination->GetHeader().compFormat ||
        pSource->GetWidth() != pDestination->GetWidth() || pSource->GetHeight() != pDestination->GetHeight())
        return;
    RequestSave(destination.GetHandle());
    ProcessSaveRequests();
}
