// The animated model entity loaded from level data over the anim-tree tests' three-bone model and
// their walk (a kit clip whose root moves along x): what it starts at bind, how it moves by the
// tree's root motion, and the reference it holds on its tree asset.
#include "VorpGame/AnimatedModelEntity.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Model/Model.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/MkData/DataCommands.h"
#include "tests/Engine/Anim/AnimTreeComponentTestSupport.h"
#include "tests/Support/AssertCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
struct EntityText
{
    bool m_BeginAnimated;
    /// Empty: no "AnimTreeAsset".
    std::string m_TreeAsset;
    bool m_WithAnimTreeComponent;
    std::string m_WorldMatrix;
};

/// The level data of one animated model entity "Prop" on "Hero.model".
std::string SceneText(const EntityText& entity)
{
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
    text += "</_Object>\n</_Object>\n";
    text += std::string("<_Object name=\"BeginAnimated\" type=\"System.Boolean\">") +
            (entity.m_BeginAnimated ? "true" : "false") + "</_Object>\n";
    if (!entity.m_TreeAsset.empty())
        text += "<_Object name=\"AnimTreeAsset\" type=\"QN.Utility.Util.IntermediateAsset\">" + entity.m_TreeAsset +
                "</_Object>\n";
    text += "<_Object name=\"WorldMatrix\" type=\"Microsoft.DirectX.Matrix\">" + entity.m_WorldMatrix + "</_Object>\n";
    return text + "</_Object>\n</_Object>\n</_Object>\n";
}

const char kPlaced[] = "1 0 0  0 1 0  0 0 1  0 0 0";

class AnimatedModelEntityTest : public AnimTreeComponentTest
{
protected:
    void SetUp() override
    {
        AnimTreeComponentTest::SetUp();
        // Models and their renderables come and go only inside the render-safe block.
        Engine::Instance()->TestSetInRenderSafeBlock(true);
        ModelComponent::Register();
        AnimatedModelEntity::Register();
        LoadNamedTree("Walk");
        // An asset id without a ".": the whole id names the tree.
        LoadNamedTree("Stroll");
        LoadTree({OutputText(1), AnimText(kWalkId, 0)}, "Stroll", "Stroll");
    }

    void TearDown() override
    {
        FreeProp();
        Engine::Instance()->TestSetInRenderSafeBlock(false);
        AnimTreeComponentTest::TearDown();
    }

    void FreeProp()
    {
        if (!m_pProp)
            return;
        if (m_Bound)
            m_pProp->Unbind();
        m_Bound = false;
        ResourceSystem::Instance()->RemoveResource(m_pProp.get());
        m_pProp->Uninit();
        m_pProp.reset();
    }

    /// Loads, adds and (when it has its anim-tree component) binds the entity.
    AnimatedModelEntity* LoadProp(const EntityText& entity)
    {
        const std::string text = MkData::MakeObjectData(SceneText(entity), "scene", ICompression::COMPLEVEL_NONE);
        std::vector<char> bytes(text.begin(), text.end());
        MemoryInputStream stream;
        stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
        ObjectSerializer serializer;
        EXPECT_TRUE(serializer.Load(&stream));
        Entity* entities[1] = {};
        EXPECT_EQ(1, Entity::LoadEntities(&serializer, entities, 1));
        m_pProp.reset(dynamic_cast<AnimatedModelEntity*>(entities[0]));
        if (!m_pProp)
            return nullptr;
        ResourceSystem::Instance()->AddResource(m_pProp.get());
        m_pProp->Prebind();
        if (entity.m_WithAnimTreeComponent)
        {
            m_Log.Listen(m_pProp->GetChannel(), true);
            m_pProp->Bind();
            m_Log.Listen(m_pProp->GetChannel(), false);
            m_Bound = true;
        }
        return m_pProp.get();
    }

    std::unique_ptr<AnimatedModelEntity> m_pProp;
    bool m_Bound = false;
};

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
        EXPECT_EQ(c.m_Begin ? expected : Math::IdentityMatrix, pSkeleton->GetBones()[2]);
        FreeProp();
    }
}

TEST_F(AnimatedModelEntityTest, ResolveMovesByTheRootMotionInTheEntitysOwnFrame)
{
    // Turned a quarter about y (its x along the world's z) and placed at x = 5: the delta comes first,
    // so the walk's step along its x moves the entity along the world's z.
    AnimatedModelEntity* pProp = LoadProp({true, "Walk.animtree", true, "0 0 1  0 1 0  -1 0 0  5 0 0"});
    ASSERT_NE(nullptr, pProp);
    const Matrix start = *pProp->GetWorldMatrix();
    pProp->Tick(0.25f);
    pProp->PostTick(0.25f);
    Matrix delta;
    pProp->GetAnimTreeComponent()->GetDeltaMatrix(&delta);
    ASSERT_GT(delta.GetTranslation().GetX(), 0.1f);
    pProp->Resolve();
    Matrix expected;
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
    ASSERT_NE(nullptr, LoadProp({false, "Walk.animtree", true, kPlaced}));
    EXPECT_EQ(before + 1, pTree->GetRefCount());
    FreeProp();
    EXPECT_EQ(before, pTree->GetRefCount());
}

TEST_F(AnimatedModelEntityTest, AMissingAnimTreeComponentAsksForAReexport)
{
    ASSERT_NE(nullptr, LoadProp({true, "Walk.animtree", false, kPlaced}));
    ExpectAssert("Your scene file is out of date, please reexport the level");
    EXPECT_EQ(nullptr, m_pProp->GetAnimTreeComponent());
}
} // namespace
