// The animated model entity loaded from level data over the anim-tree tests' three-bone model and
// their walk (a kit clip whose root moves along x): what it starts at bind, how it moves by the
// tree's root motion and its impulses, how its body follows, its channel methods, and the
// reference it holds on its tree asset.
#include "VorpGame/AnimatedModelEntity.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Model/Model.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/Engine/Physics/PhysicsBase.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "Tools/MkData/DataCommands.h"
#include "tests/Engine/Anim/AnimTreeComponentTestSupport.h"
#include "tests/Support/AssertCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// What varies between the tests' level data. The tests fill it by position, as in {false,
// "Walk.animtree", true, kPlaced, "Bone2", true}, so new fields belong at the end, with a default.
struct EntityText
{
    // When true, the tree is expected to be playing as soon as Bind returns; when false it waits
    // for a Play.
    bool m_BeginAnimated;
    /// Empty: no "AnimTreeAsset".
    std::string m_TreeAsset;
    // LoadProp reads this too: without the component it does not call Bind.
    bool m_WithAnimTreeComponent;
    // Twelve numbers: the x, y and z axes as rows, then the translation. "0 0 1  0 1 0  -1 0 0  5
    // 0 0" points the entity's x along the world's z and places it at x = 5.
    std::string m_WorldMatrix;
    /// Empty: none.
    std::string m_PhysicsBone = "";
    /// A keyframed box body "PhysicsComponent".
    bool m_WithBody = false;
};

/// The level data of one animated model entity "Prop" on "Hero.model".
std::string SceneText(const EntityText& entity)
{
    // This block leaves five elements open: Scene, Entities, Entity, EntityData and Components.
    // Optional components are appended next, while Components is still open.
    std::string text = R"(<_Object name="Scene" type="QN.Data.Level.SceneData">
<_Object name="Entities" type="System.Collections.ArrayList">
<_Object name="Entity" type="QN.Data.Level.AnimatedModelEntityData">
<_Object name="EntityData" type="QN.Data.Level.EntityData">
<_Object name="ResourceData" type="System.Byte[]"><id>00000000-0000-0000-0000-0000000005e1</id><string>Prop</string><int>1</int><float>1000</float></_Object>
<_Object name="Data" type="System.Byte[]"><int>1</int></_Object>
<_Object name="Components" type="System.Collections.ArrayList">
<_Object name="Component" type="QN.Data.Level.ModelComponentData">
<_Object name="ComponentData" type="QN.Data.Level.ComponentData">
<_Object name="Name" type="System.String">ModelComponent</_Object>
<_Object name="Enable" type="System.Boolean">true</_Object>
</_Object>
<_Object name="ModelAsset" type="QN.Utility.Util.IntermediateAsset">Hero.model</_Object>
<_Object name="RenderType" type="System.Enum">Static</_Object>
<_Object name="ObjectIdType" type="System.Enum">Static</_Object>
<_Object name="CameraFacing" type="System.Enum">None</_Object>
</_Object>
)";
    if (entity.m_WithAnimTreeComponent)
        text += R"(<_Object name="Component" type="QN.Data.Level.AnimTreeComponentData">
<_Object name="ComponentData" type="QN.Data.Level.ComponentData">
<_Object name="Name" type="System.String">AnimTreeComponent</_Object>
<_Object name="Enable" type="System.Boolean">true</_Object>
</_Object>
</_Object>
)";
    if (entity.m_WithBody)
        text += R"(<_Object name="Component" type="QN.Data.Level.PhysicsComponentData">
