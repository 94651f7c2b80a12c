/*
 * Checks how a physics component builds its body and debug models, moves them in and out of the
 * world, and lets them go again. Components come from two sources: one set up in code with fixed
 * values, and others read from level data fixtures. One entity owns them, and its state, together
 * with the component's own enable flag, decides whether the body is in the world and the models
 * are drawn. A test runs a component through Init, Bind, StateChanged and Unbind in that order,
 * looking at the Havok object and the render list in between. Components have to be released
 * before the render system, the assets and the world they use.
 */
#include "tests/Engine/Core/ObjectDataFixture.h"
#include "tests/Engine/Physics/PhysicsAssetTestSupport.h"

#include "Platform/Havok/Physics/hkpCharacterProxy.h"
#include "Platform/Havok/Physics/hkpMeshShapes.h"
#include "Platform/Havok/Physics/hkpMoppBvTreeShape.h"
#include "Platform/Havok/Physics/hkpShapePhantom.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "Tools/Engine/Physics/PhysicsModel.h"
#include "Tools/Engine/Physics/ShapeBodies.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/Render/DefaultRenderSystem.h"

#include <deque>

namespace
{
// Holds the owner entity, one code-made component and the components read from level data. The
// render system is optional: tests that look at the render list call StartRenderSystem before they
// bind.
class PhysicsComponentTest : public PhysicsAssetTest
{
protected:
    void SetUp() override
    {
        // The base registers the asset types first, then the world is made, so a component can be
        // bound as soon as SetUp returns. The owner is activated here because a hidden owner would
        // keep bodies out of the world even when their component is enabled.
        PhysicsAssetTest::SetUp();
        InitWorld();
        m_Entity.Init("Owner", false);
        m_Entity.SetState(ObjectState::Activate());
        // Debug models are renderables, which are freed only where the frame cannot see them.
        Engine::Instance()->TestSetInRenderSafeBlock(true);
    }

    void TearDown() override
    {
        // Runs after each test, including those that did not bind m_Component or have already
        // unbound it, so Unbind has to accept both cases.
        m_Component.Unbind();
        for (PhysicsComponent& component : m_Loaded)
        {
            // Unbinding takes the models out of the render system, so it comes before that system
            // is torn down below. A test may already have made both calls on its component, as the
            // hiding test does, so they have to bear repeating.
            component.Unbind();
            component.Uninit();
        }
        m_Loaded.clear();
        if (m_pRenderSystem)
        {
            // The active pointer is cleared before the object goes, so nothing can reach the
            // render system while it is being taken down.
            RenderSystem::SetActiveRenderSystem(nullptr);
            m_pRenderSystem->Uninit();
            delete m_pRenderSystem;
        }
        // The render-safe state ends after the models have been freed, not before, since freeing
        // them depends on it.
        Engine::Instance()->TestSetInRenderSafeBlock(false);
        // The base frees the assets and then expects PhysicsAsset::GetNumShared() to be 0, so
        // bodies built from an asset must already be gone by now.
        PhysicsAssetTest::TearDown();
    }

    /// The component of that name in "PhysicsVolumes.bxml", loaded onto the fixture's entity and
    /// released by the fixture.
    PhysicsComponent* Load(const char* pName)
    {
        // The stream and the serializer end with this call. Whatever the component needs from the
        // level data has to be taken during Init.
        FixtureStream fixture("PhysicsVolumes.bxml");
        EXPECT_FALSE(fixture.IsEmpty());
        ObjectSerializer serializer;
        EXPECT_TRUE(serializer.Load(fixture.Get()));
        // The component is created in the deque before Init, so it is initialised at its final
        // address. Adding at the end of a deque does not move the elements already there, so
        // pointers from earlier calls stay valid; the welding test holds two at once.
        m_Loaded.emplace_back();
        SerializerScope scope(pName, &serializer);
        m_Loaded.back().Init(&serializer, &m_Entity);
        return &m_Loaded.back();
    }

    /// An active render system, gone with the fixture.
    void StartRenderSystem()
    {
        // The renderer makes its render targets' textures at Init.
        TextureAsset::Register();
        // Type registration comes before the render system is made, and it becomes the active one
        // after its Init has finished.
        RenderSystem::Register();
        DefaultRenderSystem::Register();
        m_pRenderSystem = new DefaultRenderSystem;
        m_pRenderSystem->Init();
        RenderSystem::SetActiveRenderSystem(m_pRenderSystem);
    }

