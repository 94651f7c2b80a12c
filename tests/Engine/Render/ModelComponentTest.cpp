/*
 * Exercises a model component through its public calls: when its model is registered for drawing,
 * where it is placed, which materials it takes, and how its textures are painted, saved, copied
 * and restored. Tests usually make an entity and a model, act on the component, and then read the
 * result back from the paint texture, the search hierarchy or the event log. Because the component
 * paints into the registered texture asset itself, the fixture's pointer to that asset sees the
 * painted texels. Painting tests clear the texture to a known colour first and compare whole byte
 * snapshots afterwards.
 */
#include "Tools/Engine/Model/ModelComponent.h"

#include "Tools/Engine/Core/IViewport.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/Render/Viewport.h"
#include "tests/Engine/Render/ModelTestSupport.h"

#include <cstring>
#include <memory>

namespace
{
// Adds the paint texture and stencil helpers to the shared model fixture. m_pPaint is a plain
// pointer to an asset registered by id, while m_Texels owns the raw texel arrays of the stencils
// until the fixture is destroyed.
class ModelComponentTest : public ModelTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since the lookup below needs the paint texture to be
        // registered. A fatal failure in SetUp makes the test framework skip the test body, so
        // tests can use m_pPaint without a null check.
        ModelTest::SetUp();
        m_pPaint = dynamic_cast<TextureAsset*>(Registered("PaintRGB565.texture"));
        ASSERT_NE(nullptr, m_pPaint);
    }

    Resource* Registered(const char* pId)
    {
        // The handle is released on return, so the caller gets a bare pointer that is valid only
        // while something else keeps the resource alive.
        ResourceHandleScope handle{ResourceID(pId)};
        return handle.GetHandle()->m_pResource;
    }
    static float Red(const TextureAsset* pTexture, int x, int y)
    {
        // Starts at -1, outside the colour range, so a read that writes nothing cannot pass for
        // black or white. The other channels exist only because Read takes pointers to them.
        float r = -1.0f, g, b, a;
        pTexture->Read(x, y, &r, &g, &b, &a);
        return r;
    }
    static std::vector<u8> Bytes(const TextureAsset* pTexture)
    {
        // Makes a copy rather than a view, so a snapshot taken before painting keeps its old
        // content for the later comparison.
        return std::vector<u8>(pTexture->GetBlock(), pTexture->GetBlock() + pTexture->GetHeader().totalSize);
    }
    /// A 16 x 16 colour-index texture without palette registered as "name": each texel reads white
    /// with alpha index / 255.
    TextureAsset* MakeStencil(const char* pName, u8 alpha, u16 size = 16)
    {
        // The texture is handed a raw pointer to these texels, so the array is kept in the fixture
        // instead of in a local that would end with this call.
        m_Texels.emplace_back(new u8[size * size]);
        // An 8-bit index takes one byte per texel, so size * size bytes cover the whole image: 256
        // for the default 16, 64 for a size of 8.
        std::memset(m_Texels.back().get(), alpha, size * size);
        TextureAsset* pTexture = new TextureAsset;
        pTexture->Init(size, size, GX_TF_C8, m_Texels.back().get(), false, pName);
        ResourceSystem::Instance()->AddResource(pTexture);
        m_Assets.push_back(pTexture);
        return pTexture;
    }
    static void SetAlpha(TextureAsset* pTexture, int x, int y, u8 alpha)
    {
        // GX stores C8 texels in tiles of 8 x 4, so y * width + x is in general the wrong byte.
        // The offset has to come from C8Offset.
        pTexture->GetData()[TextureAsset::C8Offset(pTexture->GetWidth(), x, y)] = alpha;
    }

    TextureAsset* m_pPaint = nullptr;
    std::vector<std::unique_ptr<u8[]>> m_Texels;
};

