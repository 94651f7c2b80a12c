// The kit's IK solvers. Their numbers are ours, so the tests check the properties callers rely on:
// no gain changes nothing, the aim or the reach gets nearer, the cone holds, bad chains are refused.
#include "Platform/Havok/Animation/hkaCcdIkSolver.h"
#include "Platform/Havok/Animation/hkaLookAtIkSolver.h"
#include "tests/Platform/Havok/HavokAnimationTestKit.h"

namespace
{
// Adds nothing to HavokKitTest; it only gives these tests a suite name of their own.
class HavokIkSolverTest : public HavokKitTest
{
};

hkVector4 V(float x, float y, float z)
{
    hkVector4 v;
    v.set(x, y, z);
    return v;
}

// Uses x, y and z only, so whatever the fourth component holds does not count.
float Distance(const hkVector4& a, const hkVector4& b)
{
    const float x = a(0) - b(0), y = a(1) - b(1), z = a(2) - b(2);
    return std::sqrt(x * x + y * y + z * z);
}

// Divides by both lengths, so neither vector need be unit, but both must have a length. The clamp
// is there for rounding: parallel vectors can give a cosine just above 1, for which acos returns
// NaN.
float AngleBetween(const hkVector4& a, const hkVector4& b)
{
    const float dot = a(0) * b(0) + a(1) * b(1) + a(2) * b(2);
    const float cosine =
        dot / (std::sqrt(a(0) * a(0) + a(1) * a(1) + a(2) * a(2)) * std::sqrt(b(0) * b(0) + b(1) * b(1) + b(2) * b(2)));
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, cosine)));
}

/// The bone's forward axis and the direction to the target, both seen from the bone's position.
void Aim(const hkQsTransform& bone, const hkVector4& forwardLS, const hkVector4& target, hkVector4* pForward,
         hkVector4* pToTarget)
{
    *pForward = hkQsTransform::rotate(bone.m_rotation, forwardLS);
    pToTarget->set(target(0) - bone.m_translation(0), target(1) - bone.m_translation(1),
                   target(2) - bone.m_translation(2));
}

// One start pose with a forward axis in the bone's space and a target in the space the bone's
// translation is in.
struct LookCase
{
    const char* m_pName;
    hkQsTransform m_Bone;
    hkVector4 m_Forward;
    hkVector4 m_Target;
};
} // namespace

TEST_F(HavokIkSolverTest, LookAtTurnsTheForwardAxisByTheGainAboutTheBone)
{
    // The second target lies exactly opposite the forward axis, where a cross product is zero and
    // gives no axis to turn about. The third forward axis has length 3, so the solver must not
    // count on a unit vector.
    const LookCase cases[] = {
        {"turned bone, target aside", Qs(1.0f, 2.0f, 0.0f, 0.7f, 2.0f), V(0.0f, 0.0f, 1.0f), V(4.0f, 3.0f, -1.0f)},
        {"target behind", Qs(0.0f, 0.0f, 0.0f), V(1.0f, 0.0f, 0.0f), V(-5.0f, 0.0f, 0.0f)},
        {"forward not unit", Qs(0.0f, 1.0f, 0.0f, -1.2f), V(0.0f, 3.0f, 0.0f), V(2.0f, -2.0f, 2.0f)},
    };
    for (const LookCase& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        hkaLookAtIkSolver::Setup setup;
        setup.m_fwdLS = c.m_Forward;
        hkVector4 forward, toTarget;
        Aim(c.m_Bone, c.m_Forward, c.m_Target, &forward, &toTarget);
        const float before = AngleBetween(forward, toTarget);

        // The return value is checked along with the bits: at gain 0 the solver must report that
        // it did nothing.
        hkQsTransform untouched = c.m_Bone;
        EXPECT_FALSE(hkaLookAtIkSolver::solve(setup, c.m_Target, 0.0f, untouched));
        EXPECT_TRUE(SameBits(&c.m_Bone, &untouched, 1)) << "gain 0 changes nothing";

        for (float gain : {0.5f, 1.0f})
        {
            // Each gain starts from a fresh copy. Carrying the bone over would let gain 1 begin
            // from the half-turned result.
            hkQsTransform bone = c.m_Bone;
            EXPECT_TRUE(hkaLookAtIkSolver::solve(setup, c.m_Target, gain, bone));
            Aim(bone, c.m_Forward, c.m_Target, &forward, &toTarget);
            // The angle left must be the share not covered by the gain. For the target behind,
            // before is pi, so gain 0.5 leaves about 1.571 and gain 1 leaves 0.
            EXPECT_NEAR(before * (1.0f - gain), AngleBetween(forward, toTarget), 1e-3f) << "gain " << gain;
            for (int i = 0; i < 3; ++i)
            {
                // Compared exactly, since the solver may write the rotation and nothing else.
                EXPECT_EQ(c.m_Bone.m_translation(i), bone.m_translation(i));
                EXPECT_EQ(c.m_Bone.m_scale(i), bone.m_scale(i));
            }
        }
    }
}

