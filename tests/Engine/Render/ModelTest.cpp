/*
 * Checks what a model makes of its level data and asset, and what it does each time it is prepared
 * and drawn. Level fields decide flags, object id, camera facing and fog, and bad or missing ones
 * must raise an assert and fall back to fixed values. SetupRenderEvent is the step that passes the
 * model's current state to rendering, so tests call it before they look at object ids, render
 * lists or the render matrix. Further tests cover colour modulation, skinning, skeleton copies and
 * asset reloads.
 */
#include "Tools/Engine/Model/Model.h"

#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Model/WiiModel.h"
#include "Tools/Engine/Render/WiiVertexManager.h"
#include "Tools/MkData/ModelWriter.h"
#include "tests/Engine/Render/ModelTestSupport.h"

#include <cmath>

namespace
{
// Kept at namespace scope so that the frame number hook, a lambda that captures nothing, can read
// it while the skinning test changes it.
int s_Frame = 0;

// Compares x, y and z separately with a small tolerance, because normalised directions are not
// exact in floating point. The fourth component is not compared.
void ExpectNear(const Vector& expected, const Vector& actual)
{
    EXPECT_NEAR(expected.GetX(), actual.GetX(), 1e-5f);
    EXPECT_NEAR(expected.GetY(), actual.GetY(), 1e-5f);
    EXPECT_NEAR(expected.GetZ(), actual.GetZ(), 1e-5f);
}

TEST_F(ModelTest, LevelDataFillsTheFlagsIdsAndMaterialsAndSurfacesWithoutOneDrawWithTheDefault)
{
    Entity* pEntity = MakeEntity("Crate");
    Model* pModel = MakeModel(pEntity, "Crate")->GetModel();
    EXPECT_EQ(1, pModel->CastShadow());
    EXPECT_EQ(0, pModel->ReceiveShadow());
    EXPECT_EQ(1, pModel->ReceiveLight());
    EXPECT_EQ(Renderable::RenderType_Dynamic, pModel->GetRenderType());
    EXPECT_EQ(Model::CameraFace_None, pModel->GetCameraFace());
    EXPECT_EQ(pEntity, pModel->GetParentResource());
    // Object id and render lists are read only after this call, which assigns the one and fills
    // the other.
    pModel->SetupRenderEvent();
    // Custom id 5 is object id 36.
    EXPECT_EQ(36, pModel->GetObjectId());

    ASSERT_EQ(2u, pModel->GetNumMaterials());
    EXPECT_EQ(ResourceID("Paint.material"), pModel->GetMaterialResourceHandle(0)->GetResourceID());
    // The second surface has no material of its own in the level data, so its slot falls back to
    // the default.
    EXPECT_EQ(ResourceID("default.material"), pModel->GetMaterialResourceHandle(1)->GetResourceID());
    // 24 is the first index past the slots and -1 the first one before them; both give null
    // instead of reading outside the array.
    EXPECT_EQ(nullptr, pModel->GetMaterialResourceHandle(24));
    EXPECT_EQ(nullptr, pModel->GetMaterialResourceHandle(-1));
    const Vector* pCenter = nullptr;
    const Vector* pHalf = nullptr;
    pModel->GetRealBoundingBox(&pCenter, &pHalf);
    EXPECT_GT(pModel->GetRealBoundingRadius(), 0.0f);
    // Both surfaces were filed in the stage of their material.
    EXPECT_EQ(2, m_pRenderer->GetRenderList(Renderer::RenderStage_Opaque).GetSize() +
                     m_pRenderer->GetRenderList(Renderer::RenderStage_Transparency).GetSize() +
                     m_pRenderer->GetRenderList(Renderer::RenderStage_Custom1).GetSize());
}

TEST_F(ModelTest, SurfacesPastTheSlotsDrawWithTheDefaultMaterial)
{
    ModelBytes bytes;
    // Builds 25 surfaces of one triangle each, one more than the 24 material slots, so that the
    // last surface has no slot to read.
    for (int i = 0; i < 25; ++i)
    {
        ModelBytes::Surface quad;
        quad.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        quad.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
        quad.uv0 = {0, 0, 1, 0, 0, 1};
        ModelBytes::Sub sub;
        sub.groups.push_back({0x90, {0, 1, 2}});
        quad.subs.push_back(sub);
        bytes.surfaces.push_back(quad);
    }
    const std::vector<char> file = bytes.Build();
    BytesStream stream(file);
    ModelAsset* pAsset = new ModelAsset;
    // Calls the base class version by name to give the asset its id only; the content comes from
    // the memory stream in Load.
    pAsset->Resource::Init(ResourceID("Wide.model"), "Wide.model", false);
    pAsset->Load(stream.Get());
    ResourceSystem::Instance()->AddResource(pAsset);
    m_Assets.push_back(pAsset);

    ResourceHandleScope handle{ResourceID("Wide.model")};
    // This model lives on the stack and belongs to no component, so the test itself has to call
    // Init, LoadModel and finally Uninit.
    WiiModel model(MakeEntity("Wide"));
    model.Init(handle.GetHandle());
    model.LoadModel(handle.GetHandle());
    ExpectAssert("A model has 25 surfaces, more than its 24 material slots");
    ASSERT_EQ(25u, model.GetNumMaterials());
    // The first slot, the last slot and the first surface past the slots. The last of these must
    // get the default material without reading beyond the array.
    for (unsigned int surface : {0u, 23u, 24u})
    {
        SCOPED_TRACE(surface);
        EXPECT_EQ(ResourceID("default.material"), model.GetSurfaceMaterial(surface)->GetResourceID());
    }
    model.SetupRenderEvent();
    int filed = 0;
    for (int stage = 0; stage < Renderer::RenderStage_Count; ++stage)
        filed += m_pRenderer->GetRenderList(static_cast<Renderer::RenderStage>(stage)).GetSize();
    // Adding up all stages gives 25, so the surface without a slot is still drawn and not dropped.
    EXPECT_EQ(25, filed);
    model.Uninit();
}

TEST_F(ModelTest, BadOrMissingLevelFieldsAssertAndKeepFixedValues)
{
    Entity* pEntity = MakeEntity("Crate");
    Model* pCustom = MakeModel(pEntity, "Custom33")->GetModel();
    ExpectAssert("Custom object id numbers must be between 1 and 32!");
    pCustom->SetupRenderEvent();
    // Custom ids 1 to 32 map to object ids 32 to 63, as 5 maps to 36. The out-of-range 33 ends at
    // 63, the id of the highest valid number.
    EXPECT_EQ(63, pCustom->GetObjectId());

    // Three fields are missing here, and each raises its own assert. The model still loads, as a
    // static one that does not face the camera.
    Model* pModel = MakeModel(pEntity, "NoEnums")->GetModel();
    ExpectAssert("An entity has no render type parameter, the level must be reexported");
    ExpectAssert("An entity has no object id parameter, the level must be reexported");
    ExpectAssert("An entity has no camera face parameter, the level must be reexported");
    EXPECT_EQ(Renderable::RenderType_Static, pModel->GetRenderType());
    EXPECT_EQ(Model::CameraFace_None, pModel->GetCameraFace());
    pModel->SetupRenderEvent();
    EXPECT_GE(pModel->GetObjectId(), 32);

    // An unknown name asserts and gives None, so a misspelt field leaves the model unturned.
    EXPECT_EQ(Model::CameraFace_None, Model::CameraFaceFromString("Sideways"));
    ExpectAssert("No render type enum for Sideways");
    EXPECT_EQ(Model::CameraFace_RotateOnXOnly, Model::CameraFaceFromString("RotateOnXOnly"));
}

TEST_F(ModelTest, CameraFacingTurnsOnlyTheRenderMatrix)
{
    Model* pModel = MakeModel(MakeEntity("Sign"), "Faced")->GetModel();
    Matrix world = Math::IdentityMatrix;
    world.SetTranslation(Vector(4.0f, 0.0f, 3.0f));
    pModel->SetWorldMatrix(world);

    // The camera lies 45 degrees off the model's look axis; the faced look points at it.
    const float h = std::sqrt(0.5f);
    struct Case
    {
        Model::CameraFace face;
        Vector camera;
        Vector look;
    };
    // The look is the normalised offset from model to camera. From (4, 0, 3) to (14, 0, 13) it is
    // (10, 0, 10), which gives (h, 0, h). For the X-only case (4, 10, 13) gives (0, 10, 10) and so
    // (0, h, h), an offset that a turn about x alone can reach.
    for (const Case& c : {Case{Model::CameraFace_RotateOnXYZ, Vector(14.0f, 0.0f, 13.0f), Vector(h, 0.0f, h)},
                          Case{Model::CameraFace_RotateOnYOnly, Vector(14.0f, 0.0f, 13.0f), Vector(h, 0.0f, h)},
                          Case{Model::CameraFace_RotateOnXOnly, Vector(4.0f, 10.0f, 13.0f), Vector(0.0f, h, h)}})
    {
        SCOPED_TRACE(c.face);
        Matrix cameraWorld = Math::IdentityMatrix;
        cameraWorld.SetTranslation(c.camera);
        m_pRenderer->GetFrameCamera()->SetWorldMatrix(cameraWorld);
        pModel->SetCameraFace(c.face);
        // The render matrix is refreshed before the set-up turns it, so that a case does not build
        // on the rotation of the one before.
        pModel->CopyToRenderMatrix();
        pModel->SetupRenderEvent();
        // The world matrix must come through unchanged. Turning it as well would feed the rotation
        // back into the model's real placement.
        EXPECT_EQ(world, *pModel->GetWorldMatrix());
        ExpectNear(c.look, pModel->GetRenderMatrix().GetLook());
        ExpectNear(world.GetTranslation(), pModel->GetRenderMatrix().GetTranslation());
    }
}

TEST_F(ModelTest, AnOverrideFogIsPushedAndPoppedAroundEachSurfaceAndSetsTheFarClip)
{
    Entity* pFogEntity = MakeEntity("Fog");
    // The entity is registered under its id, so it is taken out, given the fixed id that the level
    // data of "Fogged" refers to, and added again. Changing the id while registered would leave it
    // filed under the old one.
    ResourceSystem::Instance()->RemoveResource(pFogEntity);
    pFogEntity->Resource::Init(ResourceID("00000000-0000-0000-0000-0000000000f0"), "Fog", false);
    ResourceSystem::Instance()->AddResource(pFogEntity);
    FogComponent* pFog = new FogComponent;
    pFog->Init("Fog", pFogEntity, true);
    FogComponent::Desc desc = {Vector(1.0f, 0.0f, 0.0f, 1.0f), FogComponent::Type_Linear, 10.0f, 250.0f};
    pFog->SetDesc(desc);
    // The fog component has to be in place before the model is made, because the far clip is read
    // right after MakeModel.
    pFogEntity->AddComponent(pFog);

    Model* pModel = MakeModel(MakeEntity("Crate"), "Fogged")->GetModel();
    // The far clip equals the last value of the fog description, 250, and not the 10 before it.
    EXPECT_EQ(250.0f, pModel->GetCustomFarClip());
    // Puts a fog on the stack first, so that there is one to return to when the override is
    // popped. The depth is measured after this push.
    m_pRenderer->PushFog(m_pRenderer->GetDefaultFog());
    const int depth = m_pRenderer->GetFogStackSize();
    GXTraceEnable(true);
    for (unsigned int surface = 0; surface < pModel->GetNumMaterials(); ++surface)
    {
        SCOPED_TRACE(surface);
        GXTraceClear();
        pModel->GetSurfaceRenderable(surface)->PerformRenderEvent(pModel->GetSurfaceMaterial(surface));
        // One call sets the override fog on the push and the other brings back the previous fog on
        // the pop. The trace is cleared for each surface, so the count covers a single draw.
        EXPECT_EQ(2, CountCalls("GXSetFog"));
        EXPECT_EQ(depth, m_pRenderer->GetFogStackSize());
    }
    GXTraceEnable(false);
}

TEST_F(ModelTest, AnOverrideFogWithoutAFogComponentIsDropped)
{
    Entity* pNotFog = MakeEntity("NotFog");
    ResourceSystem::Instance()->RemoveResource(pNotFog);
    pNotFog->Resource::Init(ResourceID("00000000-0000-0000-0000-0000000000f0"), "NotFog", false);
    ResourceSystem::Instance()->AddResource(pNotFog);
    Model* pModel = MakeModel(MakeEntity("Crate"), "Fogged")->GetModel();
    ExpectAssert("Override fog resource does not have a fog component for model: Crate.model");
    // The handle itself stays non-null and refers to an empty id, so callers can read it without a
    // null check. The far clip stays at zero or below, meaning no custom value.
    EXPECT_TRUE(pModel->GetOverrideFog()->GetResourceID().IsEmpty());
    EXPECT_GE(0.0f, pModel->GetCustomFarClip());
}

TEST_F(ModelTest, AModulationOfNoTimeGivesTheEndColourAndOneFinishEvent)
{
    Entity* pEntity = MakeEntity("Crate");
    Model* pModel = MakeModel(pEntity, "Crate")->GetModel();
    m_Log.Listen(pEntity->GetChannel(), "ModulateColorFinished", true);
    Vector color;
    // Without a modulation set the call returns false, and the colour must not be used.
    EXPECT_FALSE(pModel->EvaluateModulatedColor(&color));

    const Vector start(0.0f, 0.0f, 0.0f, 1.0f);
    const Vector end(1.0f, 0.5f, 0.25f, 1.0f);
    // The duration is zero, so progress cannot be found by dividing by it; the end colour has to
    // come out directly.
    pModel->SetModulatedColor(Model::ModulatedColor{start, end, 0.0f, 0.0f, 1});
    for (int draw = 0; draw < 3; ++draw)
    {
        ASSERT_TRUE(pModel->EvaluateModulatedColor(&color));
        EXPECT_EQ(end, color);
    }
    // The finish event is queued and reaches the listener only on a flush. Three evaluations must
    // still have produced just one event.
    ResourceSystem::Instance()->FlushChannelQueue();
    ASSERT_EQ(1u, m_Log.m_Names.size());
    ResourceHandleScope owner(pEntity);
    EXPECT_EQ(owner.GetHandle(), m_Log.m_Handles[0]);

    // Halfway through a longer one: no event yet.
    const float now = Engine::Instance()->GetTimestamp();
    // Lasts 4 seconds and began 2 seconds ago, so progress is 2 / 4 = 0.5 and (1, 0.5, 0.25) comes
    // out as (0.5, 0.25, 0.125).
    pModel->SetModulatedColor(Model::ModulatedColor{start, end, 4.0f, now - 2.0f, 1});
    ASSERT_TRUE(pModel->EvaluateModulatedColor(&color));
    ExpectNear(Vector(0.5f, 0.25f, 0.125f), color);
    ResourceSystem::Instance()->FlushChannelQueue();
    EXPECT_EQ(1u, m_Log.m_Names.size());
}

TEST_F(ModelTest, SkinningRunsOncePerFrameAndCamera)
{
    g_RenderHooks.m_pGetCurrentFrameNumber = [] { return s_Frame; };
    s_Frame = 0;
    WiiModel* pModel = GetWiiModel(MakeModel(MakeEntity("Arm"), "Skinned"));
    ASSERT_NE(nullptr, pModel->GetSkeleton());
    ASSERT_EQ(2, pModel->GetSkeleton()->GetNumBones());
    ASSERT_NE(nullptr, pModel->GetSurfaceSkin(0));
    Camera* pCamera = m_pRenderer->GetFrameCamera();

    pModel->CalculatePostTransformMatrices(pCamera);
    // Copied by value, because the next calculation may write over the model's own array.
    const Matrix first = pModel->GetPostTransformMatrices()[1];
    // Moves bone 1 and then runs the render set-up, so that the new pose is available to the next
    // calculation.
    auto moveBone = [&](float y)
    {
        pModel->WriteSkeleton()->WriteBones()[1].SetTranslation(Vector(0.0f, y, 0.0f));
        pModel->SetupRenderEvent();
    };
    moveBone(5.0f);
    pModel->CalculatePostTransformMatrices(pCamera);
    // Frame and camera are the same as before, so the call reuses its earlier result although the
    // bone has moved.
    EXPECT_EQ(first, pModel->GetPostTransformMatrices()[1]);

    s_Frame = 1;
    pModel->CalculatePostTransformMatrices(pCamera);
    const Matrix second = pModel->GetPostTransformMatrices()[1];
    EXPECT_FALSE(first == second);

    // The frame number stays at 1 this time. Only the camera changes, and that alone must be
    // enough to calculate again.
    moveBone(7.0f);
    Matrix cameraWorld = pCamera->GetWorldMatrix();
    cameraWorld.SetTranslation(Vector(0.0f, 0.0f, -5.0f));
    pCamera->SetWorldMatrix(cameraWorld);
    pModel->CalculatePostTransformMatrices(pCamera);
    EXPECT_FALSE(second == pModel->GetPostTransformMatrices()[1]);

    // Each global GPU bone is its bone's matrix times its weight.
    ModelAsset* pAsset = pModel->GetModelAsset();
    for (unsigned int i = 0; i < pModel->GetNumGlobalGpuBones(); ++i)
    {
        SCOPED_TRACE(i);
        const ModelAsset::GlobalGpuBone& bone = pAsset->GetGlobalGpuBones()[i];
        Matrix expected;
        // The weight is multiplied into the matrix ahead of drawing. A bone that appears with two
        // weights therefore needs two entries here, each with its own scaled matrix.
        Math::Multiply(&expected, pModel->GetPostTransformMatrices()[bone.boneIndex], bone.boneWeight);
        EXPECT_EQ(expected, pModel->GetGlobalGpuBones()[i]);
    }
}

TEST_F(ModelTest, OnlySurfacesThatBonesWeighDrawSkinned)
{
    // Both models are rigged; the crate's surfaces carry no weights, so their lists hold no matrix
    // indices and must reach the shaders unskinned (a shadow shader adds a per-vertex index then).
    WiiModel* pSkinned = GetWiiModel(MakeModel(MakeEntity("Arm"), "Skinned"));
    WiiModel* pCrate = GetWiiModel(MakeModel(MakeEntity("Box"), "Crate"));
    ASSERT_NE(nullptr, pCrate->GetSkeleton());
    ResourceHandleScope material{ResourceID("Plain.material")};
    WiiVertexManager* pManager = WiiVertexManager::Instance();

    // The skinned model goes first on purpose: its skin is then set in the shared manager, and the
    // crate's first call has to clear it.
    pSkinned->SetStates(material.GetHandle(), 0);
    EXPECT_EQ(pSkinned->GetSurfaceSkin(0), pManager->GetSkinning());
    for (int surface = 0; surface < 2; ++surface)
    {
        SCOPED_TRACE(surface);
        // A skin object exists for the crate's surfaces too, so its presence alone does not tell
        // whether a surface draws skinned.
        ASSERT_NE(nullptr, pCrate->GetSurfaceSkin(surface));
        pCrate->SetStates(material.GetHandle(), surface);
        EXPECT_EQ(nullptr, pManager->GetSkinning());
    }
    pManager->Done();
}

TEST_F(ModelTest, SkeletonsOfDifferentSizesCopyWhatBothHold)
{
    Skeleton two(2);
    Skeleton three(3);
    // Gives the source known matrices, so that the copied bone can be compared with identity.
    for (int i = 0; i < 3; ++i)
        three.WriteBones()[i] = Math::IdentityMatrix;
    two.Copy(three);
    ExpectAssert("Cannot copy a skeleton if the destination has  a different bone count than the source");
    // Two bones fit into the destination, so indices 0 and 1 are copied and the third is left out.
    // The mismatch is reported, but the copy still takes place.
    EXPECT_EQ(Math::IdentityMatrix, two.GetBones()[1]);
}

TEST_F(ModelTest, AReloadedAssetRebuildsTheSurfacesOfItsModelsOnly)
{
    ModelComponent* pComponent = MakeModel(MakeEntity("Crate"), "Crate");
    Model* pModel = pComponent->GetModel();
    SurfaceRenderable* pBefore = pModel->GetSurfaceRenderable(0);
    ResourceHandleScope other{ResourceID("Skinned.model")};
    // The event names another asset, so the model must keep its surfaces; the unchanged pointer
    // shows that nothing was rebuilt.
    pModel->OnPostAssetReloaded(ArgList("PostAssetReloaded", other.GetHandle()));
    EXPECT_EQ(pBefore, pModel->GetSurfaceRenderable(0));
    // This event names the model's own asset, so the surfaces are rebuilt. Treat pBefore as stale
    // from here on.
    pModel->OnPostAssetReloaded(ArgList("PostAssetReloaded", pModel->GetModelResourceHandle()));
    EXPECT_EQ(2u, pModel->GetNumMaterials());
    EXPECT_NE(nullptr, pModel->GetSurfaceRenderable(1));

    // Released without an unbind, the model no longer hears reloads.
    pComponent->Uninit();
    ResourceHandleScope crate{ResourceID("Crate.model")};
    // Sent on the general resource channel after the model was released. A listener left behind
    // there would be called on a model that no longer exists.
    ResourceSystem::Instance()->GetChannel()->SendEvent(ArgList("PostAssetReloaded", crate.GetHandle()));
    EXPECT_EQ(nullptr, pComponent->GetModel());
}
} // namespace
