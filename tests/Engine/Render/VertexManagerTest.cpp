/*
 * Checks what the vertex manager sends to the GX layer and, just as much, what it leaves out
 * because the hardware state already matches. The tests set matrices, formats, skinning or
 * material states, draw small surfaces, then count the traced GX calls or read the emulated
 * registers back. A draw with a camera needs LookAlongZ first, which fills both the renderer's
 * frame camera and the manager's matrices. The manager is a single shared instance, so slots,
 * usage counts and matrices carry over from one call to the next within a test.
 */
#include "Tools/Engine/Render/WiiVertexManager.h"

#include "Platform/Console/GX/Pipeline/GXPixel.h"
#include "Tools/Engine/Model/GpuSurfaceSkin.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/Render/WiiCamera.h"
#include "tests/Engine/Render/AssetFixture.h"
#include "tests/Engine/Render/RenderSystemFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class VertexManagerTest : public RenderSystemTest
{
protected:
    WiiVertexManager* VM() { return WiiVertexManager::Instance(); }

    /// The frame camera at the origin looking along +z, and matrices for a model placed by `world`.
    void LookAlongZ(const Matrix& world = Math::IdentityMatrix)
    {
        Camera camera;
        MakeCamera(&camera, Math::ZeroVector, Vector(0.0f, 0.0f, 1.0f));
        // The renderer's frame camera is set to match the matrices given to the manager below; the
        // two must describe the same view.
        m_pRenderer->GetFrameCamera()->Copy(camera);
        Matrix view;
        camera.GetViewMatrix(&view);
        Matrix positionView;
        // The world matrix is applied first, then the view.
        Math::Multiply(&positionView, world, view);
        // GX looks down the negative z axis, while this camera looks along +z, so z is flipped
        // after the view transform.
        positionView.NegateZ();
        Matrix4x4 projection;
        WiiCamera::GetWiiGPUProjectionMatrix(camera, &projection);
        VM()->SetMatrices(world, positionView, positionView, projection, GX_PERSPECTIVE);
        // SetMatrices only stores the matrices; this call sends them.
        VM()->SubmitMatrices();
    }

    static std::vector<TestSurface::Triangle> OneTriangle(float z)
    {
        // A triangle facing the camera at depth z, two units wide and two high around the axis.
        return {{{{-1.0f, -1.0f, z}, {1.0f, -1.0f, z}, {0.0f, 1.0f, z}}}};
    }
};

GXVtxAttrFmtList PositionFormat(u8 frac)
{
    // Only the fraction bits vary, which is enough to make two lists differ byte for byte.
    return GXVtxAttrFmtList{GX_VA_POS, GX_POS_XYZ, GX_S16, frac};
}

TEST_F(VertexManagerTest, IdenticalFormatListsShareASlotAndANewOneReplacesTheLeastUsed)
{
    GXTraceEnable(true);
    // Eight distinct lists fill the slots in order; a byte-identical copy elsewhere in memory
    // shares its slot and sends nothing.
    for (u8 i = 0; i < 8; ++i)
    {
        // The list is a new local on each pass, so slots have to be matched by content and not by
        // address.
        GXVtxAttrFmtList list[1] = {PositionFormat(i)};
        EXPECT_EQ(static_cast<GXVtxFmt>(i), VM()->SetVertexFormat(list, sizeof(list), nullptr));
    }
    EXPECT_EQ(8, CountCalls("GXSetVtxAttrFmtv"));
    GXVtxAttrFmtList copy[1] = {PositionFormat(5)};
    GXVtxFmt slot = GX_VTXFMT7;
    VM()->SetVertexFormat(copy, sizeof(copy), &slot);
    EXPECT_EQ(GX_VTXFMT5, slot);
    // Reusing the list raised the count of slot 5 to 2, which protects it from being replaced
    // next.
    EXPECT_EQ(2u, VM()->GetVertexFormatSlot(5).usageCount);
    EXPECT_EQ(8, CountCalls("GXSetVtxAttrFmtv"));

    // All but slot 5 were used once: the lowest of them, slot 0, goes to a ninth list.
    GXVtxAttrFmtList ninth[1] = {PositionFormat(9)};
    EXPECT_EQ(GX_VTXFMT0, VM()->SetVertexFormat(ninth, sizeof(ninth), nullptr));
    EXPECT_EQ(9, CountCalls("GXSetVtxAttrFmtv"));
    GXCompCnt cnt;
    GXCompType type;
    u8 frac = 0;
    // Reading the format back from GX shows that slot 0 really holds the ninth list, not just that
    // its number was returned.
    GXGetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, &cnt, &type, &frac);
    EXPECT_EQ(9, frac);
    // This second use lifts slot 0 to a count of 2, which leaves slot 1 as the lowest of the least
    // used.
    VM()->SetVertexFormat(ninth, sizeof(ninth), nullptr);
    GXVtxAttrFmtList tenth[1] = {PositionFormat(10)};
    EXPECT_EQ(GX_VTXFMT1, VM()->SetVertexFormat(tenth, sizeof(tenth), nullptr));
    // A longer list with the same first entry is another format.
    GXVtxAttrFmtList longer[2] = {PositionFormat(10), {GX_VA_TEX0, GX_TEX_ST, GX_F32, 0}};
    // The size is part of the comparison, so this list is sent too: 8 + 1 + 1 + 1 = 11.
    VM()->SetVertexFormat(longer, sizeof(longer), nullptr);
    EXPECT_EQ(11, CountCalls("GXSetVtxAttrFmtv"));
}