<_Object name="ComponentData" type="QN.Data.Level.ComponentData">
<_Object name="Name" type="System.String">PhysicsComponent</_Object>
<_Object name="Enable" type="System.Boolean">true</_Object>
</_Object>
<_Object name="CollisionLayer" type="System.Enum">EnvironmentMovable</_Object>
<_Object name="TraversableType" type="System.Enum">None</_Object>
<_Object name="UseVolume" type="System.Boolean">true</_Object>
<_Object name="VolumeType" type="System.Enum">RigidBody</_Object>
<_Object name="Volume" type="QN.Data.Common.Volume">
<_Object name="Shape" type="System.Enum">Box</_Object>
<_Object name="Dimensions" type="Microsoft.DirectX.Vector3">0.5 0.5 0.5</_Object>
</_Object>
<_Object name="VolumeMass" type="System.Single">2</_Object>
</_Object>
)";
    // Closes Components and EntityData, so what follows belongs to the AnimatedModelEntityData
    // element itself. Appending a component after this point would put it in the wrong parent.
    text += "</_Object>\n</_Object>\n";
    if (!entity.m_PhysicsBone.empty())
        text += "<_Object name=\"PhysicsBone\" type=\"System.String\">" + entity.m_PhysicsBone + "</_Object>\n";
    text += std::string("<_Object name=\"BeginAnimated\" type=\"System.Boolean\">") +
            (entity.m_BeginAnimated ? "true" : "false") + "</_Object>\n";
    if (!entity.m_TreeAsset.empty())
        text += "<_Object name=\"AnimTreeAsset\" type=\"QN.Utility.Util.IntermediateAsset\">" + entity.m_TreeAsset +
                "</_Object>\n";
    text += "<_Object name=\"WorldMatrix\" type=\"Microsoft.DirectX.Matrix\">" + entity.m_WorldMatrix + "</_Object>\n";
    // Closes Entity, Entities and Scene, the last three elements still open.
    return text + "</_Object>\n</_Object>\n</_Object>\n";
}

// Unturned and at the origin, for tests where the starting place does not matter.
const char kPlaced[] = "1 0 0  0 1 0  0 0 1  0 0 0";

// Holds at most one entity at a time. LoadProp overwrites m_pProp, which deletes an earlier entity
// without unbinding it or removing it from the resource system, so a test that loads twice must
// call FreeProp in between.
class AnimatedModelEntityTest : public AnimTreeComponentTest
{
protected:
    // The base fixture goes first, then the world and the type registrations, so that everything
    // the level data names is in place before a test calls LoadProp. The render-safe block stays
    // on until TearDown.
    void SetUp() override
    {
        AnimTreeComponentTest::SetUp();
        InitWorld();
        PhysicsComponent::Register();
        // Models and their renderables come and go only inside the render-safe block.
        Engine::Instance()->TestSetInRenderSafeBlock(true);
        ModelComponent::Register();
        AnimatedModelEntity::Register();
        LoadNamedTree("Walk");
        // An asset id without a ".": the whole id names the tree.
        LoadNamedTree("Stroll");
        // Stroll is built on the clip kWalkId, so the tests tell it from Walk by its name and
        // handle, not by its motion.
        LoadTree({OutputText(1), AnimText(kWalkId, 0)}, "Stroll", "Stroll");
    }

    void TearDown() override
    {
        // Also cleans up after a test that stopped at a failed ASSERT. It must run while the
        // render-safe block is still on, because the entity's model goes with it, and before the
        // base fixture is torn down.
        FreeProp();
        Engine::Instance()->TestSetInRenderSafeBlock(false);
        AnimTreeComponentTest::TearDown();
    }

    // Undoes LoadProp: unbind if bound, remove from the resource system, Uninit, then delete. With
    // no entity it does nothing, so a test may call it and TearDown may call it again.
    void FreeProp()
    {
        if (!m_pProp)
            return;
        if (m_Bound)
            m_pProp->Unbind();
        // Reset so that a later entity loaded without its anim-tree component is not unbound.
        m_Bound = false;
        // Comes before the delete so that the resource system is not left with a pointer to a dead
        // entity.
        ResourceSystem::Instance()->RemoveResource(m_pProp.get());
        m_pProp->Uninit();
        m_pProp.reset();
    }

    /// Loads, adds and (when it has its anim-tree component) binds the entity.
    AnimatedModelEntity* LoadProp(const EntityText& entity)
    {
        const std::string text = MkData::MakeObjectData(SceneText(entity), "scene", ICompression::COMPLEVEL_NONE);
        // The text is const, so its characters are copied into a writable buffer that lives until
        // LoadProp returns.
        std::vector<char> bytes(text.begin(), text.end());
        MemoryInputStream stream;
        stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
        ObjectSerializer serializer;
        EXPECT_TRUE(serializer.Load(&stream));
        // Starts out null, so a load that yields nothing leaves m_pProp null and the function
        // returns nullptr. The checks here are EXPECTs because gtest's ASSERT macros cannot be
        // used in a function that returns a value; callers assert on the result instead.
        Entity* entities[1] = {};
        EXPECT_EQ(1, Entity::LoadEntities(&serializer, entities, 1));
        m_pProp.reset(dynamic_cast<AnimatedModelEntity*>(entities[0]));
        if (!m_pProp)
            return nullptr;
        ResourceSystem::Instance()->AddResource(m_pProp.get());
        m_pProp->Prebind();
        if (entity.m_WithAnimTreeComponent)
        {
            // Listening covers Bind alone, so the log shows just the events that Bind itself
            // sends.
            m_Log.Listen(m_pProp->GetChannel(), true);
            m_pProp->Bind();
            m_Log.Listen(m_pProp->GetChannel(), false);
            m_Bound = true;
        }
        return m_pProp.get();
    }

