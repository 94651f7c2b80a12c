/*
 * Test support in two parts: a listener that records events in step-by-step order, and a fixture
 * whose SetUp registers types, opens the component stream and then loads assets, in that order.
 * MakeEntity and MakeModel build on this state, the second reading its component from the shared
 * serializer. Everything the fixture creates as a resource is kept in a list, and TearDown unwinds
 * those lists, listeners first, then entities, then assets.
 */
#pragma once
// A render system with the model, material and texture fixtures loaded under their names, entities
// that hold model components read from "ModelComponents.bxml" by object name, and a log of the
// events a channel hears.
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSet.h"
#include "Tools/Engine/Model/Model.h"
#include "Tools/Engine/Model/ModelAsset.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/Engine/Model/WiiModel.h"
#include "Tools/Engine/Render/FogComponent.h"
#include "Tools/Engine/Render/LightComponent.h"
#include "Tools/Engine/Render/LightContainer.h"
#include "tests/Engine/Render/AssetFixture.h"
#include "tests/Engine/Render/RenderSystemFixture.h"

#include <string>
#include <vector>

/// Event names heard, with the first argument when it is a handle.
class EventLog
{
public:
    void Listen(Channel* pChannel, const char* pEvent, bool withHandle)
    {
        ArgSig sig(pEvent);
        if (withHandle)
            sig.AddResourceHandle();
        pChannel->AddEventListener(
            EventMap<EventLog>(sig, this, withHandle ? &EventLog::OnHandle : &EventLog::OnPlain));
        // StopListening rebuilds the event map from these three values, so they must be the ones
        // the listener was added with.
        m_Listens.push_back({pChannel, sig, withHandle});
    }
    // Must run while the channels still exist, which is why TearDown calls it before deleting
    // entities. A second call does nothing, since the list is emptied.
    void StopListening()
    {
        for (Listen_& listen : m_Listens)
            listen.pChannel->RemoveEventListener(
                EventMap<EventLog>(listen.sig, this, listen.withHandle ? &EventLog::OnHandle : &EventLog::OnPlain));
        m_Listens.clear();
    }
    void OnHandle(const ArgList& args)
    {
        m_Names.push_back(args.GetName());
        m_Handles.push_back(args.GetResourceHandle(0));
    }
    void OnPlain(const ArgList& args)
    {
        m_Names.push_back(args.GetName());
        // The null keeps both vectors the same length, so entry i of each describes the same
        // event.
        m_Handles.push_back(nullptr);
    }

    std::vector<std::string> m_Names;
    std::vector<ResourceHandle*> m_Handles;

private:
    struct Listen_
    {
        Channel* pChannel;
        ArgSig sig;
        bool withHandle;
    };
    std::vector<Listen_> m_Listens;
};

/// A renderable that can be lit.
class LitRenderable : public TestRenderable
{
public:
    explicit LitRenderable(const Vector& position = Math::ZeroVector) : TestRenderable(position) {}
    LightContainer* GetLightContainer() override { return &m_Lights; }
    LightContainer m_Lights;
};

// Compares light pointers, not their contents. The renderable must return a light container, as
// LitRenderable does; the result is not checked for null.
inline bool IsLitBy(Renderable* pRenderable, FrameLight* pLight)
{
    FrameLightList* pList = pRenderable->GetLightContainer()->GetLightList();
    for (unsigned int i = 0; i < pList->GetNumLights(); ++i)
        if (pList->GetLight(i) == pLight)
            return true;
    return false;
}