    /// How many of the component's debug models the render system holds.
    int RenderedModels(const PhysicsComponent& component)
    {
        ContainerList<Renderable*> list(8);
        m_pRenderSystem->GetRenderables(&list);
        int count = 0;
        // Compares each listed renderable with each model and adds 1 for a match. A capsule with
        // its three models listed once gives 3; a model registered twice would push the count
        // above that instead of going unnoticed.
        for (int i = 0; i < list.GetSize(); ++i)
            for (int m = 0; m < component.GetNumModels(); ++m)
                count += list[i] == component.GetModel(m);
        return count;
    }

    // Sets up m_Component with a capsule of (1, 2, 1) and an identity local matrix; the type picks
    // the kind of body Bind builds from it. With pAsset given, the volume and the type are
    // ignored. The 0.2f is the crush incursion threshold that the asset test reads back.
    void InitComponent(PhysicsComponent::Type type, bool disableCallbackOptimization = false,
                       ResourceHandle* pAsset = nullptr)
    {
        m_Component.Init("Physics", &m_Entity, pAsset, MakeVolume(ShapeType_Capsule, 1.0f, 2.0f, 1.0f),
                         CollisionLayer_EnvironmentMovable, type, "None", Math::IdentityMatrix, 0.0f, 1.0f, 0.5f, 0.0f,
                         0.0f, 0.0f, 0.2f, disableCallbackOptimization);
    }