    std::unique_ptr<AnimatedModelEntity> m_pProp;
    // True from LoadProp's Bind until FreeProp; tells FreeProp whether Unbind is due.
    bool m_Bound = false;
};

// The tree's name is the asset id up to the ".": "Walk.animtree" gives "Walk", while "Stroll" is
// used whole. The name is set whether or not the tree begins playing.
TEST_F(AnimatedModelEntityTest, BindStartsTheTreeNamedByTheAssetIdOnlyWhenBeginAnimated)
{
    struct Case
    {
        const char* m_pAsset;
        bool m_Begin;
        const char* m_pName;
    } const kCases[] = {
        {"Walk.animtree", true, "Walk"},
        {"Walk.animtree", false, "Walk"},
        {"Stroll", true, "Stroll"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(std::string(c.m_pAsset) + (c.m_Begin ? " begin" : " wait"));
        // The log belongs to the fixture and would otherwise carry the first case's start event
        // into the count of the next.
        m_Log.m_Entries.clear();
        AnimatedModelEntity* pProp = LoadProp({c.m_Begin, c.m_pAsset, true, kPlaced});
        ASSERT_NE(nullptr, pProp);
        EXPECT_STREQ(c.m_pName, pProp->GetAnimTreeName());
        AnimTreeComponent* pAnim = pProp->GetAnimTreeComponent();
        ASSERT_NE(nullptr, pAnim);
        EXPECT_EQ(ModelHandle(), pAnim->GetModelAsset());
        EXPECT_EQ(c.m_Begin, pAnim->IsAnimTreePlaying(c.m_pName));
        ASSERT_EQ(c.m_Begin ? 1u : 0u, m_Log.m_Entries.size());
        // The first pose is on the model at once: the skeleton holds rig matrix · pose.
        const Skeleton* pSkeleton = pProp->GetModelComponent()->GetModel()->GetSkeleton();
        ASSERT_NE(nullptr, pSkeleton);
        Matrix pose, expected;
        pAnim->GetBoneMatrix(&pose, "Bone2", nullptr);
        Math::Multiply(&expected, m_pModel->GetRig().GetBones()[2].matrix, pose);
        // With no tree started, the model's bone is still the identity, not the rig matrix.
        EXPECT_EQ(c.m_Begin ? expected : Math::IdentityMatrix, pSkeleton->GetBones()[2]);
        // Needed before the next case loads its own entity into m_pProp.
        FreeProp();
    }
}

TEST_F(AnimatedModelEntityTest, ResolveMovesByTheRootMotionInTheEntitysOwnFrame)
{
    // Turned a quarter about y (its x along the world's z) and placed at x = 5: the delta comes first,
    // so the walk's step along its x moves the entity along the world's z.
    AnimatedModelEntity* pProp = LoadProp({true, "Walk.animtree", true, "0 0 1  0 1 0  -1 0 0  5 0 0"});
    ASSERT_NE(nullptr, pProp);
    // A copy, not a pointer, because Resolve changes the entity's matrix and the expected value is
    // built from the old one.
    const Matrix start = *pProp->GetWorldMatrix();
    pProp->Tick(0.25f);
    pProp->PostTick(0.25f);
    Matrix delta;
    pProp->GetAnimTreeComponent()->GetDeltaMatrix(&delta);
    // Makes sure the walk really moved; with a zero delta the comparisons below would hold even if
    // Resolve did nothing.
    ASSERT_GT(delta.GetTranslation().GetX(), 0.1f);
    pProp->Resolve();
    Matrix expected;
    // Delta on the left applies it in the entity's frame. A step (d, 0, 0) turns into (0, 0, d)
    // and the placement adds 5 to x, giving (5, 0, d). The other order would step along the
    // world's x, to 5 + d.
    Math::Multiply(&expected, delta, start);
    EXPECT_EQ(expected, *pProp->GetWorldMatrix());
    EXPECT_NEAR(5.0f, pProp->GetWorldMatrix()->GetTranslation().GetX(), 1e-5f);
    EXPECT_NEAR(delta.GetTranslation().GetX(), pProp->GetWorldMatrix()->GetTranslation().GetZ(), 1e-5f);
    // The model follows.
    EXPECT_EQ(expected, *pProp->GetModelComponent()->GetModel()->GetWorldMatrix());
}

TEST_F(AnimatedModelEntityTest, TheTreeAssetKeepsOneReferenceUntilUninit)
{
    ResourceHandle* pTree = Handle("Walk.animtree");
    const unsigned int before = pTree->GetRefCount();
    // BeginAnimated is false so that no playing tree adds a reference; the one extra counted below
    // is the entity's own.
    ASSERT_NE(nullptr, LoadProp({false, "Walk.animtree", true, kPlaced}));
    EXPECT_EQ(before + 1, pTree->GetRefCount());
    FreeProp();
    EXPECT_EQ(before, pTree->GetRefCount());
}

TEST_F(AnimatedModelEntityTest, AMissingAnimTreeComponentAsksForAReexport)
{
    // Bind is skipped here, so the entity goes only through loading, AddResource and Prebind. It
    // must still load, and its getter must return null.
    ASSERT_NE(nullptr, LoadProp({true, "Walk.animtree", false, kPlaced}));
    ExpectAssert("Your scene file is out of date, please reexport the level");
    EXPECT_EQ(nullptr, m_pProp->GetAnimTreeComponent());
}
TEST_F(AnimatedModelEntityTest, PlayStartsAWaitingTreeAndStopsTheOldOneByName)
{
    AnimatedModelEntity* pProp = LoadProp({false, "Walk.animtree", true, kPlaced});
    ASSERT_NE(nullptr, pProp);
    AnimTreeComponent* pAnim = pProp->GetAnimTreeComponent();
    EXPECT_FALSE(pAnim->IsAnimTreePlaying());
    m_Log.Listen(pProp->GetChannel(), true);
    // A typed null for the first argument after the method name; the methods are expected to work
    // without it.
    ResourceHandle* pSelf = nullptr;
    // Play names no tree, so the entity starts the one from its level data, Walk.
    pProp->GetChannel()->ExecuteMethod(ArgList("Play", pSelf));
    EXPECT_TRUE(pAnim->IsAnimTreePlaying("Walk"));
    // Replaces the entity's tree as well as starting it: both the name and the handle must change
    // to Stroll.
    pProp->GetChannel()->ExecuteMethod(ArgList("PlayAnimtree", pSelf, Handle("Stroll")));
    m_Log.Listen(pProp->GetChannel(), false);
    EXPECT_STREQ("Stroll", pProp->GetAnimTreeName());
    EXPECT_EQ(Handle("Stroll"), pProp->GetAnimTreeHandle());
    EXPECT_FALSE(pAnim->IsAnimTreePlaying("Walk"));
    EXPECT_TRUE(pAnim->IsAnimTreePlaying("Stroll"));
    // Walk stopped (not run to its end) before Stroll started.
    ASSERT_EQ(3u, m_Log.m_Entries.size());
    EXPECT_EQ("Started", m_Log.m_Entries[0].m_Event);
    EXPECT_EQ("Ended", m_Log.m_Entries[1].m_Event);
    EXPECT_EQ("Walk", m_Log.m_Entries[1].m_Tree);
    EXPECT_FALSE(m_Log.m_Entries[1].m_RanToEnd);
    EXPECT_EQ("Started", m_Log.m_Entries[2].m_Event);
    EXPECT_EQ("Stroll", m_Log.m_Entries[2].m_Tree);
    // Listening is already off, so this stop adds nothing to the log checked above.
    pProp->Stop();
    EXPECT_FALSE(pProp->IsAnimTreePlaying());
}

TEST_F(AnimatedModelEntityTest, PlayingTheSameTreeAgainKeepsOneReference)
{
    ResourceHandle* pTree = Handle("Walk.animtree");
    const unsigned int before = pTree->GetRefCount();
    AnimatedModelEntity* pProp = LoadProp({false, "Walk.animtree", true, kPlaced});
    ASSERT_NE(nullptr, pProp);
    // Starts the same tree three times, by handle, by asset id and by handle again. If each call
    // kept another reference, the count would end at before + 4 instead of before + 1.
    pProp->Play(pTree);
    pProp->Play("Walk.animtree");
    pProp->Play(pTree);
    EXPECT_TRUE(pProp->IsAnimTreePlaying());
    // Once the component has let go of the playing tree, only the entity's reference is left.
    pProp->Stop();
    // Stop alone does not settle the count; the component's tick has to follow. A step of zero
    // does this without advancing time.
    pProp->GetAnimTreeComponent()->Tick(0.0f);
    EXPECT_EQ(before + 1, pTree->GetRefCount());
    FreeProp();
    EXPECT_EQ(before, pTree->GetRefCount());
}

// Follows an impulse through its whole path: AddImpulse stores it, PostTick gives it to the body
// as velocities, and Resolve moves the entity by it.
TEST_F(AnimatedModelEntityTest, WithoutATreeTheBodySitsAtTheBoneAndMovesByTheImpulses)
{
    AnimatedModelEntity* pProp = LoadProp({false, "Walk.animtree", true, "1 0 0  0 1 0  0 0 1  3 0 0", "Bone2", true});
    ASSERT_NE(nullptr, pProp);
    PhysicsBase* pBody = pProp->GetPhysicsComponent()->GetPhysicsBase();
    ASSERT_NE(nullptr, pBody);
    // The level data describes a RigidBody volume, so the test itself switches the body to
    // keyframed motion before checking velocities.
    pBody->SetKeyframedMotion(true);
    // The pose's bone, outside any tree, followed by the world matrix.
    Matrix bone, expected;
    pProp->GetAnimTreeComponent()->GetBoneMatrix(&bone, "Bone2", nullptr);
    // The bone's matrix is relative to the entity, so it comes first and the entity's placement
    // second.
    Math::Multiply(&expected, bone, *pProp->GetWorldMatrix());
    EXPECT_TRUE(expected == pBody->GetPhysicsMatrix());
    EXPECT_NEAR(3.0f, pBody->GetPhysicsMatrix().GetTranslation().GetX(), 1e-5f);

    pProp->AddImpulse(Impulse(Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 0.5f, 0.0f)));
    pProp->PostTick(1.0f / 60.0f);
    Vector linear, angular;
    pBody->GetLinearVelocity(&linear);
    pBody->GetAngularVelocity(&angular);
    // The body gets the impulse's values as they are, not divided by the step: 1 rather than 1 /
    // (1/60) = 60.
    EXPECT_EQ(1.0f, linear.GetX());
    EXPECT_EQ(0.5f, angular.GetY());
    // Resolve moves the entity by them and clears them.
    pProp->Resolve();
    // The start at x = 3 plus the impulse's 1. The second Resolve must stay at 4; an impulse that
    // was not cleared would carry the entity further.
    EXPECT_NEAR(4.0f, pProp->GetWorldMatrix()->GetTranslation().GetX(), 1e-5f);
    pProp->Resolve();
    EXPECT_NEAR(4.0f, pProp->GetWorldMatrix()->GetTranslation().GetX(), 1e-5f);
}