class ModelTest : public RenderSystemTest
{
protected:
    void SetUp() override
    {
        RenderSystemTest::SetUp();
        Entity::Register();
        ResourceSet::Register();
        ModelAsset::Register();
        Component::Register();
        FogComponent::Register();
        ModelComponent::Register();
        LightComponent::Register();
        m_Level = ReadFixture("ModelComponents.bxml");
        m_pLevelStream.reset(new BytesStream(m_Level));
        // A failure here leaves SetUp at once, so none of the assets below are added.
        ASSERT_TRUE(m_Serializer.Load(m_pLevelStream->Get()));
        AddAsset(new ModelAsset, "Crate.model", "Crate.model");
        AddAsset(new ModelAsset, "Skinned.model", "Skinned.model");
        AddAsset(new MaterialAsset, "Plain.material", "Plain.material");
        AddAsset(new TextureAsset, "PaintRGB565.texture", "PaintRGB565.texture");
        AddAsset(new MaterialAsset, "Paint.material", "Paint.material");
        // The same file under a second id, so a lookup of "default.material" finds a loaded
        // material.
        AddAsset(new MaterialAsset, "default.material", "Plain.material");
    }
    void TearDown() override
    {
        m_Log.StopListening();
        for (Entity* pEntity : m_Entities)
        {
            // Taken out of the resource system before deletion, so the system is not left with a
            // pointer to freed memory.
            ResourceSystem::Instance()->RemoveResource(pEntity);
            pEntity->Uninit();
            delete pEntity;
        }
        ResourceSystem::Instance()->FlushChannelQueue();
        // Reverse of the loading order, so an asset goes before those that were already there when
        // it was loaded.
        for (auto it = m_Assets.rbegin(); it != m_Assets.rend(); ++it)
        {
            ResourceSystem::Instance()->RemoveResource(*it);
            (*it)->Uninit();
            delete *it;
        }
        RenderSystemTest::TearDown();
    }

    /// Loads the fixture file as the resource of that id.
    template <class T> T* AddAsset(T* pAsset, const char* pId, const char* pFixture)
    {
        BytesStream stream(ReadFixture(pFixture));
        // The qualified call picks the base class version, which an Init declared in the asset's
        // own class would otherwise hide.
        pAsset->Resource::Init(ResourceID(pId), pId, false);
        // The overload is chosen by the static type T, so a new kind of asset needs its own Load
        // below.
        Load(pAsset, stream.Get());
        ResourceSystem::Instance()->AddResource(pAsset);
        // From here the fixture owns the asset; TearDown deletes it.
        m_Assets.push_back(pAsset);
        return pAsset;
    }
    static void Load(ModelAsset* pAsset, IInputStream* pStream) { pAsset->Load(pStream); }
    static void Load(MaterialAsset* pAsset, IInputStream* pStream) { pAsset->Load(pStream); }
    static void Load(TextureAsset* pAsset, IInputStream* pStream) { pAsset->Init("TextureAsset", pStream); }

    /// An enabled entity in the resource system.
    Entity* MakeEntity(const char* pName)
    {
        Entity* pEntity = new Entity;
        pEntity->Init(pName, false);
        ResourceSystem::Instance()->AddResource(pEntity);
        pEntity->SetState(ObjectState::Activate());
        m_Entities.push_back(pEntity);
        return pEntity;
    }
    /// The fixture object of that name as a model component of the entity, bound (its model loaded)
    /// and told the states.
    ModelComponent* MakeModel(Entity* pEntity, const char* pObject)
    {
        ModelComponent* pComponent = new ModelComponent;
        // Init reads from whichever object is in scope. The pop below must match, or the next
        // MakeModel would start inside this object.
        m_Serializer.PushScope(pObject);
        pComponent->Init(&m_Serializer, pEntity);
        m_Serializer.PopScope();
        pEntity->AddComponent(pComponent);
        pComponent->Bind();
        // MakeEntity activated the entity before this component existed, so the component is told
        // of the state by hand.
        pComponent->StateChanged();
        return pComponent;
    }
    // The cast is unchecked: use it only where the component's model is a WiiModel.
    static WiiModel* GetWiiModel(ModelComponent* pComponent) { return static_cast<WiiModel*>(pComponent->GetModel()); }

    ObjectSerializer m_Serializer;
    std::vector<char> m_Level;
    std::unique_ptr<BytesStream> m_pLevelStream;
    std::vector<Resource*> m_Assets;
    std::vector<Entity*> m_Entities;
    EventLog m_Log;
};
