#pragma once
// Puts a model on an entity and makes its textures paintable. It owns one console model instance,
// keeps it in the render system while it and its entity are shown and enabled, and offers what the
// brush and scripts call: drawing set-up, clearing and copying textures, copy slots for undo, redo
// and stroke restore, and the save requests that hand painted textures to the player's store.
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Core/ResourceHandle.h"

class Model;

class ModelComponent : public Component
{
    VQ_DECLARE_COMPONENT_TYPE()
public:
    /// Copy slots of a paintable texture that this component uses.
    enum
    {
        CopySlot_Stroke = 0,
        CopySlot_Undo = 1,
        CopySlot_Redo = 2,
        CopySlot_Free = 4,
    };

    static DefaultSerializer<ModelComponent> s_Serializer;

    ModelComponent();
    ~ModelComponent() override;

    /// Reads the component's fields and the model's; drawing starts disabled.
    void Init(ObjectSerializer* pSerializer, Resource* pParent) override;
    using Component::Init;
    void Uninit() override;
    void Bind() override;
    void Unbind() override;
    /// In the render system while the entity and the component are visible, not force-hidden and
    /// enabled; otherwise out of it, with drawing cleaned up.
    void StateChanged() override;
    /// The model is placed at the local matrix within `world`.
    virtual void SetWorldMatrix(const Matrix& world);

    /// Owned; null before Init.
    Model* GetModel() const { return m_pModel; }
    float GetBoundingBox(Vector* pCenter, Vector* pHalf) const;
    float GetRealBoundingBox(Vector* pCenter, Vector* pHalf) const;
    /// Null outside 0 to 23.
    ResourceHandle* GetMaterialFromModelSurface(int surface) const;
    /// "name.material" on the surface; asserts when there is no such handle. Outside 0 to 23: ignored.
    void SetMaterialOnModelSurface(int surface, const char* pMaterialName);

    /// The first painting operation's set-up: CPU model, touch buffer, copies, drawing entries.
    void EnableDrawing();
    /// Frees the copies (and the touch buffer once no component draws) and forgets the entries.
    void CleanupDrawing();
    bool IsDrawingEnabled() const { return m_DrawingEnabled; }
    /// One entry per material in material order: its first texture when paintable, else the empty id.
    const ResourceHandleList& GetDrawingHandles() const { return m_DrawingHandles; }

    /// One brush stamp; the tint is 0xAARRGGBB, sizes in model units, the angle in radians.
    void Paint(ResourceHandle* pBrushTexture, unsigned int tint, float width, float height, float depth, float angle,
               const Vector& position, bool continueStroke, bool fade);
    /// With `clearTexture`, fills every drawing texture with the colour (0 to 255 each); then flushes.
    /// The last value is not used.
    void ResetDrawing(bool clearTexture, unsigned int red, unsigned int green, unsigned int blue, unsigned int);
    /// Slots 0, 1, 2 and 4; another slot does nothing.
    void PaintSaveCopy(int copyIndex);
    /// Slots 0, 1 and 2 only when saved (then forgotten), slot 4 always; another slot does nothing.
    void PaintRestoreCopy(int copyIndex);
    /// Blends "name.texture" over the first drawing texture; texels of alpha below 1/7 keep the
    /// destination. Without `useAlpha` every texel is copied.
    void CopyTexture(const char* pSourceTextureName, bool useAlpha);
    /// Whether the line through the pointer's ray comes within the model's bounding sphere.
    bool IsBrushNearModel(const Vector& cursorScreenPosition);
    /// Asks the player's store to save every drawing texture.
    void SaveDrawing();
    /// Copies "PLIB_nn.texture" into "PLIB_FE.texture" (same format and size only) and asks for it to
    /// be saved.
    static void CopyPlibTexture(int plibIndex);

    bool HasSavedCopy() const { return m_DrawingSavedCopy; }
    bool HasSavedUndo() const { return m_DrawingSavedUndo; }
    bool HasSavedRedo() const { return m_DrawingSavedRedo; }

private:
    /// "AssetSaveRequested" with the handle on the entity type's channel.
    static void RequestSave(ResourceHandle* pHandle);
    static void ProcessSaveRequests();
    float CopyBox(float (Model::*pGetBox)(const Vector**, const Vector**), Vector* pCenter, Vector* pHalf) const;
    /// The first drawing entry that is a texture, or null.
    class TextureAsset* GetFirstDrawingTexture() const;

    Model* m_pModel;
    bool m_DrawingEnabled;
    ResourceHandleList m_DrawingHandles;
    /// Texture coordinates of the last continuing stamp of the stroke; -1 when there is none.
    float m_DrawingLastX;
    float m_DrawingLastY;
    bool m_DrawingSavedCopy;
    bool m_DrawingSavedUndo;
    bool m_DrawingSavedRedo;

    /// Components with drawing enabled: the shared touch buffer lives while any has.
    static int s_NumDrawing;
};