    // Declared before the components so that it is destroyed after them: members go in reverse
    // order, and the components were given its address.
    Entity m_Entity;
    PhysicsComponent m_Component;
    std::deque<PhysicsComponent> m_Loaded;
    // Owned by the fixture and null unless StartRenderSystem ran, which is how TearDown knows
    // whether there is something to delete.
    DefaultRenderSystem* m_pRenderSystem = nullptr;
};

// With the optimization disabled the body's contact callback delay is 0; with it left on, the
// delay is 65535. The same component is initialised twice, so this also shows that Init and Bind
// work again after an Unbind.
TEST_F(PhysicsComponentTest, ShapeRigidBodyCallbackDelayFollowsTheFlag)
{
    for (bool disable : {true, false})
    {
        SCOPED_TRACE(disable);
        InitComponent(PhysicsComponent::TypeShapeRigidBody, disable);
        m_Component.Bind();
        ShapeRigidBody* pBody = m_Component.GetShapeRigidBody();
        ASSERT_NE(nullptr, pBody);
        EXPECT_EQ(pBody, m_Component.GetRigidBody());
        EXPECT_EQ(nullptr, m_Component.GetCharacterProxy());
        EXPECT_EQ(nullptr, m_Component.GetRigidBodyHierarchy());
        EXPECT_EQ(disable ? 0 : 65535, pBody->GetRootRigidBody()->getProcessContactCallbackDelay());
        // Unbinding here drops the body of this round, so the next Init starts from a component
        // without one.
        m_Component.Unbind();
        EXPECT_EQ(nullptr, m_Component.GetPhysicsBase());
    }
}

// A body is built by Bind even while the component is disabled; it merely stays outside the world.
// Enable changes the membership by itself, while a change of the owner's state is passed on
// through StateChanged.
TEST_F(PhysicsComponentTest, WorldMembershipFollowsEnableAndVisibilityWithoutRebuilding)
{
    InitComponent(PhysicsComponent::TypeCharacterProxy);
    m_Component.Enable(false);
    m_Component.Bind();
    CharacterProxy* pProxy = m_Component.GetCharacterProxy();
    ASSERT_NE(nullptr, pProxy);
    EXPECT_EQ(nullptr, m_Component.GetRigidBody());
    hkpShapePhantom* pPhantom = pProxy->GetCharacterProxy()->getShapePhantom();
    EXPECT_EQ(nullptr, pPhantom->getWorld());

    m_Component.Enable(true);
    EXPECT_EQ(GetWorld(), pPhantom->getWorld());

    // A hidden entity leaves the world although everything stays enabled.
    ObjectState hidden = ObjectState::Activate();
    // Visibility is the one flag cleared, so the exit from the world below comes from hiding and
    // not from a disabled owner or component.
    hidden.SetVisible(false);
    m_Entity.SetState(hidden);
    m_Component.StateChanged();
    EXPECT_EQ(nullptr, pPhantom->getWorld());

    m_Entity.SetState(ObjectState::Activate());
    m_Component.StateChanged();
    EXPECT_EQ(GetWorld(), pPhantom->getWorld());
    m_Component.Enable(false);
    EXPECT_EQ(nullptr, pPhantom->getWorld());
    // The same proxy pointer after two exits and two entries shows that membership changes keep
    // the object. Code holding it would be left with a stale pointer if they rebuilt it.
    EXPECT_EQ(pProxy, m_Component.GetCharacterProxy());
}

TEST_F(PhysicsComponentTest, CodeMadeComponentWithAnAssetIgnoresTheType)
{
    // Init only keeps the handle and the component is never bound, so any non-null pointer will do.
    alignas(ResourceHandle) static char s_Handle[sizeof(ResourceHandle)];
    // The static buffer has the size and alignment of a handle but no handle was constructed in
    // it. It may be stored and compared with null, not read through, so this component must not be
    // bound.
    InitComponent(PhysicsComponent::TypeShapePhantom, false, reinterpret_cast<ResourceHandle*>(s_Handle));
    EXPECT_FALSE(m_Component.UsesVolume());
    // TypeShapePhantom was asked for, but a component with an asset has no volume to apply it to.
    // The type therefore reads back as invalid and the allowed penetration as -1, while the crush
    // threshold is kept as passed.
    EXPECT_EQ(PhysicsComponent::TypeInvalid, m_Component.GetType());
    EXPECT_EQ(-1.0f, m_Component.GetAllowedPenetrationDepth());
    EXPECT_EQ(0.2f, m_Component.GetCrushIncursionThreshold());
}

TEST_F(PhysicsComponentTest, LevelDataFillsEveryFieldAndOldExportsAssert)
{
    FixtureStream fixture("PhysicsComponents.bxml");
    ASSERT_FALSE(fixture.IsEmpty());
    ObjectSerializer serializer;
    ASSERT_TRUE(serializer.Load(fixture.Get()));
    // A local component rather than one from Load, so the test has to unbind and uninitialise it
    // itself.
    PhysicsComponent loaded;
    {
        SerializerScope scope("QN.Data.Level.PhysicsComponentData", &serializer);
        loaded.Init(&serializer, &m_Entity);
    }
    EXPECT_STREQ("Body", loaded.GetName());
    EXPECT_TRUE(loaded.IsEnabled());
    EXPECT_EQ(CollisionLayer_EnvironmentMovable, loaded.GetCollisionLayer());
    EXPECT_EQ(TraversableType_Wall, loaded.GetTraversableType());
    EXPECT_EQ(3.0f, loaded.GetSurfaceDamage());
    EXPECT_TRUE(loaded.UsesWelding());
    EXPECT_TRUE(loaded.UsesVolume());
    EXPECT_TRUE(loaded.RendersVolume());
    EXPECT_EQ(ShapeType_Capsule, loaded.GetVolume().GetShape());
    EXPECT_EQ(2.0f, loaded.GetVolume().GetHeight());
    EXPECT_EQ(0, loaded.GetCallbackDelay());
    EXPECT_EQ(0.125f, loaded.GetAllowedPenetrationDepth());
    EXPECT_EQ(0.25f, loaded.GetCrushIncursionThreshold());
    EXPECT_EQ(PhysicsComponent::TypeShapeRigidBody, loaded.GetType());
    Matrix local;
    loaded.GetLocalMatrix(&local);
    // The local matrix is a plain shift of 2 along y, without rotation.
    EXPECT_TRUE(Matrix(Vector(0.0f, 2.0f, 0.0f)) == local);
    // The volume's physical values and the debug models' material reach what bind builds.
    loaded.InitMotionType(hkpMotion::MOTION_DYNAMIC);
    // Both values are set between Init and Bind, so the body that Bind creates starts out with
    // them.
    loaded.InitColQualityType(HK_COLLIDABLE_QUALITY_MOVING);
    loaded.Bind();
    ASSERT_NE(nullptr, loaded.GetShapeRigidBody());
    const hkpRigidBody* pRoot = loaded.GetShapeRigidBody()->GetRootRigidBody();
    EXPECT_EQ(5.0f, pRoot->getMass());
    EXPECT_EQ(0.5f, pRoot->getFriction());
    EXPECT_EQ(0.1f, pRoot->getRestitution());
    EXPECT_EQ(0.2f, pRoot->getLinearDamping());
    EXPECT_EQ(0.3f, pRoot->getAngularDamping());
    EXPECT_EQ(0.125f, pRoot->getAllowedPenetrationDepth());
    // Three models for the capsule: its cylinder and the two end spheres.
    ASSERT_EQ(3, loaded.GetNumModels());
    EXPECT_EQ(ResourceID("Debug.material"), loaded.GetModel(0)->GetMaterialResourceHandle(0)->GetResourceID());
    loaded.Unbind();
    loaded.Uninit();

    FixtureStream oldFixture("PhysicsComponentOld.bxml");
    ObjectSerializer oldSerializer;
    ASSERT_TRUE(oldSerializer.Load(oldFixture.Get()));
    PhysicsComponent old;
    {
        SerializerScope scope("QN.Data.Level.PhysicsComponentData", &oldSerializer);
        old.Init(&oldSerializer, &m_Entity);
    }
    // The asserts were captured during the Init above and are matched here afterwards. Each
    // missing value is reported twice, once as a level that must be exported again and once as an
    // enum name that finds no match. The type and the penetration depth then fall back to
    // TypeInvalid and -1.
    ExpectAssert("An entity has no collision layer, the level must be reexported");
    ExpectAssert("No matching enum found for ");
    ExpectAssert("An entity has no traversable type layer, the level must be reexported");
    ExpectAssert("No traversable type enum for ");
    EXPECT_EQ(PhysicsComponent::TypeInvalid, old.GetType());
    EXPECT_EQ(-1.0f, old.GetAllowedPenetrationDepth());
}

TEST_F(PhysicsComponentTest, DrawnVolumesGetUnitModelsScaledAndPlacedByTheShape)
{
    struct Piece
    {
        // The unit model expected, with its scale and its position in the body's own space.
        const char* pModel;
        Vector scale;
        Vector position;
    };
    // A component of the fixture data and the models it should get, in the order GetModel returns
    // them. The material may be null when there are no pieces, because the loop that reads it then
    // does not run.
    struct Case
    {
        const char* pComponent;
        const char* pMaterial;
        std::vector<Piece> pieces;
    };
    const Vector origin(0.0f, 0.0f, 0.0f);
    // A capsule (1, 2, 1) is a cylinder 2 tall with a unit sphere on each end: 3 tall, radius 0.5.
    const Case cases[] = {
        {"Capsule",
         "Volume.material",
         {{"Unit_Cylinder.model", Vector(1.0f, 2.0f, 1.0f), origin},
          {"Unit_Sphere.model", Vector(1.0f, 1.0f, 1.0f), Vector(0.0f, 1.0f, 0.0f)},
          {"Unit_Sphere.model", Vector(1.0f, 1.0f, 1.0f), Vector(0.0f, -1.0f, 0.0f)}}},
        {"Sphere", "default.material", {{"Unit_Sphere.model", Vector(3.0f, 3.0f, 3.0f), origin}}},
        {"Box", "default.material", {{"Unit_Cube.model", Vector(1.0f, 2.0f, 3.0f), origin}}},
        {"Hidden", nullptr, {}},
    };
    // A quarter turn about y plus a move to (4, 5, 6). The capsule's upper sphere, at (0, 1, 0) in
    // the body, should end at (4, 6, 6) and the lower one at (4, 4, 6).
    const Matrix placed(Vector(0.0f, 0.0f, 1.0f), Vector(0.0f, 1.0f, 0.0f), Vector(-1.0f, 0.0f, 0.0f),
                        Vector(4.0f, 5.0f, 6.0f));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pComponent);
        PhysicsComponent* pComponent = Load(c.pComponent);
        pComponent->Bind();
        ASSERT_NE(nullptr, pComponent->GetPhysicsBase());
        // Fatal on a mismatch, because the loop below uses the model index to read the list of
        // pieces.
        ASSERT_EQ(static_cast<int>(c.pieces.size()), pComponent->GetNumModels());
        // Moving the body does not need a world step here. UpdateRenderableModels then carries the
        // new placement over to the models.
        pComponent->GetPhysicsBase()->SnapRootToMatrix(placed);
        pComponent->UpdateRenderableModels();
        for (int i = 0; i < pComponent->GetNumModels(); ++i)
        {
            SCOPED_TRACE(i);
            PhysicsModel* pModel = pComponent->GetModel(i);
            EXPECT_EQ(ResourceID(c.pieces[i].pModel), pModel->GetModelResourceHandle()->GetResourceID());
            EXPECT_EQ(ResourceID(c.pMaterial), pModel->GetMaterialResourceHandle(0)->GetResourceID());
            EXPECT_EQ(&m_Entity, pModel->GetParentResource());
            EXPECT_EQ(Renderable::RenderType_Dynamic, pModel->GetRenderType());
            EXPECT_EQ(Model::CameraFace_None, pModel->GetCameraFace());
            EXPECT_TRUE(pModel->CastShadow() && pModel->ReceiveShadow());
            // The unit model scaled and moved inside the body, then placed with it.
            Matrix local, expected;
            Math::Scale(&local, c.pieces[i].scale);
            local.SetTranslation(c.pieces[i].position);
            // The local matrix is the first factor: scale and offset apply in the body's space,
            // and the body's placement follows. The other order would scale the world position as
            // well.
            Math::Multiply(&expected, local, placed);
            EXPECT_TRUE(expected == *pModel->GetWorldMatrix());
        }
    }
    // A code-made component never draws its volume.
    InitComponent(PhysicsComponent::TypeShapePhantom);
    m_Component.Bind();
    EXPECT_EQ(0, m_Component.GetNumModels());
}