TEST_F(ModelComponentTest, TheModelIsDrawnWhileTheEntityAndTheComponentAreShown)
{
    Entity* pEntity = MakeEntity("Crate");
    ModelComponent* pComponent = MakeModel(pEntity, "Crate");
    RenderableSearch* pSearch = m_pSystem->GetSearchHierarchy();
    EXPECT_TRUE(pSearch->IsRegistered(pComponent->GetModel()));
    // Drawing is switched on here to show that hiding the entity ends it as well as taking the
    // model out of the search.
    pComponent->EnableDrawing();
    pEntity->Show(false);
    EXPECT_FALSE(pSearch->IsRegistered(pComponent->GetModel()));
    EXPECT_FALSE(pComponent->IsDrawingEnabled());
    pEntity->Show(true);
    EXPECT_TRUE(pSearch->IsRegistered(pComponent->GetModel()));
    pComponent->Enable(false);
    EXPECT_FALSE(pSearch->IsRegistered(pComponent->GetModel()));
    // The hidden state is set while the component is disabled, so two separate reasons now keep
    // the model out. Enabling removes one of them and the model must stay out; it returns only
    // once the state is plain active again.
    ObjectState hidden = ObjectState::Activate();
    hidden.SetForceHidden(true);
    pComponent->SetState(hidden);
    EXPECT_FALSE(pSearch->IsRegistered(pComponent->GetModel()));
    pComponent->Enable(true);
    EXPECT_FALSE(pSearch->IsRegistered(pComponent->GetModel()));
    pComponent->SetState(ObjectState::Activate());
    EXPECT_TRUE(pSearch->IsRegistered(pComponent->GetModel()));
}

TEST_F(ModelComponentTest, TheModelIsPlacedAtTheLocalMatrixWithinTheWorld)
{
    ModelComponent* pComponent = MakeModel(MakeEntity("Crate"), "Crate");
    Matrix world = Math::IdentityMatrix;
    world.SetTranslation(Vector(2.0f, 0.0f, 0.0f));
    pComponent->SetWorldMatrix(world);
    // The world matrix moves by (2, 0, 0) and the result is (2, 1, 0), so the remaining (0, 1, 0)
    // comes from the model's local matrix.
    EXPECT_EQ(Vector(2.0f, 1.0f, 0.0f), pComponent->GetModel()->GetWorldMatrix()->GetTranslation());
    Vector center, half;
    // The return value of GetBoundingBox is the model's bounding radius; the box itself goes out
    // through the two pointers.
    EXPECT_EQ(pComponent->GetModel()->GetBoundingRadius(), pComponent->GetBoundingBox(&center, &half));
}

TEST_F(ModelComponentTest, SurfaceMaterialsFromScriptsStayInsideTheSlots)
{
    ModelComponent* pComponent = MakeModel(MakeEntity("Crate"), "Crate");
    // These are the first invalid indices on either side of the 24 slots, 0 to 23. Reading gives
    // null, and writing must leave the valid slots alone, which the check of slot 0 after the loop
    // confirms for that slot.
    for (int surface : {-1, 24})
    {
        SCOPED_TRACE(surface);
        EXPECT_EQ(nullptr, pComponent->GetMaterialFromModelSurface(surface));
        pComponent->SetMaterialOnModelSurface(surface, "Plain");
    }
    EXPECT_EQ(ResourceID("Paint.material"), pComponent->GetMaterialFromModelSurface(0)->GetResourceID());
    // The name is given without an extension, and the lookup ends at "Plain.material".
    pComponent->SetMaterialOnModelSurface(0, "Plain");
    EXPECT_EQ(ResourceID("Plain.material"), pComponent->GetMaterialFromModelSurface(0)->GetResourceID());
}

TEST_F(ModelComponentTest, DrawingEntriesFollowTheMaterialsWithPlaceholders)
{
    ModelComponent* pComponent = MakeModel(MakeEntity("Crate"), "Crate");
    pComponent->EnableDrawing();
    ASSERT_TRUE(pComponent->IsDrawingEnabled());
    const ResourceHandleList& entries = pComponent->GetDrawingHandles();
    ASSERT_EQ(2, entries.GetSize());
    EXPECT_EQ(ResourceID("PaintRGB565.texture"), entries[0]->GetResourceID());
    // The second surface has no paintable texture but still gets an entry with an empty id, so the
    // position in the list keeps matching the surface index.
    EXPECT_TRUE(entries[1]->GetResourceID().IsEmpty());
    EXPECT_NE(nullptr, m_pPaint->GetCopyOfTexture(0));
    EXPECT_NE(nullptr, pComponent->GetModel()->GetModelAsset()->GetCPUModel());

    pComponent->CleanupDrawing();
    // Cleaning up drops the texture's copy in slot 0 and empties the entry list.
    EXPECT_EQ(nullptr, m_pPaint->GetCopyOfTexture(0));
    EXPECT_EQ(0, pComponent->GetDrawingHandles().GetSize());
}

