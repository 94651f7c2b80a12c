// The sample disc's swaying barrel: the game boots the engine package in a process of its own and
// runs frames at the nominal 1/59.94 s. The barrel's anim tree blends two kit clips on its two bones
// at 0.5 ("Mix"), so both play on a 0.8 s cycle; an event node sends "Sway" at frame 10 of each
// pass. What each frame leaves is compared with the clips' keys, computed here.
#include "Platform/Console/OS.h"
#include "Tools/Engine/Anim/AnimTreeComponent.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Model/Model.h"
#include "Tools/Engine/Model/ModelAsset.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "VorpGame/AnimatedModelEntity.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/RasterOff.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/EngineBoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
/// Frames with the blend at 0.5 (two passes and more, and both clips' ends), then with "Mix" at 0
/// (past the sway's own end).
constexpr int kBlendFrames = 90;
constexpr int kSwayFrames = 30;
constexpr int kFrames = kBlendFrames + kSwayFrames;
constexpr int kMaxEvents = 8;
constexpr int kBottom = 0;
constexpr int kTop = 1;

/// What one frame leaves.
struct FrameRecord
{
    /// The top bone's model-space matrix from the playing tree ("Barrel").
    float m_TreeTop[3][4];
    /// Both bones' model-space matrices from the component's composite pose, the one put on the model.
    float m_Pose[2][3][4];
    /// The model's skeleton (skinning) matrices.
    float m_Skin[2][3][4];
    /// The rig's matrices (inverse bind).
    float m_Rig[2][3][4];
    float m_TreeTime;
};

struct RunResult
{
    int m_Failures;
    int m_Found;
    FrameRecord m_Frames[kFrames];
    /// The frame (1 for the first) in which each "AnimTreeEvent" arrived, and whether it named "Sway".
    int m_EventFrames[kMaxEvents];
    int m_EventIsSway[kMaxEvents];
    int m_NumEvents;
};

struct EventRecorder
{
    void OnEvent(const ArgList& args)
    {
        if (m_pResult->m_NumEvents < kMaxEvents)
        {
            m_pResult->m_EventFrames[m_pResult->m_NumEvents] = m_Frame;
            const char* pName = args.GetString(1);
            m_pResult->m_EventIsSway[m_pResult->m_NumEvents] = pName && std::strcmp(pName, "Sway") == 0;
        }
        ++m_pResult->m_NumEvents;
    }
    RunResult* m_pResult = nullptr;
    int m_Frame = 0;
};

void Copy(float (*pOut)[4], const Matrix& m)
{
    std::memcpy(pOut, m.matrix, sizeof(m.matrix));
}

/// Boots the engine on the disc and runs it, in this (child) process.
void BootAndRun(RunResult* pResult)
{
    GXRasterOffScope rasterOff;
    Engine* pEngine = BootEngineOnDisc(VQ_TEST_DISC);
    if (!pEngine)
    {
        pResult->m_Failures = 1;
        return;
    }
    ResourceHandleScope scope("SampleBarrel");
    AnimatedModelEntity* pEntity =
        scope.GetHandle() ? dynamic_cast<AnimatedModelEntity*>(scope.GetHandle()->m_pResource) : nullptr;
    AnimTreeComponent* pAnim = pEntity ? pEntity->GetAnimTreeComponent() : nullptr;
    Model* pModel = pEntity && pEntity->GetModelComponent() ? pEntity->GetModelComponent()->GetModel() : nullptr;
    if (!pAnim || !pModel || !pModel->GetSkeleton() || !pModel->GetModelAsset() ||
        std::strcmp(pEntity->GetAnimTreeName(), "Barrel") != 0)
        return;
    pResult->m_Found = 1;

    ArgSig sig("AnimTreeEvent");
    sig.AddResourceHandle();
    sig.AddString();
    EventRecorder recorder;
    recorder.m_pResult = pResult;
    Channel* pChannel = scope.GetHandle()->GetChannel();
    pChannel->AddEventListener(EventMap<EventRecorder>(sig, &recorder, &EventRecorder::OnEvent));
    const ModelAsset::Rig& rig = pModel->GetModelAsset()->GetRig();
    for (int frame = 0; frame < kFrames; ++frame)
    {
        if (frame == kBlendFrames)
            pAnim->SetAnimTreeFloat("Barrel", "Mix", 0.0f);
        recorder.m_Frame = frame + 1;
        OSTestAdvanceTime(static_cast<OSTime>(OS_TIMER_CLOCK / 60));
        pEngine->Tick();
        FrameRecord& record = pResult->m_Frames[frame];
        record.m_TreeTime = pAnim->GetAnimTreeCurrentTime("Barrel");
        for (int b : {kBottom, kTop})
        {
            Matrix pose;
            pAnim->GetBoneMatrix(&pose, rig.GetBones()[b].name, nullptr);
            Copy(record.m_Pose[b], pose);
            Copy(record.m_Skin[b], pModel->GetSkeleton()->GetBones()[b]);
            Copy(record.m_Rig[b], rig.GetBones()[b].matrix);
        }
        // Last: reading through the tree brings its pose up to the tree's own time.
        Matrix top;
        pAnim->GetBoneMatrix(&top, "Top", "Barrel");
        Copy(record.m_TreeTop, top);
    }
    pChannel->RemoveEventListener(EventMap<EventRecorder>(sig, &recorder, &EventRecorder::OnEvent));
}

