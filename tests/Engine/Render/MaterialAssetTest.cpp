/*
 * Checks how a material file becomes a MaterialAsset and how the asset is used for drawing. Load
 * turns a byte vector into a material, so a test can change single bytes of a good file and look
 * at the result. Counts or sizes that do not fit leave the material without a blend, while a bad
 * enum value or header field asserts and loading goes on. Other tests cover texture dependencies,
 * UV animation, the choice of shader and render stage, and the order data that places materials in
 * stages.
 */
#include "Tools/Engine/Model/MaterialAsset.h"

#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Model/ShaderAsset.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/Render/MaterialOrderData.h"
#include "Tools/Engine/Render/WiiDebugGraphicsShader.h"
#include "Tools/Engine/Render/WiiShaderManager.h"
#include "Tools/Engine/Render/WiiVertexManager.h"
#include "tests/Engine/Render/AssetFixture.h"
#include "tests/Engine/Render/RenderTestSupport.h"
#include "tests/Support/AssertCapture.h"

#include <cstring>

namespace
{
// Offsets in a material file: the 80-byte header, then the MaterialBlend.
const size_t kBlend = 80;
// Alpha blend comes to byte 100 of the file and the sampler count to byte 424.
const size_t kAlphaBlend = kBlend + 20;
const size_t kNumSamplers = kBlend + 344;

class MaterialAssetTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        ResourceSystem::Instance()->Init();
        Asset::Register();
        TextureAsset::Register();
    }
    void TearDown() override
    {
        // Materials hold handles to textures, so they are uninitialized while the resource system
        // is still up.
        for (MaterialAsset* pMaterial : m_Materials)
        {
            pMaterial->Uninit();
            delete pMaterial;
        }
        ResourceSystem::Instance()->Uninit();
        RenderTest::TearDown();
    }
    MaterialAsset* Load(const std::vector<char>& bytes)
    {
        // The stream ends with this call, so what the tests read from the material later cannot
        // depend on it.
        BytesStream stream(bytes);
        MaterialAsset* pMaterial = new MaterialAsset;
        // Stored before loading, so that TearDown also frees a material whose file is refused.
        m_Materials.push_back(pMaterial);
        // This name is the one that turns up in the assert messages the tests look for.
        pMaterial->Resource::Init("TestMaterial", false);
        pMaterial->Load(stream.Get());
        return pMaterial;
    }
    MaterialAsset* Load(const char* pFixture) { return Load(ReadFixture(pFixture)); }

    std::vector<MaterialAsset*> m_Materials;
};

TEST_F(MaterialAssetTest, APlainMaterialStillHoldsEightUVModifiers)
{
    std::vector<char> file = ReadFixture("Plain.material");
    // Header, blend, one 108-byte stage and eight UV modifiers of 60 bytes, 1020 bytes in all. The
    // modifiers take their room in the file even when the material uses none.
    ASSERT_EQ(80u + 352u + 108u + 480u, file.size());
    MaterialAsset* pMaterial = Load(file);
    MaterialAsset::MaterialBlend* pBlend = pMaterial->GetMaterialBlend();
    ASSERT_NE(nullptr, pBlend);
    EXPECT_EQ(0, pBlend->numSamplers);
    EXPECT_EQ(1, pBlend->numBlends);
    EXPECT_EQ(static_cast<u32>(GX_CC_RASC), pBlend->pBlends[0].color[3]);
    EXPECT_EQ(0, pBlend->numParameterDescs);
    ASSERT_NE(nullptr, pBlend->pUVModifiers);
    // Index 7 is the last of the eight, so this reaches to the end of the data.
    EXPECT_EQ(1.0f, pBlend->pUVModifiers[7].uTileMax);
    EXPECT_EQ(static_cast<u32>(GX_MAX_KCOLOR), pBlend->rimLightColorIndex);
    EXPECT_STREQ("Default", pMaterial->GetShader()->GetName());
    // Without samplers there is no texture to wait for.
    EXPECT_TRUE(pMaterial->HasAllDependencies());
}