TEST_F(ModelComponentTest, TheTouchBufferLivesWhileAnyComponentDraws)
{
    // Flags entry 5 and reads it back. The flag can only be read as 1 while a buffer exists to
    // hold it, so this detects the buffer without direct access to it.
    auto hasBuffer = []
    {
        TextureAsset::FlagTouchBuffer(5);
        return TextureAsset::CheckTouchBuffer(5) == 1;
    };
    ModelComponent* pFirst = MakeModel(MakeEntity("First"), "Crate");
    ModelComponent* pSecond = MakeModel(MakeEntity("Second"), "Crate");
    pFirst->EnableDrawing();
    pSecond->EnableDrawing();
    pFirst->EnableDrawing();
    pFirst->CleanupDrawing();
    // The first component has stopped, but the second still draws, so the shared buffer has to
    // survive. It goes away after the second one's cleanup, and repeating that cleanup does no
    // harm.
    EXPECT_TRUE(hasBuffer());
    pSecond->CleanupDrawing();
    pSecond->CleanupDrawing();
    EXPECT_FALSE(hasBuffer());
}

TEST_F(ModelComponentTest, CopySlotsRestoreOnlyWhatWasSavedAndOnce)
{
    // Slot 0 holds the copy for the current stroke and slot 1 the undo copy, each with its own
    // saved flag. Restoring either one clears its flag, so a second restore without a new save
    // changes nothing.
    ModelComponent* pComponent = MakeModel(MakeEntity("Crate"), "Crate");
    pComponent->ResetDrawing(true, 255, 0, 0, 0);
    EXPECT_EQ(1.0f, Red(m_pPaint, 3, 3));
    const std::vector<u8> red = Bytes(m_pPaint);
    // Writes straight to the texture, past the component, so the saved flags stay as they were and
    // only the texels change.
    auto paintBlue = [&]
    {
        for (int y = 0; y < m_pPaint->GetHeight(); ++y)
            for (int x = 0; x < m_pPaint->GetWidth(); ++x)
                m_pPaint->Write(x, y, 0.0f, 0.0f, 1.0f);
    };

    // Without the clear flag only a flush.
    pComponent->ResetDrawing(false, 0, 0, 0, 0);
    EXPECT_EQ(red, Bytes(m_pPaint));
    // Nothing saved into slot 1 yet.
    pComponent->PaintRestoreCopy(1);
    EXPECT_EQ(red, Bytes(m_pPaint));

    pComponent->PaintSaveCopy(0);
    pComponent->PaintSaveCopy(1);
    EXPECT_TRUE(pComponent->HasSavedCopy());
    EXPECT_TRUE(pComponent->HasSavedUndo());
    paintBlue();
    const std::vector<u8> blue = Bytes(m_pPaint);
    pComponent->PaintRestoreCopy(0);
    EXPECT_EQ(red, Bytes(m_pPaint));
    EXPECT_FALSE(pComponent->HasSavedCopy());
    paintBlue();
    // The flag of slot 0 was used up by the first restore, so the texture stays blue. Slot 1 still
    // has its own flag and brings red back.
    pComponent->PaintRestoreCopy(0);
    EXPECT_EQ(blue, Bytes(m_pPaint));
    pComponent->PaintRestoreCopy(1);
    EXPECT_EQ(red, Bytes(m_pPaint));
    EXPECT_FALSE(pComponent->HasSavedUndo());

    // The free slot needs no flag and restores every time; slot 3 is not this component's.
    paintBlue();
    // Saves blue into slot 4 before the clear to red, so a restore from it can be told apart from
    // the cleared texture.
    pComponent->PaintSaveCopy(4);
    pComponent->ResetDrawing(true, 255, 0, 0, 0);
    pComponent->PaintSaveCopy(3);
    pComponent->PaintRestoreCopy(3);
    EXPECT_EQ(red, Bytes(m_pPaint));
    for (int i = 0; i < 2; ++i)
    {
        pComponent->ResetDrawing(true, 255, 0, 0, 0);
        pComponent->PaintRestoreCopy(4);
        EXPECT_EQ(blue, Bytes(m_pPaint));
    }
    // ResetDrawing forgets the stroke's copy.
    pComponent->PaintSaveCopy(0);
    pComponent->ResetDrawing(false, 0, 0, 0, 0);
    EXPECT_FALSE(pComponent->HasSavedCopy());
}