TEST_F(HavokIkSolverTest, LookAtStaysInsideTheConeAndLooksFromTheEye)
{
    hkaLookAtIkSolver::Setup setup;
    setup.m_fwdLS = V(0.0f, 0.0f, 1.0f);
    // Length 2 on purpose: the limit axis need not be unit either.
    setup.m_limitAxisMS = V(0.0f, 0.0f, 2.0f);
    setup.m_limitAngle = 0.5f;
    const hkQsTransform start = Qs(0.0f, 1.0f, 0.0f);
    // Seen from the bone at (0, 1, 0) these lie about 1.47, 3.14 and 1.56 radians off the axis,
    // all well outside the 0.5 cone.
    for (const hkVector4& target : {V(10.0f, 1.0f, 1.0f), V(0.0f, 1.0f, -4.0f), V(0.0f, 9.0f, 0.1f)})
    {
        hkQsTransform bone = start;
        EXPECT_TRUE(hkaLookAtIkSolver::solve(setup, target, 1.0f, bone));
        const hkVector4 forward = hkQsTransform::rotate(bone.m_rotation, setup.m_fwdLS);
        EXPECT_NEAR(0.5f, AngleBetween(forward, setup.m_limitAxisMS), 1e-4f) << "on the rim, nearest the target";
    }
    // Inside the cone the aim is exact.
    hkQsTransform bone = start;
    // From the bone this target is at (1, 0.5, 5), about 0.22 radians off the axis, so the limit
    // does not come into play.
    EXPECT_TRUE(hkaLookAtIkSolver::solve(setup, V(1.0f, 1.5f, 5.0f), 1.0f, bone));
    hkVector4 forward, toTarget;
    Aim(bone, setup.m_fwdLS, V(1.0f, 1.5f, 5.0f), &forward, &toTarget);
    EXPECT_NEAR(0.0f, AngleBetween(forward, toTarget), 1e-3f);

    // The direction is taken from the eye; a target at the eye gives none and changes nothing.
    setup.m_limitAngle = 4.0f;
    // With the bone at (0, 1, 0) the eye stands at (0, 2, 0). The limit of 4 is more than pi, the
    // widest angle two directions can make, so the cone no longer restricts anything here.
    setup.m_eyePositionLS = V(0.0f, 1.0f, 0.0f);
    bone = start;
    // True although no bit changes: the result says a direction was found, not that the bone
    // moved.
    EXPECT_TRUE(hkaLookAtIkSolver::solve(setup, V(0.0f, 2.0f, 5.0f), 1.0f, bone));
    EXPECT_TRUE(SameBits(&start, &bone, 1)) << "already looking along z from the eye";
    EXPECT_FALSE(hkaLookAtIkSolver::solve(setup, V(0.0f, 2.0f, 0.0f), 1.0f, bone));
    EXPECT_TRUE(SameBits(&start, &bone, 1));
}

