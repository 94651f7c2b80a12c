#pragma once
// Small skeletons and clips for the animation kit's tests.
#include "Platform/Havok/Animation/hkaAnimatedSkeleton.h"
#include "Platform/Havok/Animation/hkaPose.h"
#include "tests/Platform/Havok/HavokTestKit.h"

#include <cmath>
#include <cstring>

inline hkQsTransform Qs(float x, float y, float z, float angleY = 0.0f, float scale = 1.0f)
{
    hkQsTransform t;
    t.m_translation.set(x, y, z);
    t.m_rotation.m_vec.set(0.0f, std::sin(angleY / 2.0f), 0.0f, std::cos(angleY / 2.0f));
    t.m_scale.set(scale, scale, scale, 1.0f);
    return t;
}

inline bool SameBits(const hkQsTransform* a, const hkQsTransform* b, int count)
{
    return std::memcmp(a, b, sizeof(hkQsTransform) * static_cast<size_t>(count)) == 0;
}

inline void ExpectNear(const hkQsTransform& expected, const hkQsTransform& actual, float tolerance = 1e-5f)
{
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(expected.m_translation(i), actual.m_translation(i), tolerance) << "translation " << i;
        EXPECT_NEAR(expected.m_rotation.m_vec(i), actual.m_rotation.m_vec(i), tolerance) << "rotation " << i;
        EXPECT_NEAR(expected.m_scale(i), actual.m_scale(i), tolerance) << "scale " << i;
    }
}

/// root -> Spine -> Head, and a fourth bone "Tail" on the root; each one unit above its parent.
inline hkaSkeleton* MakeSkeleton()
{
    hkaSkeleton* skeleton = new hkaSkeleton("Biped");
    skeleton->addBone("root", -1, Qs(0.0f, 0.0f, 0.0f));
    skeleton->addBone("Spine", 0, Qs(0.0f, 1.0f, 0.0f));
    skeleton->addBone("Head", 1, Qs(0.0f, 1.0f, 0.0f));
    skeleton->addBone("Tail", 0, Qs(0.0f, 0.5f, -1.0f));
    return skeleton;
}

/// A 1 s clip of `tracks` tracks over 11 frames: track t at frame f sits at (f, t, 0) turned by
/// `turn` * f about y. Its extracted motion walks one unit along x per second while turning by
/// `motionTurn` per second.
inline hkaAnimation* MakeClip(int tracks, float turn, float motionTurn = 0.0f)
{
    hkaAnimation* clip = new hkaAnimation(1.0f, tracks, 11);
    clip->enableExtractedMotion();
    for (int f = 0; f < 11; ++f)
    {
        for (int t = 0; t < tracks; ++t)
            clip->accessSample(f, t) = Qs(static_cast<float>(f), static_cast<float>(t), 0.0f, turn * f);
        clip->accessMotionSample(f) = Qs(f / 10.0f, 0.0f, 0.0f, motionTurn * f / 10.0f);
    }
    return clip;
}