TEST_F(ModelComponentTest, CopyTextureBlendsBySourceAlpha)
{
    ModelComponent* pComponent = MakeModel(MakeEntity("Crate"), "Crate");
    pComponent->ResetDrawing(true, 0, 0, 0, 0);
    // 26 / 255 is about 0.10 and 128 / 255 about 0.50. Texel (0, 0) keeps the fill value, while
    // the two next to it are set to full and half alpha.
    TextureAsset* pStencil = MakeStencil("Stencil.texture", 26);
    SetAlpha(pStencil, 1, 0, 255);
    SetAlpha(pStencil, 2, 0, 128);
    pComponent->CopyTexture("Stencil", true);
    // Alpha 0.1 keeps the black destination; alpha 1 copies white; alpha 0.5 blends halfway.
    EXPECT_EQ(0.0f, Red(m_pPaint, 0, 0));
    EXPECT_EQ(1.0f, Red(m_pPaint, 1, 0));
    // Red has five bits in RGB565, so one step is 1 / 31, about 0.032, and half cannot be stored
    // exactly.
    EXPECT_NEAR(0.5f, Red(m_pPaint, 2, 0), 1.0f / 31.0f);

    // Without alpha every texel is copied.
    pComponent->CopyTexture("Stencil", false);
    EXPECT_EQ(1.0f, Red(m_pPaint, 0, 0));
}

TEST_F(ModelComponentTest, CopyTextureRefusesAMissingDestinationOrAnotherSize)
{
    ModelComponent* pComponent = MakeModel(MakeEntity("Crate"), "Crate");
    pComponent->ResetDrawing(true, 0, 0, 0, 0);
    const std::vector<u8> before = Bytes(m_pPaint);
    // At 8 x 8 this differs from the destination, which accepted a 16 x 16 stencil in the blending
    // test. The copy must be refused before a single texel is written.
    MakeStencil("Small.texture", 255, 8);
    pComponent->CopyTexture("Small", true);
    ExpectAssert("Can't use ModelComponent::CopyTexture when the maps are different in size");
    EXPECT_EQ(before, Bytes(m_pPaint));

    ModelComponent* pUnpaintable = MakeModel(MakeEntity("Arm"), "Skinned");
    pUnpaintable->CopyTexture("Small", true);
    ExpectAssert("No drawable texture to use as a destination for Copy");
}

TEST_F(ModelComponentTest, SaveRequestsReachTheEntityTypeChannel)
{
    ModelComponent* pComponent = MakeModel(MakeEntity("Crate"), "Crate");
    Channel* pChannel = ResourceSystem::Instance()->GetResourceTypeChannel(*Entity::StaticType());
    // The listener with the true flag belongs to the event whose handle is read back below.
    m_Log.Listen(pChannel, "AssetSaveRequested", true);
    m_Log.Listen(pChannel, "ProcessSaveRequests", false);
    pComponent->EnableDrawing();
    pComponent->SaveDrawing();
    // One request for the paint texture and then one event to process it. The placeholder entry of
    // the second surface sends no request.
    ASSERT_EQ(2u, m_Log.m_Names.size());
    EXPECT_EQ("AssetSaveRequested", m_Log.m_Names[0]);
    EXPECT_EQ(ResourceID("PaintRGB565.texture"), m_Log.m_Handles[0]->GetResourceID());
    EXPECT_EQ("ProcessSaveRequests", m_Log.m_Names[1]);
}

