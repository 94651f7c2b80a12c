/*
 * Checks how a light decides whether it takes part in frames and which renderables it lights.
 * TestLight skips the geometry: its Prepare passes a fixed list to AddToReceivers, so what ends up
 * lit depends on the receiver list and on the renderables' own flags. A receiver list names a
 * resource set by id, and the models of the set's entities are looked up from there. The result is
 * read back from the light lists in each renderable's LightContainer.
 */
#include "Tools/Engine/Render/LightComponent.h"

#include "Tools/Engine/Render/FrameLight.h"
#include "Tools/Engine/Render/LightContainer.h"
#include "tests/Engine/Render/ModelTestSupport.h"

#include <algorithm>
#include <memory>

namespace
{
/// A light that reaches exactly the renderables it is given.
class TestLight : public LightComponent
{
public:
    // The base class does the filtering. The test puts candidates in m_Reached and then looks at
    // which of them received the record.
    void Prepare(FrameLight* pFrameLight) override { AddToReceivers(pFrameLight, m_Reached); }
    bool IsVisibleOnScreen(Camera*) override { return true; }
    ContainerList<Renderable*> m_Reached{8};
};

TEST(FrameLightListTest, KeepsALightOnceAndTheLastEightOfMore)
{
    FrameLight lights[10];
    FrameLightList list;
    list.AddLight(&lights[0]);
    list.AddLight(&lights[0]);
    EXPECT_EQ(1u, list.GetNumLights());

    // Ten different lights go into eight slots. A light's slot is its number modulo 8, so lights 8
    // and 9 replace lights 0 and 1 while 2 to 7 stay where they are.
    for (int i = 1; i < 10; ++i)
        list.AddLight(&lights[i]);
    EXPECT_EQ(8u, list.GetNumLights());
    EXPECT_EQ(&lights[8], list.GetLight(0));
    EXPECT_EQ(&lights[9], list.GetLight(1));
    for (unsigned int slot = 2; slot < 8; ++slot)
    {
        SCOPED_TRACE(slot);
        EXPECT_EQ(&lights[slot], list.GetLight(slot));
    }
    // Slot 8 is one past the last, and asking for it gives null.
    EXPECT_EQ(nullptr, list.GetLight(8));

    // ClearAll has to empty both lists of a container, the one for light and the one for shadow.
    LightContainer container;
    container.GetLightList()->AddLight(&lights[0]);
    container.GetLightShadowList()->AddLight(&lights[1]);
    container.ClearAll();
    EXPECT_EQ(0u, container.GetLightList()->GetNumLights());
    EXPECT_EQ(0u, container.GetLightShadowList()->GetNumLights());
}

class LightComponentTest : public ModelTest
{
protected:
    void TearDown() override
    {
        // Lights go before the set that their lists name, and both go before the base fixture's
        // own teardown.
        for (TestLight* pLight : m_Lights)
        {
            pLight->Uninit();
            delete pLight;
        }
        if (m_pSet)
        {
            ResourceSystem::Instance()->RemoveResource(m_pSet);
            m_pSet->Uninit();
            delete m_pSet;
        }
        ModelTest::TearDown();
    }

    TestLight* MakeLight(Entity* pOwner)
    {
        TestLight* pLight = new TestLight;
        pLight->Init("Light", pOwner, true);
        m_Lights.push_back(pLight);
        return pLight;
    }
    // Asks the render system for its current lights instead of the component, so it shows what a
    // frame would really use.
    bool IsRegistered(LightComponent* pLight)
    {
        ContainerList<LightComponent*> lights(4);
        m_pSystem->GetLights(&lights);
        for (int i = 0; i < lights.GetSize(); ++i)
            if (lights[i] == pLight)
                return true;
        return false;
    }
    /// A loaded set of the given members.
    ResourceID MakeSet(std::initializer_list<Entity*> members)
    {
        // Call this once per test at most: m_pSet holds a single set, and TearDown frees just that
        // one.
        m_pSet = new ResourceSet;
        m_pSet->Init("Set", false);
        m_pSet->GetHandleList()->Init(4, -1, INT_MAX);
        for (Entity* pMember : members)
        {
            // The scope's handle ends with each pass, so the list entry is what refers to the
            // member afterwards.
            ResourceHandleScope handle(pMember);
            m_pSet->GetHandleList()->Add(handle.GetHandle());
        }
        ResourceSystem::Instance()->AddResource(m_pSet);
        return m_pSet->GetResourceID();
    }