TEST_F(MaterialAssetTest, TheRecordsAreReadFieldByField)
{
    MaterialAsset* pMaterial = Load("Rock.material");
    MaterialAsset::MaterialBlend* pBlend = pMaterial->GetMaterialBlend();
    ASSERT_NE(nullptr, pBlend);
    EXPECT_EQ(static_cast<u32>(GX_BL_SRCALPHA), pBlend->renderStates.sourceBlend);
    EXPECT_EQ(static_cast<u32>(GX_BL_INVSRCALPHA), pBlend->renderStates.destinationBlend);
    EXPECT_EQ(1, pBlend->numTexGens);
    EXPECT_EQ(static_cast<u32>(GX_TG_MTX2x4), pBlend->texCoordGen[0].texGenType);
    EXPECT_EQ(static_cast<u32>(GX_CLAMP), pBlend->pSamplerStates[0].addressU);
    EXPECT_EQ(static_cast<u32>(GX_CC_TEXC), pBlend->pBlends[0].color[3]);
    EXPECT_EQ(static_cast<u32>(GX_TEVSTAGE0), pBlend->pBlends[0].tevStage);
    // The count says how many modifiers are in use, not how many are stored; the file still holds
    // eight.
    EXPECT_EQ(2, pBlend->numUVModifiers);
    EXPECT_EQ(static_cast<u32>(GX_PTTEXMTX0), pBlend->pUVModifiers[0].texPtMatrix);
    EXPECT_EQ(30, pBlend->kColor[1].b);
    EXPECT_STREQ("g_Tint", pBlend->pParameterDescs[0].name);
    EXPECT_EQ(0.25f, pBlend->pParameterDescs[0].value[2]);
}

TEST_F(MaterialAssetTest, ASamplerRefersToItsTextureByNameAndWaitsForIt)
{
    MaterialAsset* pMaterial = Load("Rock.material");
    ResourceHandle* pHandle = pMaterial->GetMaterialBlend()->pSamplerStates[0].pTextureHandle;
    ASSERT_NE(nullptr, pHandle);
    EXPECT_STREQ("rock.texture", pHandle->GetResourceID().ToString());
    // The handle exists as soon as the material is loaded, but no resource answers to its name
    // yet.
    EXPECT_FALSE(pMaterial->HasAllDependencies());

    TextureAsset texture;
    // An 8 by 4 texture with one byte per texel takes 32 bytes, and GX wants texture data on a
    // 32-byte boundary.
    alignas(32) static u8 texels[32];
    texture.Init(8, 4, GX_TF_C8, texels, false);
    texture.Resource::Init(ResourceID("rock.texture"), "rock", false);
    // The material is not told about the new texture. Its handle finds the texture by id, so the
    // next check succeeds without loading the material again.
    ResourceSystem::Instance()->AddResource(&texture);
    EXPECT_TRUE(pMaterial->HasAllDependencies());
    // The texture is a local object, so it has to leave the resource system before the test ends.
    ResourceSystem::Instance()->RemoveResource(&texture);
    texture.Uninit();

    // Names are cut so the id keeps to 36 characters, extension and all.
    std::vector<char> file = ReadFixture("Rock.material");
    const char* pLong = "a_texture_name_of_thirty_two_chars";
    // Overwrites the texture name, which starts 24 bytes into the first sampler. The name has 34
    // characters, which leaves room for just two of the extension: 34 + 2 = 36.
    std::memcpy(&file[kBlend + 352 + 24], pLong, std::strlen(pLong) + 1);
    MaterialAsset* pLongName = Load(file);
    EXPECT_STREQ("a_texture_name_of_thirty_two_chars.t",
                 pLongName->GetMaterialBlend()->pSamplerStates[0].pTextureHandle->GetResourceID().ToString());
}