bool RunInChild(RunResult* pResult)
{
    return RunInChildProcess(pResult, sizeof(*pResult),
                             [](void* pRecord)
                             {
                                 RunResult* pRun = static_cast<RunResult*>(pRecord);
                                 // Every assert of the boot counts as a failure.
                                 AssertCapture asserts;
                                 BootAndRun(pRun);
                                 pRun->m_Failures += static_cast<int>(asserts.GetRecords().size());
                             });
}

struct Quat
{
    double x, y, z, w;
};

Quat Normalised(Quat q)
{
    const double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

/// As the kit blends: linearly on the shorter arc, then normalised.
Quat Lerp(const Quat& a, const Quat& b, double t)
{
    const double dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    const double tb = dot < 0.0 ? -t : t;
    return Normalised(
        {a.x * (1 - t) + b.x * tb, a.y * (1 - t) + b.y * tb, a.z * (1 - t) + b.z * tb, a.w * (1 - t) + b.w * tb});
}

/// A clip of the barrel's top bone: nine keys a cosine apart from +amplitude about the axis.
struct Clip
{
    double m_Duration;
    double m_AmplitudeDegrees;
    int m_Axis;

    Quat Key(int i) const
    {
        const double pi = 3.14159265358979323846;
        const double angle = m_AmplitudeDegrees * pi / 180.0 * std::cos(2.0 * pi * i / 8.0);
        Quat q{0.0, 0.0, 0.0, std::cos(angle / 2.0)};
        (m_Axis == 0 ? q.x : q.z) = std::sin(angle / 2.0);
        return q;
    }
    /// The top bone's rotation at this time of the clip's endless loop.
    Quat At(double time) const
    {
        const double position = (time / m_Duration - std::floor(time / m_Duration)) * 8.0;
        const int frame = static_cast<int>(position);
        return frame >= 8 ? Key(8) : Lerp(Key(frame), Key(frame + 1), position - frame);
    }
};

const Clip kSway{1.0, 20.0, 2};
const Clip kNod{0.6, 10.0, 0};

/// The top bone's model-space matrix: the bottom bone stays at the origin, the top one at half height.
void ExpectTop(const Quat& q, const float (*pActual)[4], double tolerance)
{
    const double r[3][3] = {
        {1 - 2 * (q.y * q.y + q.z * q.z), 2 * (q.x * q.y - q.z * q.w), 2 * (q.x * q.z + q.y * q.w)},
        {2 * (q.x * q.y + q.z * q.w), 1 - 2 * (q.x * q.x + q.z * q.z), 2 * (q.y * q.z - q.x * q.w)},
        {2 * (q.x * q.z - q.y * q.w), 2 * (q.y * q.z + q.x * q.w), 1 - 2 * (q.x * q.x + q.y * q.y)}};
    const double t[3] = {0.0, 0.6, 0.0};
    for (int row = 0; row < 3; ++row)
    {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(r[row][c], pActual[row][c], tolerance) << "row " << row << " column " << c;
        EXPECT_NEAR(t[row], pActual[row][3], tolerance) << "translation " << row;
    }
}

class AnimBootTest : public AssertCaptureTest
{
protected:
    static void SetUpTestSuite()
    {
        s_pFirst.reset(new RunResult());
        s_FirstReported = RunInChild(s_pFirst.get());
    }
    static void TearDownTestSuite() { s_pFirst.reset(); }
    void SetUp() override
    {
        AssertCaptureTest::SetUp();
        ASSERT_TRUE(s_FirstReported) << "the boot did not report";
        ASSERT_EQ(0, s_pFirst->m_Failures) << "the boot raised an assert or failed";
        ASSERT_EQ(1, s_pFirst->m_Found) << "no animated barrel playing \"Barrel\" on a skinned model";
    }

    /// One boot for all the tests of a process.
    static std::unique_ptr<RunResult> s_pFirst;
    static bool s_FirstReported;
};

std::unique_ptr<RunResult> AnimBootTest::s_pFirst;
bool AnimBootTest::s_FirstReported = false;

/// The engine's nominal frame; the tree has had `frames` of them after that many frames.
const double kFrameSeconds = static_cast<double>(1.0f / 59.94f);

TEST_F(AnimBootTest, BothClipsPlayOnTheSharedCycleAsTheirKeysGive)
{
    // Three frames: early in the first pass, past the nod's first end, in the second pass past the sway's.
    for (int frames : {7, 40, 75})
    {
        SCOPED_TRACE("frame " + std::to_string(frames));
        const double seconds = frames * kFrameSeconds;
        const FrameRecord& record = s_pFirst->m_Frames[frames - 1];
        EXPECT_NEAR(std::fmod(seconds, 0.8), record.m_TreeTime, 1e-4);
        // On one 0.8 s cycle the sway advances 1.25 s and the nod 0.75 s a second; "Mix" is 0.5.
        const Quat q = Lerp(kSway.At(seconds * 1.25), kNod.At(seconds * 0.75), 0.5);
        ExpectTop(q, record.m_TreeTop, 1e-4);
    }
    // Bent at all: the blend of +20 and +10 degrees at the start is far from the rest pose.
    EXPECT_LT(s_pFirst->m_Frames[0].m_TreeTop[0][0], 0.99f);
}

TEST_F(AnimBootTest, TheSkeletonTakesRigMatrixTimesPoseEveryFrame)
{
    for (int frame = 0; frame < kFrames; ++frame)
    {
        const FrameRecord& record = s_pFirst->m_Frames[frame];
        for (int b : {kBottom, kTop})
        {
            SCOPED_TRACE("frame " + std::to_string(frame + 1) + " bone " + std::to_string(b));
            Matrix rig, pose, expected;
            std::memcpy(rig.matrix, record.m_Rig[b], sizeof(rig.matrix));
            std::memcpy(pose.matrix, record.m_Pose[b], sizeof(pose.matrix));
            // The rig matrix first, then the pose.
            Math::Multiply(&expected, rig, pose);
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(expected.matrix[r][c], record.m_Skin[b][r][c], 1e-6f) << r << ", " << c;
        }
    }
    // The bottom bone stays put; the top one bends about its own point at half height.
    const FrameRecord& first = s_pFirst->m_Frames[0];
    EXPECT_NEAR(1.0f, first.m_Skin[kBottom][0][0], 1e-6f);
    EXPECT_NEAR(0.0f, first.m_Skin[kBottom][1][3], 1e-6f);
    EXPECT_LT(first.m_Skin[kTop][0][0], 0.99f);
}

TEST_F(AnimBootTest, SwayReachesTheEntityOnceACycleAtItsFrame)
{
    // Frame 10 of the tree is 1/3 s into each 0.8 s pass: the first frame at or past it hears "Sway".
    int expected[kMaxEvents];
    int numExpected = 0;
    for (int frames = 1; frames <= kBlendFrames; ++frames)
    {
        const double now = std::fmod(frames * kFrameSeconds, 0.8);
        const double before = std::fmod((frames - 1) * kFrameSeconds, 0.8);
        if (now >= 1.0 / 3.0 && (before < 1.0 / 3.0 || before > now))
            expected[numExpected++] = frames;
    }
    ASSERT_EQ(2, numExpected);
    int heard = 0;
    for (int i = 0; i < s_pFirst->m_NumEvents && i < kMaxEvents; ++i)
    {
        if (s_pFirst->m_EventFrames[i] > kBlendFrames)
            break;
        EXPECT_TRUE(s_pFirst->m_EventIsSway[i]) << i;
        ASSERT_LT(heard, numExpected) << "an extra event in frame " << s_pFirst->m_EventFrames[i];
        EXPECT_EQ(expected[heard], s_pFirst->m_EventFrames[i]) << i;
        ++heard;
    }
    EXPECT_EQ(numExpected, heard);
}

TEST_F(AnimBootTest, MixAtZeroPlaysTheSwayAloneOnItsOwnCycleFromTheNextFrame)
{
    // The sway stood here when "Mix" went to 0; from then on it advances 1.0 s a second.
    const double swayAtSwitch = kBlendFrames * kFrameSeconds * 1.25;
    for (int after = 1; after <= kSwayFrames; ++after)
    {
        SCOPED_TRACE("frame " + std::to_string(kBlendFrames + after));
        const FrameRecord& record = s_pFirst->m_Frames[kBlendFrames + after - 1];
        ExpectTop(kSway.At(swayAtSwitch + after * kFrameSeconds), record.m_TreeTop, 1e-4);
    }
}

TEST_F(AnimBootTest, TwoBootsGiveBitIdenticalBoneMatrices)
{
    std::unique_ptr<RunResult> second(new RunResult());
    ASSERT_TRUE(RunInChild(second.get()));
    ASSERT_EQ(0, second->m_Failures);
    for (int frame = 0; frame < kFrames; ++frame)
    {
        SCOPED_TRACE("frame " + std::to_string(frame + 1));
        const FrameRecord& a = s_pFirst->m_Frames[frame];
        const FrameRecord& b = second->m_Frames[frame];
        EXPECT_EQ(0, std::memcmp(a.m_TreeTop, b.m_TreeTop, sizeof(a.m_TreeTop)));
        EXPECT_EQ(0, std::memcmp(a.m_Pose, b.m_Pose, sizeof(a.m_Pose)));
        EXPECT_EQ(0, std::memcmp(a.m_Skin, b.m_Skin, sizeof(a.m_Skin)));
    }
    EXPECT_EQ(s_pFirst->m_NumEvents, second->m_NumEvents);
}
} // namespace