TEST_F(HavokIkSolverTest, CcdBringsTheEndBoneNearerWithoutMovingTheChainRoot)
{
    hkaSkeleton* skeleton = MakeSkeleton(); // root -> Spine -> Head, Tail on root
    const hkVector4 targets[] = {V(1.0f, 1.0f, 0.0f), V(0.0f, -1.5f, 0.5f), V(5.0f, 0.0f, 0.0f), V(0.0f, 2.0f, 0.0f)};
    for (const hkVector4& target : targets)
    {
        // Gives each target its own label in a failure message: 11, -15, 5 and 20.
        SCOPED_TRACE(target(0) + 10.0f * target(1));
        hkaPose reference(skeleton);
        reference.syncAll();
        hkArray<hkaCcdIkSolver::IkConstraint> constraints;
        constraints.pushBack(hkaCcdIkSolver::IkConstraint{0, 2, target});

        hkaPose untouched(skeleton);
        // A valid chain at gain 0 still returns true, unlike the look-at solver, which returns
        // false for it.
        EXPECT_TRUE(hkaCcdIkSolver(8, 0.0f).solve(constraints, untouched));
        EXPECT_TRUE(SameBits(reference.getSyncedPoseLocalSpace(), untouched.getSyncedPoseLocalSpace(), 4));

        const float start = Distance(reference.getBoneModelSpace(2).m_translation, target);
        float previous = start;
        for (int iterations : {1, 2, 8})
        {
            // Every count starts from the reference pose, and previous holds the result of the
            // smaller count, so more iterations may never end farther away than fewer.
            hkaPose pose(skeleton);
            EXPECT_TRUE(hkaCcdIkSolver(iterations, 0.5f).solve(constraints, pose));
            const float distance = Distance(pose.getBoneModelSpace(2).m_translation, target);
            EXPECT_LE(distance, previous + 1e-5f) << iterations << " iterations";
            previous = distance;
            // The start bone turns in place, and bones keep their lengths.
            EXPECT_EQ(0.0f,
                      Distance(reference.getBoneModelSpace(0).m_translation, pose.getBoneModelSpace(0).m_translation));
            EXPECT_NEAR(1.0f,
                        Distance(pose.getBoneModelSpace(1).m_translation, pose.getBoneModelSpace(2).m_translation),
                        1e-4f);
        }
        // Within reach, eight iterations cover most of the way.
        if (Distance(target, V(0.0f, 0.0f, 0.0f)) < 2.0f)
        {
            // By now previous is the distance after eight iterations. Only the first two targets
            // get here, at about 1.41 and 1.58 from the origin; (0, 2, 0) is at exactly 2 and
            // fails the strict comparison.
            EXPECT_LT(previous, 0.1f * start);
        }
    }
    skeleton->removeReference();
}

TEST_F(HavokIkSolverTest, CcdRefusesChainsThatAreNotChainsAndChangesNothing)
{
    hkaSkeleton* skeleton = MakeSkeleton();
    const struct
    {
        int m_Start;
        // In order: Tail is no ancestor of Head, start equals end, the chain runs from child to
        // parent, the start is negative, the end is one past the four bones, and the end is
        // negative.
        int m_End;
    } cases[] = {{3, 2}, {2, 2}, {2, 1}, {-1, 2}, {0, 4}, {0, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_Start) + " to " + std::to_string(c.m_End));
        hkaPose reference(skeleton);
        hkaPose pose(skeleton);
        hkArray<hkaCcdIkSolver::IkConstraint> constraints;
        // A good constraint first: nothing is solved when any is bad.
        constraints.pushBack(hkaCcdIkSolver::IkConstraint{1, 2, V(1.0f, 1.0f, 0.0f)});
        constraints.pushBack(hkaCcdIkSolver::IkConstraint{c.m_Start, c.m_End, V(1.0f, 1.0f, 0.0f)});
        EXPECT_FALSE(hkaCcdIkSolver().solve(constraints, pose));
        // All four bones are compared, so the good first constraint must have left no trace
        // either.
        EXPECT_TRUE(SameBits(reference.getSyncedPoseModelSpace(), pose.getSyncedPoseModelSpace(), 4));
    }
    skeleton->removeReference();
}