TEST_F(PhysicsComponentTest, HidingOrDisablingTakesBodyAndModelsOutAndShowingBringsThemBack)
{
    // Needed before the models are shown, since they are counted in the active render system's
    // list.
    StartRenderSystem();
    PhysicsComponent* pComponent = Load("Capsule");
    pComponent->Bind();
    // Bound but not yet told its state: nothing is in the world or drawn.
    hkpWorldObject* pRoot = pComponent->GetPhysicsBase()->GetRootWorldObject();
    // The root object and the first model are remembered so that later checks can tell the same
    // objects from rebuilt ones.
    PhysicsModel* pFirst = pComponent->GetModel(0);
    EXPECT_EQ(nullptr, pRoot->getWorld());
    EXPECT_EQ(0, RenderedModels(*pComponent));

    pComponent->StateChanged();
    EXPECT_EQ(GetWorld(), pRoot->getWorld());
    EXPECT_EQ(3, RenderedModels(*pComponent));

    pComponent->Enable(false);
    EXPECT_EQ(nullptr, pRoot->getWorld());
    EXPECT_EQ(0, RenderedModels(*pComponent));
    pComponent->Enable(true);
    EXPECT_EQ(GetWorld(), pRoot->getWorld());
    EXPECT_EQ(3, RenderedModels(*pComponent));

    ObjectState hidden = ObjectState::Activate();
    hidden.SetVisible(false);
    m_Entity.SetState(hidden);
    pComponent->StateChanged();
    EXPECT_EQ(nullptr, pRoot->getWorld());
    EXPECT_EQ(0, RenderedModels(*pComponent));
    m_Entity.SetState(ObjectState::Activate());
    pComponent->StateChanged();
    EXPECT_EQ(3, RenderedModels(*pComponent));

    // Shown again without rebuilding anything.
    EXPECT_EQ(pRoot, pComponent->GetPhysicsBase()->GetRootWorldObject());
    EXPECT_EQ(pFirst, pComponent->GetModel(0));

    // Unbinding while shown leaves nothing registered; Uninit lets go of every handle it took.
    pComponent->Unbind();
    EXPECT_EQ(0, pComponent->GetNumModels());
    // The whole list is read instead of calling RenderedModels, which compares against the
    // component's models. After Unbind there are none, so it would return 0 even if a renderable
    // had been left behind.
    ContainerList<Renderable*> left(8);
    m_pRenderSystem->GetRenderables(&left);
    EXPECT_EQ(0, left.GetSize());
    pComponent->Uninit();
    for (const char* pId : {"Volume.material", "Unit_Cylinder.model", "Unit_Sphere.model"})
        EXPECT_FALSE(ResourceSystem::Instance()->DoesHandleExist(ResourceID(pId))) << pId;
}