TEST_F(AnimatedModelEntityTest, PlayAnimtree2MovesOntoTheOtherEntityEvenWithoutATree)
{
    AnimatedModelEntity* pProp = LoadProp({false, "Walk.animtree", true, kPlaced});
    ASSERT_NE(nullptr, pProp);
    // Differs from the entity's own place at the origin, so matching matrices can only come from
    // the move.
    m_pEntity->m_World = Matrix(Vector(0.0f, 7.0f, -2.0f));
    ResourceHandleScope other(m_pEntity.get());
    ResourceHandle* pSelf = nullptr;
    ResourceHandle* pNoTree = nullptr;
    // The null tree raises the assert, but the entity must still take the other's world matrix,
    // and nothing may start playing.
    pProp->GetChannel()->ExecuteMethod(ArgList("PlayAnimtree2", pSelf, pNoTree, other.GetHandle()));
    ExpectAssert("AnimatedModelEntity::OnPlayAnimtree2 - Animtree is NULL");
    EXPECT_TRUE(m_pEntity->m_World == *pProp->GetWorldMatrix());
    EXPECT_FALSE(pProp->IsAnimTreePlaying());
    // The same call with a real tree starts it, which shows that the earlier null left the entity
    // usable.
    pProp->GetChannel()->ExecuteMethod(ArgList("PlayAnimtree2", pSelf, Handle("Stroll"), other.GetHandle()));
    EXPECT_TRUE(pProp->GetAnimTreeComponent()->IsAnimTreePlaying("Stroll"));
}
} // namespace