TEST_F(ModelComponentTest, CopyPlibTextureCopiesTheNumberedTextureAndAsksForItsSave)
{
    AddAsset(new TextureAsset, "PLIB_03.texture", "PaintRGB565.texture");
    TextureAsset* pDestination = AddAsset(new TextureAsset, "PLIB_FE.texture", "PaintRGB565.texture");
    TextureAsset* pSource = dynamic_cast<TextureAsset*>(Registered("PLIB_03.texture"));
    // Source and destination are loaded from the same file, so without this texel the comparison
    // would pass even if nothing were copied.
    pSource->Write(5, 5, 1.0f, 1.0f, 1.0f);
    Channel* pChannel = ResourceSystem::Instance()->GetResourceTypeChannel(*Entity::StaticType());
    m_Log.Listen(pChannel, "AssetSaveRequested", true);
    m_Log.Listen(pChannel, "ProcessSaveRequests", false);

    ModelComponent::CopyPlibTexture(3);
    EXPECT_EQ(Bytes(pSource), Bytes(pDestination));
    ASSERT_EQ(2u, m_Log.m_Names.size());
    EXPECT_EQ(ResourceID("PLIB_FE.texture"), m_Log.m_Handles[0]->GetResourceID());
    EXPECT_EQ("ProcessSaveRequests", m_Log.m_Names[1]);

    // Another format: nothing is copied and nothing saved.
    MakeStencil("PLIB_04.texture", 255);
    ModelComponent::CopyPlibTexture(4);
    ExpectAssert("CopyBitsFrom needs a texture of the same format and size (PLIB_FE.texture)");
    // The destination still holds the pixels of the earlier copy from number 3, and the log still
    // has its two events.
    EXPECT_EQ(Bytes(pSource), Bytes(pDestination));
    EXPECT_EQ(2u, m_Log.m_Names.size());
}
TEST_F(ModelComponentTest, CopyPlibTextureNamesItsSourceWithTwoDigitsOrMore)
{
    TextureAsset* pDestination = AddAsset(new TextureAsset, "PLIB_FE.texture", "PaintRGB565.texture");
    const struct
    {
        int m_Index;
        const char* m_pSource;
        float m_Red;
    } cases[] = {
        {7, "PLIB_07.texture", 1.0f},
        {123, "PLIB_123.texture", 0.5f},
        {-4, "PLIB_-4.texture", 0.25f},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.m_Index);
        AddAsset(new TextureAsset, item.m_pSource, "PaintRGB565.texture");
        TextureAsset* pSource = dynamic_cast<TextureAsset*>(Registered(item.m_pSource));
        ASSERT_NE(pSource, nullptr);
        // Each case writes another red value, so a destination left over from the previous case
        // does not match the new source.
        pSource->Write(2, 3, item.m_Red, 0.0f, 0.0f);
        ModelComponent::CopyPlibTexture(item.m_Index);
        EXPECT_EQ(Bytes(pSource), Bytes(pDestination));
    }
}

TEST_F(ModelComponentTest, AStampPaintsTheModelThroughTheMainViewport)
{
    ModelComponent* pComponent = MakeModel(MakeEntity("Crate"), "Crate");
    Matrix world = Math::IdentityMatrix;
    // The -1 in y cancels the model's local offset of +1, which puts the crate at (0, 0, 10),
    // straight ahead of the camera.
    world.SetTranslation(Vector(0.0f, -1.0f, 10.0f));
    pComponent->SetWorldMatrix(world);
    IViewport* pViewport = m_pSystem->GetViewport("MainViewport");
    if (!pViewport)
        pViewport = m_pSystem->AddViewport("MainViewport");
    ASSERT_NE(nullptr, pViewport);
    // An orthographic camera 16 units wide at the origin looking along +z: the screen's centre hits
    // the front face of the crate (placed 10 units ahead) at its centre.
    pViewport->GetCamera()->SetOrthographicDimensions(16.0f, 16.0f);
    ShortRect rect;
    pViewport->GetRect(&rect);
    const Vector centre(0.5f * (rect.m_Right - rect.m_Left), 0.5f * (rect.m_Bottom - rect.m_Top), 0.0f);
    EXPECT_TRUE(pComponent->IsBrushNearModel(centre));
    // 4.5 units right of the crate's centre (1.5 units off its box centre) passes outside its sphere.
    const float unitsPerPixel = 16.0f / (rect.m_Right - rect.m_Left);
    // The limit lies between the two offsets: 4.5 units still counts as near and 5 units does not.
    EXPECT_TRUE(pComponent->IsBrushNearModel(centre + Vector(4.5f / unitsPerPixel, 0.0f, 0.0f)));
    EXPECT_FALSE(pComponent->IsBrushNearModel(centre + Vector(5.0f / unitsPerPixel, 0.0f, 0.0f)));
    // Asking whether the brush is near must not start drawing as a side effect.
    EXPECT_FALSE(pComponent->IsDrawingEnabled());

    pComponent->ResetDrawing(true, 0, 0, 0, 0);
    const std::vector<u8> black = Bytes(m_pPaint);
    MakeStencil("Brush.texture", 255, 8);
    ResourceHandleScope brush{ResourceID("Brush.texture")};
    // Position, then continue-stroke (off: a new stroke keeps the textures in slot 0), then fade.
    pComponent->Paint(brush.GetHandle(), 0xFFFF0000u, 0.5f, 0.5f, 1.0f, 0.0f, centre, false, true);
    EXPECT_TRUE(pComponent->HasSavedCopy());
    EXPECT_NE(black, Bytes(m_pPaint));
    // Restoring slot 0 takes the whole stamp back, which proves the copy was taken before the
    // first texel was painted.
    pComponent->PaintRestoreCopy(0);
    EXPECT_EQ(black, Bytes(m_pPaint));
}
} // namespace