// An asset takes priority over the volume type in the level data. The result is a plain RigidBody
// reported as TypeRigidBody, and the getters for the other kinds return null.
TEST_F(PhysicsComponentTest, AnAssetBodyIsBuiltThroughBindWhateverTheVolumeTypeSays)
{
    // The asset is registered under its id before Bind, so that the component's handle leads to
    // it.
    LoadRegistered("Floor.phys", "Floor.kitpack");
    PhysicsComponent* pComponent = Load("Unwelded");
    EXPECT_FALSE(pComponent->UsesVolume());
    pComponent->Bind();
    RigidBody* pBody = pComponent->GetRigidBody();
    ASSERT_NE(nullptr, pBody);
    EXPECT_EQ(PhysicsComponent::TypeRigidBody, pComponent->GetType());
    EXPECT_EQ(pBody, pComponent->GetPhysicsBase());
    EXPECT_EQ(nullptr, pComponent->GetShapeRigidBody());
    EXPECT_EQ(nullptr, pComponent->GetRigidBodyHierarchy());
    hkpRigidBody* pRoot = pBody->GetRootRigidBody();
    ASSERT_NE(nullptr, pRoot);
    // The root Havok body carries a pointer back to its component, which lets code that starts
    // from a Havok body find the component.
    EXPECT_EQ(pComponent, pRoot->getProperty(PhysicsSystem::kComponentProperty).getPtr());
    EXPECT_EQ(HK_SHAPE_MOPP, pRoot->getCollidable()->getShape()->getType());
    pComponent->StateChanged();
    EXPECT_EQ(GetWorld(), pRoot->getWorld());
}

