// The UI flash entity's stand-in loading movie: the transition's answers reach the entity's own
// listeners and the type's, on the next delivery; other movies answer nothing.
#include "VorpGame/UIFlashEntity.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Core/ResourceType.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/ResourceSystemReset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
ArgSig CustomEventStringSig()
{
    ArgSig sig("CustomEventString");
    sig.AddResourceHandle();
    sig.AddString();
    sig.AddString();
    return sig;
}

/// "where:name:value" for each string event heard.
struct StringEventLog
{
    void OnInstance(const ArgList& list) { Add("entity", list); }
    void OnType(const ArgList& list) { Add("type", list); }
    void Add(const char* pWhere, const ArgList& list)
    {
        m_Events.push_back(std::string(pWhere) + ":" + list.GetString(1) + ":" + list.GetString(2));
        m_Senders.push_back(list.GetResourceHandle(0));
    }
    std::vector<std::string> m_Events;
    std::vector<ResourceHandle*> m_Senders;
};

class UIFlashEntityTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        StartEntityResourceSystem();
        UIFlashEntity::Register();
        m_pTypeChannel = ResourceSystem::Instance()->GetResourceTypeChannel(
            *ResourceSystem::Instance()->GetResourceType("UIFlashEntity"));
        m_pTypeChannel->AddEventListener(
            EventMap<StringEventLog>(CustomEventStringSig(), &m_Log, &StringEventLog::OnType));
    }
    void TearDown() override
    {
        m_pTypeChannel->RemoveEventListener(
            EventMap<StringEventLog>(CustomEventStringSig(), &m_Log, &StringEventLog::OnType));
        for (UIFlashEntity* pEntity : m_Entities)
        {
            pEntity->GetChannel()->RemoveEventListener(
                EventMap<StringEventLog>(CustomEventStringSig(), &m_Log, &StringEventLog::OnInstance));
            pEntity->Unbind();
            ResourceSystem::Instance()->RemoveResource(pEntity);
            pEntity->Uninit();
            delete pEntity;
        }
        StopResourceSystem();
        AssertCaptureTest::TearDown();
    }

    UIFlashEntity* Make(const char* pName)
    {
        UIFlashEntity* pEntity = new UIFlashEntity;
        pEntity->Init(pName, true);
        ResourceSystem::Instance()->AddResource(pEntity);
        pEntity->Bind();
        pEntity->GetChannel()->AddEventListener(
            EventMap<StringEventLog>(CustomEventStringSig(), &m_Log, &StringEventLog::OnInstance));
        m_Entities.push_back(pEntity);
        return pEntity;
    }

    void Deliver() { ResourceSystem::Instance()->FlushChannelQueue(); }

    Channel* m_pTypeChannel = nullptr;
    StringEventLog m_Log;
    std::vector<UIFlashEntity*> m_Entities;
};
} // namespace

TEST_F(UIFlashEntityTest, TheLoadingMovieAnswersItsTransitionsOnTheNextDeliveryToEntityAndType)
{
    UIFlashEntity* pLoading = Make("UI_Loading");
    EXPECT_EQ(pLoading->GetFlashComponent(), nullptr);
    pLoading->Enable(false);
    pLoading->Enable(true);
    EXPECT_TRUE(m_Log.m_Events.empty()) << "a movie answers on a later frame";
    Deliver();
    EXPECT_EQ(m_Log.m_Events,
              (std::vector<std::string>{"entity:LoadingIcon:TransInComplete", "type:LoadingIcon:TransInComplete"}));
    ResourceHandle* pSelf = pLoading->GetHandle();
    for (ResourceHandle* pSender : m_Log.m_Senders)
        EXPECT_EQ(pSender, pSelf);

    m_Log.m_Events.clear();
    pLoading->GetChannel()->ExecuteMethod(ArgList("Invoke", pSelf, "SomethingElse"));
    pLoading->GetChannel()->ExecuteMethod(ArgList("Invoke", pSelf, "TransitionOut"));
    Deliver();
    EXPECT_EQ(m_Log.m_Events,
              (std::vector<std::string>{"entity:LoadingIcon:TransOutComplete", "type:LoadingIcon:TransOutComplete"}));

    // The game resets the movie before enabling it again: each enabling plays the transition in.
    m_Log.m_Events.clear();
    pLoading->Enable(true);
    Deliver();
    EXPECT_EQ(m_Log.m_Events.size(), 2u);
    EXPECT_TRUE(pLoading->GetState().IsEnabled());
    pSelf->Release();
}

TEST_F(UIFlashEntityTest, OtherMoviesAnswerNothingAndTheyTickWhilePaused)
{
    UIFlashEntity* pMenu = Make("UI_Menu");
    UIFlashEntity* pCredits = Make("ui_credits");
    pMenu->Enable(false);
    pMenu->Enable(true);
    Deliver();
    EXPECT_TRUE(m_Log.m_Events.empty());
    for (UIFlashEntity* pEntity : {pMenu, pCredits})
    {
        SCOPED_TRACE(pEntity->GetName());
        EXPECT_TRUE(pEntity->GetState().CanTick());
        EXPECT_TRUE(pEntity->GetState().CanPauseTick());
    }
}
