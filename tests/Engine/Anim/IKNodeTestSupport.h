#pragma once
// Trees over a four-bone kit rig that stands still, played by an entity that records the impulses
// it is given and moves by them.
#include "Tools/Engine/Anim/HavokBlendedAnim.h"
#include "Tools/Engine/Core/Entity.h"
#include "tests/Engine/Anim/AnimTreeTestSupport.h"

#include "Platform/Havok/Animation/hkaPose.h"

class ImpulseRecorder : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    const Matrix* GetWorldMatrix() override { return &m_World; }
    using Entity::GetWorldMatrix;
    void AddImpulse(const Impulse& impulse) override
    {
        m_Impulses.push_back(impulse);
        Math::CalculateMatrix(&m_World, m_World, impulse);
    }

    Matrix m_World = Math::IdentityMatrix;
    std::vector<Impulse> m_Impulses;
};

class IKNodeTest : public AnimTreeTest
{
protected:
    static constexpr const char* kRigId = "00000000-0000-0000-0000-0000000000a4";

    void SetUp() override
    {
        AnimTreeTest::SetUp();
        Entity::Register();
        ImpulseRecorder::Register();
        // 3 s (90 frames) of "root", "spine", "head" and "znull_tip" standing one above the other.
        Load("Rig", MakeKitPack({{"root", -1}, {"spine", 0}, {"head", 1}, {"znull_tip", 2}}, {0.0f}, 3.0f, 4), kRigId);
        m_pEntity = new ImpulseRecorder;
        m_pEntity->Init("Mover", false);
        ResourceSystem::Instance()->AddResource(m_pEntity);
        m_pEntityHandle = m_pEntity->GetHandle();
    }

    void TearDown() override
    {
        // Trees hold the entity: they stop first.
        for (auto& pTree : m_Trees)
            if (pTree->IsInitialized())
                pTree->Uninitialize();
        m_pEntityHandle->Release();
        ResourceSystem::Instance()->RemoveResource(m_pEntity);
        m_pEntity->Uninit();
        delete m_pEntity;
        AnimTreeTest::TearDown();
    }

    /// A tree of the output node over `node` over the rig, played by the entity.
    AnimTree* PlayOverRig(const TreeNodeText& node, const char* pId = kTreeId)
    {
        LoadTree({OutputText(1), node, AnimText(kRigId, 1)}, pId);
        return Play(pId, m_pEntityHandle);
    }

    template <class T> static T* NodeOf(AnimTree* pTree)
    {
        return dynamic_cast<T*>(pTree->LazyGetParentNode()->GetChild());
    }

    static const hkaPose* PoseOf(AnimTree* pTree)
    {
        auto* pResult = static_cast<HavokBlendedAnim*>(pTree->GetBlendedAnim());
        return pResult->GetPose();
    }

    static Vector ModelPosition(AnimTree* pTree, int bone)
    {
        const hkVector4& t = PoseOf(pTree)->getBoneModelSpace(bone).m_translation;
        return Vector(t(0), t(1), t(2));
    }

    static bool SamePose(AnimTree* pA, AnimTree* pB)
    {
        return std::memcmp(PoseOf(pA)->getSyncedPoseLocalSpace(), PoseOf(pB)->getSyncedPoseLocalSpace(),
                           4 * sizeof(hkQsTransform)) == 0;
    }

    static void Tick(AnimTree* pTree, float seconds)
    {
        int looped = 0;
        pTree->Tick(seconds, &looped);
    }

    ImpulseRecorder* m_pEntity = nullptr;
    ResourceHandle* m_pEntityHandle = nullptr;
};