TEST_F(PhysicsComponentTest, WeldingRebuildsTheTreeOverTheSameTrianglesWithClockwiseWelding)
{
    // Two components share one asset and differ in welding, so the plain one shows what the
    // asset's own shape looks like next to the rebuilt one.
    PhysicsAsset* pAsset = LoadRegistered("Floor.phys", "Floor.kitpack");
    PhysicsComponent* pPlain = Load("Unwelded");
    PhysicsComponent* pWelded = Load("Welded");
    pPlain->Bind();
    pWelded->Bind();
    // "RenderVolume" means nothing without a volume.
    EXPECT_EQ(0, pWelded->GetNumModels());

    const hkpShape* pPlainShape = pPlain->GetRigidBody()->GetRootRigidBody()->getCollidable()->getShape();
    const hkpShape* pShape = pWelded->GetRigidBody()->GetRootRigidBody()->getCollidable()->getShape();
    // The shape types are asserted before the casts that follow, since static_cast does not check
    // them and a wrong type would read foreign memory.
    ASSERT_EQ(HK_SHAPE_MOPP, pShape->getType());
    ASSERT_NE(pPlainShape, pShape);
    const hkpShapeCollection* pCollection = static_cast<const hkpMoppBvTreeShape*>(pShape)->getShapeCollection();
    ASSERT_EQ(HK_SHAPE_EXTENDED_MESH, pCollection->getType());
    const hkpExtendedMeshShape* pMesh = static_cast<const hkpExtendedMeshShape*>(pCollection);
    EXPECT_EQ(8, pMesh->getNumChildShapes());
    EXPECT_EQ(0.0f, pMesh->getRadius());
    EXPECT_EQ(hkpWeldingUtility::WELDING_TYPE_CLOCKWISE, pMesh->m_weldingType);
    // The asset's own mesh, shared by the other body, is left as it was.
    const hkpShapeCollection* pShared = static_cast<const hkpMoppBvTreeShape*>(pPlainShape)->getShapeCollection();
    EXPECT_EQ(HK_SHAPE_TRIANGLE_COLLECTION, pShared->getType());
    EXPECT_EQ(hkpWeldingUtility::WELDING_TYPE_NONE, pShared->m_weldingType);

    // The welded mesh reads the asset's triangles, which outlive the asset: a box still lands on
    // the floor after the asset is gone.
    pPlain->Unbind();
    // The plain body is unbound first because it uses the asset's own shape; pPlainShape and
    // pShared are not used after that. Free also takes the asset off the fixture's list, so
    // TearDown does not delete it again.
    Free(pAsset);
    // The welded floor enters the world here, after the asset is gone, so the steps below collide
    // with triangles that had to survive it.
    pWelded->StateChanged();
    hkpRigidBody* pBox = AddBox(0.3f, 1.0f, -0.2f, CollisionLayer_EnvironmentMovable);
    for (int i = 0; i < 120; ++i)
        GetWorld()->stepDeltaTime(1.0f / 60.0f);
    // The box starts at a height of 1 and has 120 steps, two seconds, to come to rest. A centre
    // near 0.5 means the floor held it; without a working mesh it would keep falling.
    EXPECT_NEAR(0.5f, pBox->getPosition()(1), 0.05f);
}
} // namespace