TEST_F(VertexManagerTest, DescriptorsAreSentOnlyWhenTheyChange)
{
    GXTraceEnable(true);
    GXVtxDescList a[2] = {{GX_VA_POS, GX_DIRECT}, {GX_VA_CLR0, GX_INDEX8}};
    GXVtxDescList same[2] = {{GX_VA_POS, GX_DIRECT}, {GX_VA_CLR0, GX_INDEX8}};
    GXVtxDescList b[2] = {{GX_VA_POS, GX_DIRECT}, {GX_VA_CLR0, GX_INDEX16}};
    VM()->SetVertexDesc(a, sizeof(a));
    // This array lies elsewhere in memory but has equal bytes, so nothing is sent.
    VM()->SetVertexDesc(same, sizeof(same));
    EXPECT_EQ(1, CountCalls("GXSetVtxDescv"));
    // GXSetVtxDescv changes only the attributes in its list, so the old descriptors are cleared
    // before a new list is sent.
    EXPECT_EQ(1, CountCalls("GXClearVtxDesc"));
    VM()->SetVertexDesc(b, sizeof(b));
    EXPECT_EQ(2, CountCalls("GXSetVtxDescv"));
    GXAttrType type = GX_NONE;
    GXGetVtxDesc(GX_VA_CLR0, &type);
    EXPECT_EQ(GX_INDEX16, type);
    // After an invalidation the same list goes out again.
    VM()->InvalidateVertexFormats();
    // Without the invalidation this call would send nothing, since the list has not changed.
    VM()->SetVertexDesc(b, sizeof(b));
    EXPECT_EQ(3, CountCalls("GXSetVtxDescv"));
}

TEST_F(VertexManagerTest, ASurfaceDrawnTwiceInOneSlotIsPatchedOnce)
{
    LookAlongZ();
    TestSurface surface;
    surface.AddSubSurface(OneTriangle(10.0f), Vector(0.0f, 0.0f, 10.0f), Vector(1.0f, 1.0f, 0.0f));
    surface.AddSubSurface(OneTriangle(12.0f), Vector(0.0f, 0.0f, 12.0f), Vector(1.0f, 1.0f, 0.0f));
    // Another format holds slot 0, so the surface lands in slot 1 and its lists (made for slot 0)
    // are patched.
    GXVtxAttrFmtList other[1] = {PositionFormat(3)};
    // Using the list twice gives slot 0 a count of 2, so it is not the least used slot when the
    // surface looks for one.
    VM()->SetVertexFormat(other, sizeof(other), nullptr);
    VM()->SetVertexFormat(other, sizeof(other), nullptr);
    GXTraceEnable(true);
    VM()->Draw(&surface, GX_VA_TEX0MTXIDX, 0);
    // The first byte of a draw command holds the primitive in its upper bits and the format slot
    // in the lowest three: 0x90 for triangles plus slot 1 gives 0x91.
    EXPECT_EQ(0x91, surface.FirstByte(0));
    EXPECT_EQ(0x91, surface.FirstByte(1));
    // GXDrawDone waits until the graphics processor has finished, so it is not still reading a
    // list whose bytes are being changed. The two sub-surfaces account for the two waits.
    EXPECT_EQ(2, CountCalls("GXDrawDone"));
    EXPECT_EQ(2, CountCalls("GXCallDisplayList"));
    // The sync for the patched bytes has to be done before the lists are called, so none is left
    // pending.
    EXPECT_FALSE(VM()->IsPPCSyncPending());
    GXTraceClear();
    VM()->Draw(&surface, GX_VA_TEX0MTXIDX, 0);
    // The lists now fit slot 1, so the second draw calls them without patching or waiting.
    EXPECT_EQ(0, CountCalls("GXDrawDone"));
    EXPECT_EQ(2, CountCalls("GXCallDisplayList"));
}