    std::vector<TestLight*> m_Lights;
    ResourceSet* m_pSet = nullptr;
};

TEST_F(LightComponentTest, TakesPartInFramesExactlyWhileItAndItsEntityAreEnabled)
{
    Entity* pOwner = MakeEntity("Lamp");
    TestLight* pLight = MakeLight(pOwner);
    pLight->StateChanged();
    EXPECT_TRUE(IsRegistered(pLight));

    pOwner->Enable(false);
    // Disabling the entity is followed by StateChanged, which looks at both the light and its
    // owner.
    pLight->StateChanged();
    EXPECT_FALSE(IsRegistered(pLight));
    // Now the light is off and the owner on, the reverse of the case before. Either one being off
    // keeps the light out.
    pLight->Enable(false);
    pOwner->Enable(true);
    pLight->StateChanged();
    EXPECT_FALSE(IsRegistered(pLight));
    // No StateChanged call follows here: Enable on the light itself has to bring the registration
    // up to date.
    pLight->Enable(true);
    EXPECT_TRUE(IsRegistered(pLight));

    // Gives Uninit a list to drop. TearDown will call Uninit on this light a second time.
    pLight->SetLightReceiverList(1, LightComponent::SearchIncludeAll, ResourceID::m_Empty);
    pLight->Uninit();
    EXPECT_FALSE(IsRegistered(pLight));
    EXPECT_EQ(nullptr, pLight->GetLightReceiverList());
}

TEST_F(LightComponentTest, ASecondListAssertsAndReplacesTheFirst)
{
    TestLight* pLight = MakeLight(MakeEntity("Lamp"));
    pLight->SetShadowCasterList(0, LightComponent::SearchExcludeOnly, ResourceID("Nowhere"));
    EXPECT_EQ(0, pLight->GetShadowCasterList()->affectsParticles);
    // The assert reports the second list, yet the second list is the one that counts from then on.
    pLight->SetShadowCasterList(1, LightComponent::SearchIncludeAll, ResourceID("Nowhere"));
    ExpectAssert("Uninit should have been called on this light");
    EXPECT_EQ(LightComponent::SearchIncludeAll, pLight->GetShadowCasterList()->searchType);
    // A set that is not loaded has no members.
    EXPECT_EQ(0, pLight->GetShadowCasterList()->GetNumEntities());
}

TEST_F(LightComponentTest, TheReceiverListDecidesWhatIsLit)
{
    Entity* pInSet = MakeEntity("InSet");
    Entity* pHidden = MakeEntity("Hidden");
    ModelComponent* pSetModel = MakeModel(pInSet, "Crate");
    ModelComponent* pHiddenModel = MakeModel(pHidden, "Skinned");
    LitRenderable other;
    LitRenderable unlit;
    // Stays dark in each case below, even under include all, because the renderable itself refuses
    // light.
    unlit.SetReceiveLight(0);
    // Only the first member's model was found this frame.
    pSetModel->GetModel()->SetupRenderEvent();
    const ResourceID set = MakeSet({pInSet, pHidden});
    std::vector<Renderable*> reached = {pSetModel->GetModel(), pHiddenModel->GetModel(), &other, &unlit};

    struct Case
    {
        const char* name;
        LightComponent::SearchType type;
        bool emptySet;
        std::vector<Renderable*> lit;
    };
    // A member's model counts only if it was found this frame. Hidden is in the set but was not
    // set up, so include only leaves it dark and exclude only leaves it lit. With an empty set,
    // include only reaches nothing and exclude only shuts nothing out.
    const Case cases[] = {
        {"include all",
         LightComponent::SearchIncludeAll,
         false,
         {pSetModel->GetModel(), pHiddenModel->GetModel(), &other}},
        {"include only, empty set", LightComponent::SearchIncludeOnly, true, {}},
        {"include only", LightComponent::SearchIncludeOnly, false, {pSetModel->GetModel()}},
        {"exclude only, empty set",
         LightComponent::SearchExcludeOnly,
         true,
         {pSetModel->GetModel(), pHiddenModel->GetModel(), &other}},
        {"exclude only", LightComponent::SearchExcludeOnly, false, {pHiddenModel->GetModel(), &other}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a light of its own, since giving one light a second list would assert.
        TestLight* pLight = MakeLight(MakeEntity("Lamp"));
        pLight->SetLightReceiverList(1, c.type, c.emptySet ? ResourceID("NoSuchSet") : set);
        // Including only the members of an empty set can never light anything, so that one
        // combination switches the light off altogether.
        EXPECT_EQ(!(c.emptySet && c.type == LightComponent::SearchIncludeOnly), pLight->GetCastLight());
        for (Renderable* pRenderable : reached)
            pLight->m_Reached.Add(pRenderable);
        FrameLight frameLight;
        pLight->Prepare(&frameLight);
        for (Renderable* pRenderable : reached)
        {
            const bool expected = std::find(c.lit.begin(), c.lit.end(), pRenderable) != c.lit.end();
            EXPECT_EQ(expected, IsLitBy(pRenderable, &frameLight));
            // The lists hold the address of frameLight, which ends with this pass. Without
            // clearing, the next case would find old entries.
            pRenderable->GetLightContainer()->ClearAll();
        }
    }
}

TEST_F(LightComponentTest, OnlyEnabledMembersAndComponentsContributeModels)
{
    Entity* pOn = MakeEntity("On");
    Entity* pOff = MakeEntity("Off");
    ModelComponent* pOnModel = MakeModel(pOn, "Crate");
    ModelComponent* pOffModel = MakeModel(pOff, "Crate");
    ModelComponent* pSecond = MakeModel(pOn, "Skinned");
    // All three models count as found this frame, so only the enabled flags can keep one out.
    for (ModelComponent* pComponent : {pOnModel, pOffModel, pSecond})
        pComponent->GetModel()->SetupRenderEvent();
    // The two ways of being off are kept apart: Off is a disabled entity with an enabled
    // component, and pSecond is a disabled component on an enabled entity.
    pOff->Enable(false);
    pSecond->Enable(false);
    TestLight* pLight = MakeLight(MakeEntity("Lamp"));
    pLight->SetLightReceiverList(1, LightComponent::SearchIncludeOnly, MakeSet({pOn, pOff}));
    EXPECT_TRUE(pLight->GetCastLight());
    ContainerList<Renderable*> models(4);
    // Reads the models straight from the receiver list, without a light having to reach them
    // first.
    LightComponent::GetRenderables(pLight->GetLightReceiverList(), &models);
    ASSERT_EQ(1, models.GetSize());
    EXPECT_EQ(pOnModel->GetModel(), models[0]);
}
} // namespace