TEST_F(MaterialAssetTest, OnlyTheBlendModeBlendIsTransparency)
{
    // The two answers differ on purpose: each mode other than GX_BM_NONE makes the material
    // semi-transparent, but only GX_BM_BLEND moves it to the transparency stage. Logic and
    // subtract stay opaque in stage.
    struct Case
    {
        u32 alphaBlend;
        Renderer::RenderStage stage;
    } cases[] = {{GX_BM_NONE, Renderer::RenderStage_Opaque},
                 {GX_BM_BLEND, Renderer::RenderStage_Transparency},
                 {GX_BM_LOGIC, Renderer::RenderStage_Opaque},
                 {GX_BM_SUBTRACT, Renderer::RenderStage_Opaque}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.alphaBlend);
        std::vector<char> file = ReadFixture("Rock.material");
        PutBig32(&file, kAlphaBlend, c.alphaBlend);
        MaterialAsset* pMaterial = Load(file);
        EXPECT_EQ(c.stage, pMaterial->GetRenderStage());
        EXPECT_EQ(c.alphaBlend != 0, pMaterial->IsSemiTransparent());
    }
    // The last case left this material in the opaque stage, so the UI stage below can come only
    // from SetRenderOrder.
    MaterialAsset* pMaterial = m_Materials.back();
    pMaterial->SetRenderOrder(Renderer::RenderStage_UI, 3.0f);
    EXPECT_EQ(Renderer::RenderStage_UI, pMaterial->GetRenderStage());
    EXPECT_EQ(3.0f, pMaterial->GetRenderPosition());
}

TEST_F(MaterialAssetTest, AFlipbookShowsItsFramesCell)
{
    MaterialAsset* pMaterial = Load("Rock.material");
    MaterialAsset::UVModifier& flipbook = pMaterial->GetMaterialBlend()->pUVModifiers[0];
    // Here uSpeed is the number of columns, vSpeed the number of rows and wSpeed the frames per
    // second. At 1 s the first row shows frame 5: column 5 mod 4 = 1 gives u = 1/4, and row 5 / 4
    // = 1 gives v = 1/4. In the last row, 5 / 1 = 5 rows are divided by the speed of 0.5, which
    // gives v = 10.
    struct Case
    {
        float uSpeed, vSpeed, wSpeed;
        float u, v;
    } cases[] = {
        {4.0f, 4.0f, 5.0f, 0.25f, 0.25f},
        // The row is frame / rows, also for grids that are not square.
        {4.0f, 2.0f, 5.0f, 0.25f, 1.0f},
        // A speed of 0 stays at 0 on that axis; a fraction of a column counts as one.
        {0.0f, 4.0f, 5.0f, 0.0f, 0.25f},
        {0.5f, 0.0f, 3.0f, 0.0f, 0.0f},
        // Half a row counts as one: the frame divides by at least one row.
        {4.0f, 0.5f, 5.0f, 0.25f, 10.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.uSpeed << " " << c.vSpeed << " " << c.wSpeed);
        flipbook.uSpeed = c.uSpeed;
        flipbook.vSpeed = c.vSpeed;
        flipbook.wSpeed = c.wSpeed;
        Matrix m;
        GXPTTexMtx slot = GX_PTIDENTITY;
        // The frame comes from the time, 1.0, and not from the step, 0.1: half a frame would still
        // show the first cell.
        pMaterial->GetUVModifierAt(&m, &slot, 0, 1.0f, 0.1f);
        EXPECT_EQ(GX_PTTEXMTX0, slot);
        EXPECT_EQ(c.u, m.matrix[0][3]);
        EXPECT_EQ(c.v, m.matrix[1][3]);
        // A flipbook only moves the texture and must leave its scale at 1.
        EXPECT_EQ(1.0f, m.matrix[0][0]);
        EXPECT_EQ(1.0f, m.matrix[1][1]);
    }
}

