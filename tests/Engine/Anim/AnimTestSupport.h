#pragma once
// Animation assets made by hand from keyframe files and kit packs, as a package would deliver them.
#include "Platform/Havok/Animation/hkaAnimation.h"
#include "Platform/Havok/Animation/hkaSkeleton.h"
#include "Platform/Havok/Common/hkLoader.h"
#include "Tools/Engine/Anim/AnimAsset.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "tests/Engine/Anim/KeyframeFile.h"
#include "tests/Engine/Physics/PhysicsTestSupport.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

/// A file MkData made for these tests.
inline std::vector<char> ReadPack(const char* pName)
{
    std::ifstream file(std::string(VQ_FIXTURE_DIR) + "/" + pName, std::ios::binary);
    EXPECT_TRUE(file.good()) << pName;
    return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

/// A bone of a kit pack's first skeleton.
struct KitBone
{
    std::string m_Name;
    int m_Parent;
};

/// A chain of `numBones` bones named "Bone0", "Bone1", ...
inline std::vector<KitBone> BoneChain(int numBones)
{
    std::vector<KitBone> bones;
    for (int b = 0; b < numBones; ++b)
        bones.push_back(KitBone{"Bone" + std::to_string(b), b - 1});
    return bones;
}

/// A kit pack: the bones and, per clip, `numFrames` samples over `duration` seconds moving the root
/// along x by `speed` a second and turning the other bones, with extracted motion of the same
/// speed. Each clip gets an identity binding; `numSkeletons` skeletons, the first one first (the
/// others are chains one bone longer).
inline std::vector<char> MakeKitPack(const std::vector<KitBone>& bones, const std::vector<float>& speeds,
                                     float duration = 1.0f, int numFrames = 11, int numSkeletons = 1)
{
    const int numBones = static_cast<int>(bones.size());
    hkaAnimationContainer* pContainer = new hkaAnimationContainer();
    std::vector<hkReferencedObject*> made;
    for (int s = 0; s < numSkeletons; ++s)
    {
        hkaSkeleton* pSkeleton = new hkaSkeleton(s == 0 ? "Rig" : "Other");
        const std::vector<KitBone> skeletonBones = s == 0 ? bones : BoneChain(numBones + s);
        for (int b = 0; b < static_cast<int>(skeletonBones.size()); ++b)
        {
            hkQsTransform reference;
            reference.setIdentity();
            reference.m_translation.set(0.0f, b == 0 ? 0.0f : 1.0f, 0.0f);
            pSkeleton->addBone(skeletonBones[b].m_Name.c_str(), skeletonBones[b].m_Parent, reference);
        }
        pContainer->addSkeleton(pSkeleton);
        made.push_back(pSkeleton);
    }
    for (float speed : speeds)
    {
        hkaAnimation* pClip = new hkaAnimation(duration, numBones, numFrames);
        pClip->enableExtractedMotion();
        for (int f = 0; f < numFrames; ++f)
        {
            const float t = numFrames > 1 ? duration * static_cast<float>(f) / static_cast<float>(numFrames - 1) : 0.0f;
            for (int b = 0; b < numBones; ++b)
            {
                hkQsTransform& sample = pClip->accessSample(f, b);
                sample.m_translation.set(b == 0 ? speed * t : 0.0f, b == 0 ? 0.0f : 1.0f, 0.0f);
                const float angle = 0.5f * speed * t;
                sample.m_rotation.m_vec.set(0.0f, 0.0f, std::sin(angle), std::cos(angle));
            }
            hkQsTransform& motion = pClip->accessMotionSample(f);
            motion.setIdentity();
            motion.m_translation.set(speed * t, 0.0f, 0.0f);
        }
        hkaAnimationBinding* pBinding = new hkaAnimationBinding(pClip);
        pContainer->addAnimation(pClip);
        pContainer->addBinding(pBinding);
        made.push_back(pClip);
        made.push_back(pBinding);
    }
    for (hkReferencedObject* pObject : made)
        pObject->removeReference();
    hkPackWriter writer;
    EXPECT_TRUE(writer.addObject("Animation", hkaAnimationContainerClass.getName(), pContainer));
    std::vector<char> pack;
    EXPECT_TRUE(writer.write(pack));
    pContainer->removeReference();
    std::vector<char> bytes = KeyframeFile::Header("Havok", 0, 0);
    bytes.insert(bytes.end(), pack.begin(), pack.end());
    return bytes;
}

/// The same with a chain of `numBones` bones.
inline std::vector<char> MakeKitPack(int numBones, const std::vector<float>& speeds, float duration = 1.0f,
                                     int numFrames = 11, int numSkeletons = 1)
{
    return MakeKitPack(BoneChain(numBones), speeds, duration, numFrames, numSkeletons);
}

class AnimTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        Asset::Register();
        AnimAsset::Register();
    }

    void TearDown() override
    {
        while (!m_Assets.empty())
            Free(m_Assets.back());
        EXPECT_EQ(0, AnimAsset::GetNumShared());
        PhysicsTest::TearDown();
    }

    /// An asset named `pName` read from `bytes`, registered under `pId` so handles reach it;
    /// `packageID` -1 for one the tools pushed. Freed by the fixture unless freed first.
    AnimAsset* Load(const char* pName, std::vector<char> bytes, const char* pId = nullptr, unsigned int packageID = 1)
    {
        AnimAsset* pAsset = new AnimAsset;
        pAsset->SetPackageID(packageID, nullptr);
        pAsset->Init(ResourceID(pId ? pId : "00000000-0000-0000-0000-000000000000"), pName, false);
        MemoryInputStream stream;
        stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
        ObjectSerializer serializer;
        serializer.Wrap(&stream);
        pAsset->Init(&serializer);
        if (pId)
            ResourceSystem::Instance()->AddResource(pAsset);
        m_Assets.push_back(pAsset);
        return pAsset;
    }

    void Free(AnimAsset* pAsset)
    {
        auto it = std::find(m_Assets.begin(), m_Assets.end(), pAsset);
        if (it == m_Assets.end())
            return;
        m_Assets.erase(it);
        ResourceHandleScope scope(pAsset->GetResourceID());
        if (scope.GetHandle()->m_pResource == pAsset)
            ResourceSystem::Instance()->RemoveResource(pAsset);
        pAsset->Uninit();
        delete pAsset;
    }

    static ResourceHandle* Handle(const char* pId)
    {
        ResourceHandleScope scope{ResourceID(pId)};
        return scope.GetHandle();
    }

    std::vector<AnimAsset*> m_Assets;
};
