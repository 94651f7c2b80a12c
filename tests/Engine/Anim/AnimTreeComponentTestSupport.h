/*
 * Builds the surroundings an anim-tree component needs in a test and records what it reports.
 * Set-up loads two animations and a model, registers an entity and starts the event log on that
 * entity's channel. Components are then made on demand against the shared entity and model, and
 * they find their trees by asset name. Tear-down runs the other way, so listeners and components
 * go before the entity and model they point at.
 */
#pragma once
// A model whose rig is the kit packs' three-bone chain, an entity placed in the world, and trees
// named "%s.animtree" as the anim-tree component finds them.
#include "Tools/Engine/Anim/AnimTreeComponent.h"
#include "Tools/Engine/Anim/AnimTreeComposite.h"
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Model/ModelAsset.h"
#include "Tools/MkData/ModelWriter.h"
#include "tests/Engine/Anim/AnimTreeTestSupport.h"

#include <memory>
#include <string>
#include <vector>

// The getter hands out the address of m_World, so a test moves the entity by writing to that
// member.
class PlacedAnimEntity : public Entity
{
public:
    const Matrix* GetWorldMatrix() override { return &m_World; }
    Matrix m_World = Math::IdentityMatrix;
};

/// "AnimTreeStarted" and "AnimTreeEnded" heard on a channel, in order.
struct AnimTreeEventLog
{
    struct Entry
    {
        std::string m_Event;
        std::string m_Tree;
        // Filled from the event only for "Ended"; a "Started" entry holds false.
        bool m_RanToEnd;
    };
    static ArgSig StartedSig()
    {
        // The order of the Add calls fixes the argument indices the handlers read: 0 is the
        // handle, 1 the tree name and, for "AnimTreeEnded", 2 the flag.
        ArgSig sig("AnimTreeStarted");
        sig.AddResourceHandle();
        sig.AddString();
        return sig;
    }
    static ArgSig EndedSig()
    {
        ArgSig sig("AnimTreeEnded");
        sig.AddResourceHandle();
        sig.AddString();
        sig.AddBool();
        return sig;
    }
    // Removal builds the maps afresh from the same signature, object and method as the add, so
    // both branches must stay in step. The maps hold this object's address, so the log must not
    // move while it is listening.
    void Listen(Channel* pChannel, bool listen)
    {
        if (listen)
        {
            pChannel->AddEventListener(EventMap<AnimTreeEventLog>(StartedSig(), this, &AnimTreeEventLog::OnStarted));
            pChannel->AddEventListener(EventMap<AnimTreeEventLog>(EndedSig(), this, &AnimTreeEventLog::OnEnded));
        }
        else
        {
            pChannel->RemoveEventListener(EventMap<AnimTreeEventLog>(StartedSig(), this, &AnimTreeEventLog::OnStarted));
            pChannel->RemoveEventListener(EventMap<AnimTreeEventLog>(EndedSig(), this, &AnimTreeEventLog::OnEnded));
        }
    }
    void OnStarted(const ArgList& args) { m_Entries.push_back({"Started", args.GetString(1), false}); }
    void OnEnded(const ArgList& args) { m_Entries.push_back({"Ended", args.GetString(1), args.GetBool(2)}); }

    std::vector<Entry> m_Entries;
};

class AnimTreeComponentTest : public AnimTreeTest
{
protected:
    static constexpr const char* kRunId = "00000000-0000-0000-0000-0000000000a3";

    void SetUp() override
    {
        AnimTreeTest::SetUp();
        Entity::Register();
        Component::Register();
        AnimTreeComponent::Register();
        ModelAsset::Register();
        LoadWalk();
        // Twice the walk's default speed of 2, so at equal times the two clips give clearly
        // different poses.
        Load("Run", MakeKitPack(3, {4.0f}), kRunId);
        LoadModel(3);
        m_pEntity.reset(new PlacedAnimEntity);
        m_pEntity->Init("Hero", false);
        m_pEntity->SetState(ObjectState::Activate());
        ResourceSystem::Instance()->AddResource(m_pEntity.get());
        m_pChannel = m_pEntity->GetChannel();
        m_Log.Listen(m_pChannel, true);
    }