TEST_F(VertexManagerTest, DrawingStopsWhereTheGroupsEnd)
{
    LookAlongZ();
    TestSurface surface;
    surface.AddSubSurface(OneTriangle(10.0f), Vector(0.0f, 0.0f, 10.0f), Vector(1.0f, 1.0f, 0.0f));
    // One triangle's 39 bytes of a 64-byte list; past them bytes no command has.
    ShaderSubSurface* pSub = surface.GetWriteableSubSurface(0);
    // Display lists come in multiples of 32 bytes, so 39 bytes take up 64. The 39 are a 3-byte
    // command header and three vertices of 12 bytes.
    ASSERT_EQ(64u, pSub->m_DisplayListSize);
    // The size of the only group is set to the real command bytes; the draw must go by this and
    // not by the size of the list.
    pSub->m_pGroups[0] = 39;
    // If the draw ran past the group, these bytes would be read as an unknown command and raise
    // the warning count.
    std::memset(static_cast<u8*>(pSub->m_pDisplayList) + 39, 0xFF, 64 - 39);
    EXPECT_EQ(39u, pSub->GetGroupsSize());
    GXSetGPMetric(GX_PERF0_TRIANGLES, GX_PERF1_NONE);
    GXClearGPMetric();
    // The count is taken just before the draw, so earlier warnings do not matter.
    u32 warnings = GXTestGetWarningCount();
    VM()->Draw(&surface, GX_VA_NULL, 0);
    EXPECT_EQ(warnings, GXTestGetWarningCount());
    // Exactly one triangle passed: the real command ran and nothing after it did.
    EXPECT_EQ(1u, GXReadGP0Metric());
}

TEST_F(VertexManagerTest, ASkinnedDrawWithoutTheAttributeSetsNoNullDescriptor)
{
    TestSurface surface;
    surface.AddSubSurface(OneTriangle(10.0f), Vector(0.0f, 0.0f, 10.0f), Vector(1.0f, 1.0f, 0.0f));
    u8 perSubSurface[1] = {1};
    Matrix positions[1] = {Math::IdentityMatrix}, textures[1] = {Math::IdentityMatrix};
    NormalMatrix normals[1] = {};
    // The skin points into the local arrays above, which therefore have to outlive the draw. The
    // last value is the total number of bones.
    GpuSurfaceSkin skin{perSubSurface, positions, textures, normals, 1};
    LookAlongZ();
    VM()->SetSkinning(&skin);
    GXTraceEnable(true);
    u32 warnings = GXTestGetWarningCount();
    // GX_VA_NULL stands for a surface without a matrix index attribute, and skinning is on all the
    // same.
    VM()->Draw(&surface, GX_VA_NULL, 0);
    // GXSetVtxDesc refuses GX_VA_NULL with a warning.
    EXPECT_EQ(warnings, GXTestGetWarningCount());
    EXPECT_EQ(1, CountCalls("GXCallDisplayList"));
}