TEST_F(MaterialAssetTest, LoopAndPingPongTilingFollowTime)
{
    MaterialAsset* pMaterial = Load("Rock.material");
    MaterialAsset::UVModifier& modifier = pMaterial->GetMaterialBlend()->pUVModifiers[1];
    Matrix m;
    GXPTTexMtx slot;
    // Loop: u tiles from 1 by 0.5 a second and wraps past 2; scroll is speed times time.
    const float loopU[] = {1.5f, 2.0f, 1.5f, 1.5f};
    // The maximum itself still counts as inside, so 2.0 shows in the second frame. The step after
    // it would give 2.5 and wraps to 1.5, and the fourth value is again one step up from 1.
    for (int frame = 0; frame < 4; ++frame)
    {
        SCOPED_TRACE(frame);
        float t = static_cast<float>(frame + 1);
        // Each call moves the tiling on by the step in the last argument, so the order and number
        // of calls matter. Scroll depends only on the time: at t = 3 it is -1.5 in u and 6 in v.
        pMaterial->GetUVModifierAt(&m, &slot, 1, t, 1.0f);
        EXPECT_EQ(loopU[frame], m.matrix[0][0]);
        EXPECT_EQ(0.5f * -t, m.matrix[0][3]);
        EXPECT_EQ(2.0f * t, m.matrix[1][3]);
    }
    // Ping-pong: turns back at the maximum and again at the minimum.
    modifier.tileSpeedType = MaterialAsset::UVModifier::PingPong;
    // The loop above used the same modifier and left its progress in it. Without this reset the
    // first ping-pong value would not start from 1.
    modifier.uTileInc = 0.0f;
    modifier.uTileDirection = 1;
    modifier.uTileSpeed = 0.75f;
    const float pingPongU[] = {1.75f, 1.5f, 1.25f, 1.75f};
    const int direction[] = {1, -1, 1, 1};
    // First 1 + 0.75 = 1.75. Another step makes 2.5, which is 0.5 too far, so 2 - 0.5 = 1.5 going
    // down. Then 1.5 - 0.75 = 0.75 is 0.25 too low, so 1 + 0.25 = 1.25 going up. The fourth value
    // is one full step up from 1.
    for (int frame = 0; frame < 4; ++frame)
    {
        SCOPED_TRACE(frame);
        // The time stays at 0, which shows that tiling advances by the step alone.
        pMaterial->GetUVModifierAt(&m, &slot, 1, 0.0f, 1.0f);
        EXPECT_EQ(pingPongU[frame], m.matrix[0][0]);
        EXPECT_EQ(direction[frame], modifier.uTileDirection);
    }
}

TEST_F(MaterialAssetTest, TuningsIgnoreModifiersPastTheCount)
{
    MaterialAsset* pMaterial = Load("Rock.material");
    // Values that the file does not contain, so an untouched result can be told from one that was
    // written.
    Vector out(9.0f, 9.0f, 9.0f);
    // Rock.material uses two modifiers. Index 2 is one of the eight stored, but it is past the
    // count, so the setter must leave it alone and the getter must not write to its output.
    pMaterial->SetUVModifierTileSpeed(2, 7.0f, 7.0f);
    EXPECT_EQ(0.0f, pMaterial->GetMaterialBlend()->pUVModifiers[2].uTileSpeed);
    pMaterial->GetUVModifierTileSpeed(2, &out);
    EXPECT_EQ(9.0f, out.GetX());
    pMaterial->SetUVModifierTileSpeed(1, 3.0f, 4.0f);
    pMaterial->GetUVModifierTileSpeed(1, &out);
    EXPECT_EQ(3.0f, out.GetX());
    EXPECT_EQ(4.0f, out.GetY());
    pMaterial->SetUVModifierTileInc(1, 0.5f, 0.25f);
    pMaterial->GetUVModifierTileInc(1, &out);
    EXPECT_EQ(0.25f, out.GetY());
    pMaterial->SetUVModifierScrollSpeed(0, 1.0f, 2.0f, 3.0f);
    pMaterial->GetUVModifierScrollSpeed(0, &out);
    EXPECT_EQ(3.0f, out.GetZ());
}