    void TearDown() override
    {
        // The channel comes from the entity, so the listeners leave while the entity is still
        // alive.
        m_Log.Listen(m_pChannel, false);
        for (auto& pComponent : m_Components)
        {
            pComponent->Unbind();
            pComponent->Uninit();
        }
        m_Components.clear();
        // Taken out of the resource system before it is destroyed, so that no lookup can return a
        // dangling pointer.
        ResourceSystem::Instance()->RemoveResource(m_pEntity.get());
        m_pEntity->Uninit();
        m_pEntity.reset();
        FreeModel();
        AnimTreeTest::TearDown();
    }

    /// A chain of `numBones` bones one unit apart along y, as the kit packs' reference pose; the rig
    /// matrices are the inverse bind matrices.
    void LoadModel(int numBones)
    {
        // Lets a test call this again to swap the rig for one of another size. Whatever was set up
        // on the old model must be released first.
        FreeModel();
        ModelBytes bytes;
        for (int b = 0; b < numBones; ++b)
        {
            ModelBytes::Bone bone;
            bone.name = "Bone" + std::to_string(b);
            // Bone 0 gets parent -1, which makes it the root.
            bone.parent = static_cast<short>(b - 1);
            // Counting four entries to a row, element 7 is the last of the second row, the y
            // translation. Bone 2 stands at y = 2, so its inverse holds -2.
            bone.matrix[7] = -static_cast<float>(b);
            bytes.bones.push_back(bone);
        }
        std::vector<char> data = bytes.Build();
        MemoryInputStream stream;
        stream.Initialize(data.data(), static_cast<int>(data.size()));
        m_pModel.reset(new ModelAsset);
        m_pModel->Resource::Init(ResourceID("Hero.model"), "Hero.model", false);
        m_pModel->Load(&stream);
        ResourceSystem::Instance()->AddResource(m_pModel.get());
    }

    void FreeModel()
    {
        // The first LoadModel call arrives here with no model, so that case must do nothing.
        if (!m_pModel)
            return;
        ResourceSystem::Instance()->RemoveResource(m_pModel.get());
        m_pModel->Uninit();
        m_pModel.reset();
    }

    ResourceHandle* ModelHandle() { return Handle("Hero.model"); }

    /// A tree found as `pName`.animtree, playing the animation once per pass.
    void LoadNamedTree(const char* pName, const char* pAnimId = kWalkId, std::vector<TreeNodeText> nodes = {})
    {
        // The same string serves as resource id and as name, which is what lets a lookup by file
        // name find the tree.
        const std::string name = std::string(pName) + ".animtree";
        if (nodes.empty())
            nodes = {OutputText(1), AnimText(pAnimId, 1)};
        LoadTree(nodes, name.c_str(), name.c_str());
    }

    AnimTreeComponent* MakeComponent()
    {
        m_Components.emplace_back(new AnimTreeComponent);
        AnimTreeComponent* pComponent = m_Components.back().get();
        // The model is set after Prebind and before Bind, so Bind already sees it. Tear-down
        // undoes this with Unbind and then Uninit.
        pComponent->Init("Anim", m_pEntity.get(), true);
        pComponent->Prebind();
        pComponent->SetModelAsset(ModelHandle());
        pComponent->Bind();
        return pComponent;
    }

    std::unique_ptr<PlacedAnimEntity> m_pEntity;
    std::unique_ptr<ModelAsset> m_pModel;
    Channel* m_pChannel = nullptr;
    AnimTreeEventLog m_Log;
    // Owns the components through pointers, so one returned by MakeComponent stays valid when the
    // vector grows.
    std::vector<std::unique_ptr<AnimTreeComponent>> m_Components;
};