TEST_F(VertexManagerTest, OnlyAnAlwaysPassingAlphaTestComparesDepthBeforeTexturing)
{
    const struct
    {
        u32 alphaTest;
        // The expected flag. With a real alpha test a pixel can still be dropped after texturing,
        // and comparing depth earlier would already have written its depth. GX_ALWAYS drops
        // nothing, so only there can the comparison come first.
        u8 before;
    } cases[] = {{GX_ALWAYS, 1}, {GX_GREATER, 0}, {GX_NEVER, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.alphaTest);
        MaterialAsset::RenderStates states{};
        states.alphaTest = c.alphaTest;
        states.alphaRef = 40;
        states.zEnable = 1;
        states.zFunction = GX_LEQUAL;
        states.cullMode = GX_CULL_BACK;
        VM()->SetRenderStates(&states);
        const GXPixelState& pixel = GXPixelGetState();
        EXPECT_EQ(c.before, pixel.zCompBeforeTex);
        EXPECT_EQ(c.alphaTest, pixel.alphaComp0);
        EXPECT_EQ(40, pixel.alphaRef0);
        // The second comparison is left at GX_ALWAYS; the material's test goes into the first one
        // only.
        EXPECT_EQ(GX_ALWAYS, pixel.alphaComp1);
        EXPECT_EQ(GX_CULL_BACK, g_GX.cullMode);
        EXPECT_EQ(GX_CLIP_ENABLE, g_GX.clipMode);
    }
}

TEST_F(VertexManagerTest, SkinnedSubSurfacesLoadTheirRunOfBoneMatricesFromZero)
{
    TestSurface surface(GX_VA_TEX1MTXIDX);
    surface.AddSubSurface(OneTriangle(10.0f), Vector(0.0f, 0.0f, 10.0f), Vector(1.0f, 1.0f, 0.0f));
    surface.AddSubSurface(OneTriangle(11.0f), Vector(0.0f, 0.0f, 11.0f), Vector(1.0f, 1.0f, 0.0f));
    // The first sub-surface uses bones 0 to 2 and the second bones 3 and 4, as consecutive runs of
    // the five matrices.
    u8 perSubSurface[2] = {3, 2};
    Matrix positions[5], textures[5];
    NormalMatrix normals[5] = {};
    for (int i = 0; i < 5; ++i)
    {
        positions[i] = Math::IdentityMatrix;
        // Each matrix carries its own number: 10 + i for positions, 20 + i for textures and 30 + i
        // for normals. A value read back later thus tells both the kind and the bone.
        positions[i].matrix[0][3] = 10.0f + i;
        textures[i] = Math::IdentityMatrix;
        textures[i].matrix[0][3] = 20.0f + i;
        normals[i].m[0][0] = 30.0f + i;
    }
    GpuSurfaceSkin skin{perSubSurface, positions, textures, normals, 5};
    LookAlongZ();
    VM()->SetSkinning(&skin);
    GXTraceEnable(true);
    VM()->Draw(&surface, GX_VA_TEX1MTXIDX, 1);
    // One load for each bone of each sub-surface, 3 + 2 = 5.
    EXPECT_EQ(5, CountCalls("GXLoadPosMtxIndx"));
    EXPECT_EQ(5, CountCalls("GXLoadNrmMtxIndx3x3"));
    EXPECT_EQ(5, CountCalls("GXLoadTexMtxIndx"));
    // The second sub-surface's bones 3 and 4 went to hardware matrices 0 and 1; matrix 2 still
    // holds the first sub-surface's third bone.
    const float expected[3] = {3.0f, 4.0f, 2.0f};
    // Matrix memory is addressed by rows and a matrix has three, so the ids step by 3. Element 3
    // of the first row is the x translation set above. For j = 0 the position is 10 + 3 = 13, from
    // bone 3.
    for (int j = 0; j < 3; ++j)
    {
        SCOPED_TRACE(j);
        EXPECT_EQ(10.0f + expected[j], g_GX.posTexMem[GX_PNMTX0 + 3 * j][3]);
        EXPECT_EQ(20.0f + expected[j], g_GX.posTexMem[GX_TEXMTX0 + 3 * j][3]);
        EXPECT_EQ(30.0f + expected[j], g_GX.nrmMem[GX_PNMTX0 + 3 * j][0]);
    }
    // The start value differs from the expected one, so a failed query cannot pass. The draw
    // switches the matrix index off again, which keeps it away from later surfaces that have none.
    GXAttrType type = GX_DIRECT;
    GXGetVtxDesc(GX_VA_TEX1MTXIDX, &type);
    EXPECT_EQ(GX_NONE, type);
    // Texture matrix 9 is left as the identity.
    EXPECT_EQ(1.0f, g_GX.posTexMem[GX_TEXMTX9][0]);
    // The first row reads 1 with no translation, so none of the bone matrices was loaded over it.
    EXPECT_EQ(0.0f, g_GX.posTexMem[GX_TEXMTX9][3]);
}