TEST_F(MaterialAssetTest, TheShaderIsFoundByNameOrFallsBackWithAMessage)
{
    MaterialAsset* pRock = Load("Rock.material");
    EXPECT_EQ(WiiShaderManager::Instance()->GetShader(5), pRock->GetShader());
    EXPECT_STREQ("Particle", pRock->GetShader()->GetName());

    std::vector<char> file = ReadFixture("Plain.material");
    // The shader's name starts at byte 16 of the header. The 8 bytes are the seven letters and the
    // closing zero. Names are compared with case, so this one is not found.
    std::memcpy(&file[16], "default", 8);
    testing::internal::CaptureStdout();
    MaterialAsset* pFallback = Load(file);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_STREQ("Default", pFallback->GetShader()->GetName());
    EXPECT_NE(std::string::npos, log.find("WiiShaderManager: default shader not found, reverting to Default shader"));
}

TEST_F(MaterialAssetTest, DrawingCallsGoToTheShader)
{
    MaterialAsset* pMaterial = Load("Lines.material");
    // Has to stop the test on a mismatch, because the cast below relies on this being the debug
    // shader.
    ASSERT_STREQ("DebugGraphics", pMaterial->GetShader()->GetName());
    WiiDebugGraphicsShader* pShader = static_cast<WiiDebugGraphicsShader*>(pMaterial->GetShader());
    ResourceHandleScope model(ResourceID("tree.model"));
    ResourceHandleScope material(ResourceID("Lines.material"));
    pMaterial->SetStates(model.GetHandle(), material.GetHandle());
    EXPECT_EQ(model.GetHandle(), WiiVertexManager::Instance()->GetModelHandle());
    EXPECT_EQ(material.GetHandle(), WiiVertexManager::Instance()->GetMaterialHandle());
    // One reference belongs to the scope above, the other to the vertex manager, which keeps the
    // handle until the draw.
    EXPECT_EQ(2u, material.GetHandle()->GetRefCount());
    int draws = pShader->GetDrawCount();
    pMaterial->Draw(nullptr, 1);
    EXPECT_EQ(draws + 1, pShader->GetDrawCount());
    // The draw ends by letting the pair go.
    EXPECT_EQ(nullptr, WiiVertexManager::Instance()->GetMaterialHandle());
    EXPECT_EQ(1u, material.GetHandle()->GetRefCount());
}

TEST_F(MaterialAssetTest, AFileWhoseCountsOrSizesDoNotFitIsRefused)
{
    std::vector<char> file = ReadFixture("Rock.material");
    // A byte of -1 leaves the contents alone and a totalSize of 0 leaves the size alone, so each
    // row breaks one thing. The good data is 352 + 88 + 108 + 480 + 48 = 1076 bytes, with one
    // sampler, one stage, eight modifiers and one parameter. Setting the parameter count to 2 adds
    // another 48 and makes the 1124 of the message.
    struct Case
    {
        const char* pWhat;
        size_t offset;
        int byte;
        unsigned int totalSize;
        const char* pAssert;
    } cases[] = {
        {"too many samplers", kNumSamplers, 9, 0, "numSamplers is 9, more than 8"},
        {"too many stages", kBlend + 342, 17, 0, "numBlends is 17, more than 16"},
        // The graphics processor draws with at least one stage.
        {"no stage", kBlend + 342, 0, 0, "Material TestMaterial has no texture-environment stage"},
        {"a count the size does not hold", kBlend + 343, 2, 0, "does not match the 1124 bytes its counts make"},
        {"a size past the stream", 0, -1, 5000, "Material data size 5000 is more than the 1076 bytes of its stream"},
        {"a size short of the blend", 0, -1, 100, "less than the 352 bytes of its MaterialBlend"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pWhat);
        std::vector<char> bytes = file;
        if (c.byte >= 0)
            bytes[c.offset] = static_cast<char>(c.byte);
        if (c.totalSize)
            PutBig32(&bytes, 0, c.totalSize);
        MaterialAsset* pMaterial = Load(bytes);
        ExpectAssert(c.pAssert);
        EXPECT_EQ(nullptr, pMaterial->GetMaterialBlend());
        // A refused material can still be asked for its shader and its UV matrix: there is a
        // shader, and the matrix slot comes back as identity.
        EXPECT_NE(nullptr, pMaterial->GetShader());
        Matrix m;
        GXPTTexMtx slot;
        pMaterial->GetUVModifierAt(&m, &slot, 0, 1.0f, 1.0f);
        EXPECT_EQ(GX_PTIDENTITY, slot);
    }
    // Header checks assert and loading goes on.
    std::vector<char> header = file;
    // Three header bytes are wrong at once, and each must give its own message. The version is 16
    // instead of 17, and the recorded modifier size is 61 instead of 60.
    header[6] = 0x31;
    header[7] = 16;
    header[15] = 61;
    EXPECT_NE(nullptr, Load(header)->GetMaterialBlend());
    ExpectAssert("Invalid material file");
    ExpectAssert("Invalid material version: 16 when 17 was expected");
    ExpectAssert("UVModifier struct size (60) does not match what was written in the converter (61)");
}