TEST_F(VertexManagerTest, CulledSubSurfacesWhollyInsideDrawWithClippingOff)
{
    // Inside, straddling the near plane, and behind the camera.
    const Vector inside(0.0f, 0.0f, 10.0f), straddling(0.0f, 0.0f, 0.0f), behind(0.0f, 0.0f, -50.0f);
    // The last two fields are the number of sub-surfaces drawn and the clip mode left by the last
    // one that was. The first two cases differ only in order, which shows that clipping is chosen
    // anew for each sub-surface.
    const struct
    {
        const char* name;
        Vector first, second;
        Matrix world;
        int drawn;
        GXClipMode last;
    } cases[] = {
        {"straddling, inside", straddling, inside, Math::IdentityMatrix, 2, GX_CLIP_DISABLE},
        {"inside, straddling", inside, straddling, Math::IdentityMatrix, 2, GX_CLIP_ENABLE},
        {"inside, behind", inside, behind, Math::IdentityMatrix, 1, GX_CLIP_DISABLE},
        // The model placed 60 behind: its "inside" box is now behind the camera, "behind" further.
        {"moved back", inside, behind, [] {
             // The boxes lie in model space and move with the world matrix: 10 - 60 = -50 and -50
             // - 60 = -110, both behind the camera.
             Matrix m = Math::IdentityMatrix;
             m.SetTranslation(Vector(0.0f, 0.0f, -60.0f));
             return m;
         }(), 0, GX_CLIP_ENABLE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestSurface surface;
        surface.AddSubSurface(OneTriangle(c.first.GetZ()), c.first, Vector(2.0f, 2.0f, 2.0f));
        surface.AddSubSurface(OneTriangle(c.second.GetZ()), c.second, Vector(2.0f, 2.0f, 2.0f));
        LookAlongZ(c.world);
        // Every case starts from clipping on. When nothing is drawn the mode stays as set here,
        // which is what the last case expects.
        GXSetClipMode(GX_CLIP_ENABLE);
        // Calls traced in the previous case are dropped, so each count covers one draw.
        GXTraceClear();
        GXTraceEnable(true);
        VM()->Draw(&surface, GX_VA_TEX0MTXIDX, 1);
        GXTraceEnable(false);
        EXPECT_EQ(c.drawn, CountCalls("GXCallDisplayList"));
        EXPECT_EQ(c.last, g_GX.clipMode);
    }
}

TEST_F(VertexManagerTest, PaletteTexturesTakeEightSlotsAndTheNinthDrawsWithoutOne)
{
    std::vector<std::unique_ptr<TextureAsset>> textures;
    std::vector<ResourceHandleScope*> handles;
    MaterialAsset::SamplerStates samplers[9] = {};
    std::vector<char> bytes = ReadFixture("C8Palette.texture");
    for (int i = 0; i < 9; ++i)
    {
        BytesStream stream(bytes);
        textures.push_back(std::make_unique<TextureAsset>());
        std::string id = "palette" + std::to_string(i) + ".texture";
        textures.back()->Resource::Init(ResourceID(id.c_str()), id.c_str(), false);
        textures.back()->Init("TextureAsset", stream.Get());
        textures.back()->Bind();
        // The sampler refers to its texture through a handle found by id, so the texture has to be
        // registered under that id.
        ResourceSystem::Instance()->AddResource(textures.back().get());
        handles.push_back(new ResourceHandleScope(ResourceID(id.c_str())));
        samplers[i].pTextureHandle = handles.back()->GetHandle();
        // The ninth sampler wraps round to map 0, the same map as the first.
        samplers[i].texMap = static_cast<u32>(i % 8);
        samplers[i].minFilter = GX_LIN_MIP_LIN;
        samplers[i].magFilter = GX_LINEAR;
        // This name appears in the assert below, which tells which texture went without a palette.
        std::snprintf(samplers[i].textureName, sizeof(samplers[i].textureName), "palette%d", i);
    }
    // Nine palette textures ask for eight palette slots, so samplers 0 to 7 get slots 0 to 7 in
    // order and the ninth gets none.
    VM()->SetSamplerStates(samplers, 9, 0xFF);
    ExpectAssert("Material samples more than eight palette textures; palette8 is bound without a palette");
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(static_cast<u32>(GX_TLUT0 + i), GXGetTexObjTlut(textures[i]->GetTexture())) << i;
    // The ninth keeps the slot its load gave it (0): it was not attached to one of this material's.
    EXPECT_EQ(0u, GXGetTexObjTlut(textures[8]->GetTexture()));
    // Trilinear filtering is reduced to the nearest mip level.
    EXPECT_EQ(GX_LIN_MIP_NEAR, textures[0]->GetTexture()->minFilter);

    // A material wanting the global lighting texture while none is set draws its own.
    samplers[0].texMap = GX_TEXMAP3;
    // With 0 in place of 0xFF as the last argument, the global light texture is asked for, and
    // none has been set.
    VM()->SetSamplerStates(samplers, 1, 0);
    ExpectAssert("Some of your materials want to use the global light texture but you dont have one set!");
    // Map 3 holds the image of the sampler's own texture, so the draw still has something to
    // sample.
    EXPECT_EQ(textures[0]->GetData(), GXTextureGetUnits().maps[GX_TEXMAP3].pImage);

    for (size_t i = 0; i < textures.size(); ++i)
    {
        // The handle goes first, then the registration, and the texture's data last, so nothing
        // refers to a texture that has been shut down.
        delete handles[i];
        ResourceSystem::Instance()->RemoveResource(textures[i].get());
        textures[i]->Uninit();
    }
}

TEST_F(VertexManagerTest, DoneResetsTheMatricesAndReleasesTheHandles)
{
    Matrix moved = Math::IdentityMatrix;
    moved.SetTranslation(Vector(1.0f, 2.0f, 3.0f));
    Matrix4x4 projection{};
    VM()->SetMatrices(moved, moved, moved, projection, GX_ORTHOGRAPHIC);
    // No resource of this name has been added, yet its handle exists and counts references like
    // any other.
    ResourceHandleScope material{ResourceID("nothing.material")};
    // The scope object holds a reference of its own, so the test compares with this count and not
    // with zero.
    unsigned int before = material.GetHandle()->GetRefCount();
    VM()->SetMaterial(nullptr, material.GetHandle());
    EXPECT_EQ(before + 1, material.GetHandle()->GetRefCount());
    // A material that is not loaded sends only the matrices.
    GXTraceEnable(true);
    // With no material data no TEV stages are set, but the projection still goes out once.
    VM()->SubmitMaterial(nullptr);
    EXPECT_EQ(0, CountCalls("GXSetNumTevStages"));
    EXPECT_EQ(1, CountCalls("GXSetProjection"));
    VM()->Done();
    // Done gives back the one reference SetMaterial took, which restores the count from before.
    EXPECT_EQ(before, material.GetHandle()->GetRefCount());
    EXPECT_EQ(nullptr, VM()->GetMaterialHandle());
    EXPECT_TRUE(VM()->GetWorldMatrix() == Math::IdentityMatrix);
    EXPECT_TRUE(VM()->GetPositionViewMatrix() == Math::IdentityMatrix);
}

TEST_F(VertexManagerTest, TheGpuProjectionFollowsTheCameraMode)
{
    WiiCamera camera;
    camera.SetZClipPlanes(2.0f, 200.0f);
    camera.SetMode(Camera::Mode_Orthographic);
    camera.SetOrthographicDimensions(40.0f, 20.0f);
    Matrix4x4 ortho, expected;
    camera.GetWiiGPUProjectionMatrix(&ortho);
    // The dimensions of 40 by 20 are centred on the axis: left -20, right 20, top 10, bottom -10,
    // with the clip planes at 2 and 200.
    Math::GPUOrtho(&expected, -20.0f, 20.0f, 10.0f, -10.0f, 2.0f, 200.0f);
    // The matrices are compared bit for bit, so the camera has to pass exactly these values on; a
    // rounding difference would fail.
    EXPECT_EQ(0, std::memcmp(&expected, &ortho, sizeof(expected)));
    camera.SetMode(Camera::Mode_Perspective);
    camera.SetFOV(1.0f);
    camera.SetAspectRatio(2.0f);
    Matrix4x4 perspective;
    camera.GetWiiGPUProjectionMatrix(&perspective);
    // The arguments are the field of view, the aspect ratio and the same two clip planes, which
    // the change of mode has kept.
    Math::GPUPerspective(&expected, 1.0f, 2.0f, 2.0f, 200.0f);
    EXPECT_EQ(0, std::memcmp(&expected, &perspective, sizeof(expected)));
}
} // namespace