TEST(RenderStageFromStringTest, ExactNamesOnly)
{
    AssertCapture asserts;
    // Listed in the order of the enum, which starts at -1: "Invalid" is -1, "Custom1" is 0 and
    // "Custom6" is 11.
    const char* names[] = {"Invalid",       "Custom1",           "Opaque",  "Custom2", "Transparency",
                           "Custom3",       "PostScreenEffects", "Custom4", "UI",      "Custom5",
                           "UI_Foreground", "Cursors",           "Custom6"};
    for (int i = 0; i < 13; ++i)
    {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(i - 1, static_cast<int>(Renderer::RenderStageFromString(names[i])));
    }
    // The stage is spelled with an underscore in files, unlike the enum's own name, so this
    // spelling is refused.
    EXPECT_EQ(Renderer::RenderStage_Invalid, Renderer::RenderStageFromString("UIForeground"));
    ExpectAssert("Invalid RenderStage: UIForeground");
    EXPECT_EQ(Renderer::RenderStage_Invalid, Renderer::RenderStageFromString("opaque"));
    ExpectAssert("Invalid RenderStage: opaque");
    // Also covers the loop above: the name "Invalid" gives the same value as an unknown name, but
    // without an assert.
    ExpectNoAssert();
}

TEST_F(MaterialAssetTest, EnumFieldsOutsideTheirRangeAssertAndTakeTheirDefault)
{
    // Rock.material: its blend, one sampler, then one stage.
    const size_t kSampler = kBlend + 352, kStage = kSampler + 88;
    // Each row writes one bad value at a field's place in the file, and read fetches the same
    // field from the loaded blend. For the second UV modifier the offset is the stage's 108 bytes,
    // one modifier of 60 and then 56 more. The value 8 for zFunction is one past the last of GX's
    // eight compare functions.
    const struct
    {
        const char* pField;
        size_t offset;
        unsigned int value;
        u32 (*read)(const MaterialAsset::MaterialBlend&);
        u32 fallback;
    } cases[] = {
        {"cullMode", kBlend + 8, 0xFFFFFFF0u,
         [](const MaterialAsset::MaterialBlend& b) { return b.renderStates.cullMode; }, GX_CULL_BACK},
        {"zFunction", kBlend + 12, 8, [](const MaterialAsset::MaterialBlend& b) { return b.renderStates.zFunction; },
         GX_LEQUAL},
        {"color0 ambSrc", kBlend + 188 + 4, 2, [](const MaterialAsset::MaterialBlend& b) { return b.color0.ambSrc; },
         GX_SRC_REG},
        {"rimLightAttr", kBlend + 304, 21, [](const MaterialAsset::MaterialBlend& b) { return b.rimLightAttr; },
         GX_VA_NULL},
        {"sampler 0 addressU", kSampler, 3,
         [](const MaterialAsset::MaterialBlend& b) { return b.pSamplerStates[0].addressU; }, GX_REPEAT},
        {"blend 0 colorOp", kStage + 48, 2, [](const MaterialAsset::MaterialBlend& b) { return b.pBlends[0].colorOp; },
         GX_TEV_ADD},
        {"blend 0 alphaD", kStage + 68, 8, [](const MaterialAsset::MaterialBlend& b) { return b.pBlends[0].alpha[3]; },
         GX_CA_RASA},
        {"blend 0 kColor", kStage + 80, 9, [](const MaterialAsset::MaterialBlend& b) { return b.pBlends[0].kColor; },
         GX_TEV_KCSEL_1},
        {"uvModifier 1 texPtMatrix", kStage + 108 + 60 + 56, 65,
         [](const MaterialAsset::MaterialBlend& b) { return b.pUVModifiers[1].texPtMatrix; }, GX_PTIDENTITY},
    };
    const std::vector<char> file = ReadFixture("Rock.material");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pField);
        std::vector<char> bytes = file;
        // Fields are stored with the high byte first, whatever the machine that runs the test.
        PutBig32(&bytes, c.offset, c.value);
        MaterialAsset* pMaterial = Load(bytes);
        // The value is unsigned, so 0xFFFFFFF0 is expected as 4294967280 and not as -16. A signed
        // range check would let it pass as a small number.
        std::string message = std::string("Material TestMaterial: ") + c.pField + " is " + std::to_string(c.value);
        ExpectAssert(message.c_str());
        // One bad field gives one assert; the fields around it must still be read correctly.
        ExpectNoAssert();
        ASSERT_NE(nullptr, pMaterial->GetMaterialBlend());
        EXPECT_EQ(c.fallback, c.read(*pMaterial->GetMaterialBlend()));
    }
}

TEST_F(MaterialAssetTest, MaterialOrderReadsCustomStagesInOrder)
{
    std::vector<char> bytes = ReadFixture("MaterialOrder.bxml");
    BytesStream stream(bytes);
    ObjectSerializer serializer;
    ASSERT_TRUE(serializer.Load(stream.Get()));
    // The order data reads its fields from the open scope, so this one stays open until Init is
    // done.
    serializer.PushScope("QN.Data.Level.MaterialOrderEntityData");
    MaterialOrderData order;
    order.Init(&serializer);
    serializer.PopScope();
    // A stage without "Custom" counts as not custom.
    ASSERT_EQ(2, order.GetNumStages());
    EXPECT_EQ(Renderer::RenderStage_UIForeground, order.GetStage(0)->renderStage);
    ASSERT_EQ(2, order.GetStage(0)->list.GetSize());
    EXPECT_STREQ("glass.material", order.GetStage(0)->list[1]->GetResourceID().ToString());
    // The first stage listing a material is the one that places it.
    EXPECT_EQ(0, order.GetStage(0)->list.GetIndex(order.GetStage(1)->list[0]));
    EXPECT_EQ(Renderer::RenderStage_Custom3, order.GetStage(1)->renderStage);
    order.Uninit();
    // Uninit has to drop the stages as well as the materials they list.
    EXPECT_EQ(0, order.GetNumStages());
}

TEST_F(MaterialAssetTest, AShaderAssetReadsNothingAndHasItsDependencies)
{
    ShaderAsset shader;
    shader.Resource::Init("TestShader", false);
    // The cast gives the null pointer its type, so the overload that takes a serializer is chosen.
    // Passing null works because nothing is read from it.
    shader.Init(static_cast<ObjectSerializer*>(nullptr));
    EXPECT_TRUE(shader.HasAllDependencies());
    ShaderAsset::MapGlobalRegisters();
    // The constants are static and shared by all shader assets, so this is read without the object
    // above.
    EXPECT_EQ(0.0f, ShaderAsset::m_sGlobalConstants.m_ShadowColor.GetX());
    shader.Uninit();
}
} // namespace
