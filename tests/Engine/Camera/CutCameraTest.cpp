// The cut camera playing camera entities loaded from level data: fixed, animation and spline
// paths, the field-of-view ranges, the channel methods and events, and the camera path's sampling.
#include "tests/Engine/Camera/CameraBehaviorsTestSupport.h"

#include "Tools/Engine/Anim/AnimAsset.h"
#include "Tools/Engine/Anim/KeyframeBlendedAnim.h"
#include "Tools/Engine/Camera/CameraEntity.h"
#include "Tools/Engine/Camera/CameraPath.h"
#include "Tools/Engine/Camera/CutCamera.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Physics/SplineComponent.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Foundation/Filter.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Spline.h"
#include "tests/Engine/Anim/KeyframeFile.h"
#include "tests/Engine/Core/ObjectDataFixture.h"

#include <map>
#include <set>
#include <string>

namespace
{
// The level data refers to the target and the animation by these ids, so they have to change
// together with the fixture.
const char kTargetId[] = "00000000-0000-0000-0000-0000000000d1";
const char kAnimId[] = "00000000-0000-0000-0000-0000000000a9";

/// A focal entity: a place in the world and nothing else.
class Target : public Entity
{
public:
    // Reports the plain Entity type on purpose: bone readers are found by type, and this one has
    // none.
    ResourceType* GetResourceType() const override { return Entity::StaticType(); }
    const Matrix* GetWorldMatrix() override { return &m_World; }
    void ResetWorldMatrix(const Matrix& matrix) override { m_World = matrix; }
    // Together with the \"Fixed\" camera at z = -20 this gives a distance of 55, the middle of
    // that camera's field-of-view range.
    Matrix m_World = Matrix(Vector(0.0f, 0.0f, 35.0f));
};

/// A focal entity with bones, read through the reader the test registers for its type.
class BonedTarget : public Target
{
    VQ_DECLARE_RESOURCE_TYPE()
};
VQ_DEFINE_RESOURCE_TYPE(BonedTarget, "BonedTarget", "Entity", nullptr)

bool ReadBone(Entity*, const char* pBone, Matrix* pMatrix)
{
    *pMatrix = Matrix(Vector(0.0f, 50.0f, 200.0f));
    // The matrix is written for any bone, but the return value accepts \"Head\" alone.
    return std::string(pBone) == "Head";
}

/// Started and stopped notifications of the camera entities, by entity name.
struct EventLog
{
    std::vector<std::string> m_Events;
    void OnStarted(const ArgList& list) { Note("Started", list); }
    void OnStopped(const ArgList& list) { Note("Stopped", list); }
    void Note(const char* pEvent, const ArgList& list)
    {
        // Argument 0 is the handle of the camera entity that sent the event. Its name is read at
        // delivery, so the entity must still exist when the queue is flushed.
        m_Events.push_back(std::string(pEvent) + ":" + list.GetResourceHandle(0)->m_pResource->GetName());
    }
};

// Builds the map afresh for adding as well as removing a listener, so the same log and event name
// have to be passed both times. The third letter picks the handler: \"Started\" has an 'a' there
// and \"Stopped\" an 'o'.
EventMap<EventLog> LogMap(EventLog* pLog, const char* pEvent)
{
    ArgSig sig(pEvent);
    sig.AddResourceHandle();
    return EventMap<EventLog>(sig, pLog, pEvent[2] == 'a' ? &EventLog::OnStarted : &EventLog::OnStopped);
}
} // namespace

// Runs a cut camera as one behaviour of the entity made by the base fixture, next to the
// side-scrolling one. SetUp loads seven camera entities but binds none; a test brings in those it
// needs with Bring, begins a cut with Start and advances it with Frame. When the cut ends, the
// entity goes back to the behaviour it had before, which the tests read from the current
// behaviour's name and the logged events.
class CutCameraTest : public CameraBehaviorsTest
{
protected:
    void SetUp() override
    {
        CameraBehaviorsTest::SetUp();
        // The types are registered before the level data is loaded, since the serializer creates
        // the objects by type.
        ProfilerProbes::Instance().Init();
        CutCamera::Register();
        CameraEntity::Register();
        SplineComponent::Register();
        BonedTarget::Register();
        MakeEntity();
        m_pCut = new CutCamera;
        // The cut is only added here; it becomes current when a test starts a camera entity or
        // selects it by name.
        ASSERT_TRUE(m_pEntity->AddInitBehavior(m_pCut, "Cut", false));

        // The target is in the resource system before the entities that refer to its id are
        // loaded.
        m_Target.Init(ResourceID(kTargetId), "Target", true);
        ResourceSystem::Instance()->AddResource(&m_Target);

        ASSERT_FALSE(m_Fixture.IsEmpty());
        ObjectSerializer serializer;
        ASSERT_TRUE(serializer.Load(m_Fixture.Get()));
        Entity* entities[8] = {};
        // The array has room for one more than expected, so an extra entity in the data shows up
        // as a wrong count.
        ASSERT_EQ(7, Entity::LoadEntities(&serializer, entities, 8));
        for (int i = 0; i < 7; ++i)
        {
            CameraEntity* pEntity = dynamic_cast<CameraEntity*>(entities[i]);
            ASSERT_NE(nullptr, pEntity);
            // From here on the fixture owns the loaded entities, whether or not a test binds them;
            // TearDown deletes them.
            m_Entities[pEntity->GetName()] = pEntity;
        }
    }

    // Undoes the set-up from the users to the used: first the camera entities, then the entity
    // with the behaviours, then the target and the animation they refer to, and the base fixture
    // last.
    void TearDown() override
    {
        for (auto& entry : m_Entities)
        {
            CameraEntity* pEntity = entry.second;
            // Only entities that went through Bring have listeners, a binding and a place in the
            // resource system to undo. The others are just uninitialised and deleted.
            if (m_Bound.count(pEntity))
            {
                ResourceChannel(pEntity)->RemoveEventListener(LogMap(&m_Log, "Started"));
                ResourceChannel(pEntity)->RemoveEventListener(LogMap(&m_Log, "Stopped"));
                pEntity->Unbind();
                ResourceSystem::Instance()->RemoveResource(pEntity);
            }
            pEntity->Uninit();
            delete pEntity;
        }
        // The cut holds the target: it goes with the behaviours.
        if (m_pEntity)
        {
            m_pEntity->Unbind();
            ResourceSystem::Instance()->RemoveResource(m_pEntity);
            m_pEntity->Uninit();
            delete m_pEntity;
            // The pointer belongs to the base fixture, whose TearDown still runs, so it must not
            // be left pointing at the deleted entity.
            m_pEntity = nullptr;
        }
        ResourceSystem::Instance()->RemoveResource(&m_Target);
        m_Target.Uninit();
        if (m_pAnimAsset)
        {
            ResourceSystem::Instance()->RemoveResource(m_pAnimAsset);
            m_pAnimAsset->Uninit();
            delete m_pAnimAsset;
            m_pAnimAsset = nullptr;
        }
        // The readers are kept per type and outlive the fixture, so the entry is removed for the
        // next test.
        CutCamera::SetBoneMatrixReader("BonedTarget", nullptr);
        CameraBehaviorsTest::TearDown();
    }

    static Channel* ResourceChannel(Resource* pResource) { return pResource->GetChannel(); }

    /// Added and bound as a package's scene does, with its events logged.
    CameraEntity* Bring(const char* pName)
    {
        // Throws on a name that is not in the level data.
        CameraEntity* pEntity = m_Entities.at(pName);
        // The entity is added first, then prebound, then bound. The camera path is made at bind,
        // so whatever it needs, such as the animation asset, has to be loaded before this call.
        ResourceSystem::Instance()->AddResource(pEntity);
        pEntity->Prebind();
        pEntity->Bind();
        // Tells TearDown that this entity has to be unbound and removed.
        m_Bound.insert(pEntity);
        ResourceChannel(pEntity)->AddEventListener(LogMap(&m_Log, "Started"));
        ResourceChannel(pEntity)->AddEventListener(LogMap(&m_Log, "Stopped"));
        return pEntity;
    }

    /// The channel method "Start", as a script calls it.
    void Start(CameraEntity* pEntity, float duration, CameraBlendType blendIn, float blendInTime,
               CameraBlendType blendOut, float blendOutTime, ResourceHandle* pFocal = nullptr,
               const char* pBone = nullptr)
    {
        // The handle is counted: it is passed both as the receiver and as the first argument, and
        // released after the call. The enums are cast to int for the argument list, and the order
        // of the arguments is fixed by the method. A null focal handle or bone leaves the choice
        // to the camera entity's own settings.
        ResourceHandle* pHandle = pEntity->GetHandle();
        pHandle->GetChannel()->ExecuteMethod(ArgList("Start", pHandle, duration, static_cast<int>(blendIn), blendInTime,
                                                     static_cast<int>(blendOut), blendOutTime, pFocal, pBone));
        pHandle->Release();
    }

    void Call(CameraEntity* pEntity, const ArgList& list) { pEntity->GetHandle()->GetChannel()->ExecuteMethod(list); }

    /// One frame of the behaviour entity, then the queued events are delivered.
    void Frame(float seconds)
    {
        // The behaviours may queue events during the tick, so flushing afterwards makes the log
        // show them in the frame that caused them.
        m_pEntity->Tick(seconds);
        ResourceSystem::Instance()->FlushChannelQueue();
    }

    std::vector<std::string> TakeEvents()
    {
        // Delivers what is still queued and hands over the log, leaving it empty. Each call
        // therefore returns just the events since the one before.
        ResourceSystem::Instance()->FlushChannelQueue();
        std::vector<std::string> events;
        events.swap(m_Log.m_Events);
        return events;
    }

    Vector Look() const
    {
        Vector look;
        m_Camera.GetDirection(&look);
        return look;
    }

    static Vector Direction(const Vector& from, const Vector& to)
    {
        Vector direction;
        Math::Normalize(&direction, to - from);
        return direction;
    }

    /// A clip of 2.5 s whose camera steps along x through 0, 1, 2 frame by frame, so that each frame
    /// pair gives its own Catmull-Rom value.
    /// 2.5 s of 30 keys a second: the "Transform" runs x through 0, 1, 2 by frame, the "FOV" rises
    /// by 0.1 a second from 0.5.
    static std::vector<char> SquareClip()
    {
        std::vector<std::pair<float, Matrix>> transform;
        std::vector<std::pair<float, float>> fov;
        // Frames 0 to 75 give 76 keys, and 75 / 30 = 2.5 s. The camera path reports 75 total
        // frames for this clip, and the field of view ends at 0.5 + 0.1 x 2.5 = 0.75.
        for (int frame = 0; frame <= 75; ++frame)
        {
            float t = static_cast<float>(frame) / 30.0f;
            transform.push_back({t, Matrix(Vector(static_cast<float>(frame % 3), 0.0f, 0.0f))});
            fov.push_back({t, 0.5f + 0.1f * t});
        }
        KeyframeFile file;
        file.AddTransform("Transform", transform);
        file.AddFloat("FOV", fov);
        return file.Bytes();
    }

    /// The camera entities' animation asset, loaded from `bytes` and reachable by its id.
    void LoadAnimAsset(std::vector<char> bytes)
    {
        AnimAsset::Register();
        // The first Init gives the asset its id and name, the second reads its content. It is
        // added to the resource system once it is filled, and TearDown removes and deletes it.
        m_pAnimAsset = new AnimAsset;
        m_pAnimAsset->Init(ResourceID(kAnimId), "SquareClip", false);
        MemoryInputStream stream;
        // The stream gets a pointer into the vector, which lives until this function returns and
        // so outlasts the loading.
        stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
        ObjectSerializer serializer;
        serializer.Wrap(&stream);
        m_pAnimAsset->Init(&serializer);
        ResourceSystem::Instance()->AddResource(m_pAnimAsset);
    }

    // Owned by the behaviour entity once added, so the fixture never deletes it itself.
    CutCamera* m_pCut = nullptr;
    // Stays null in tests that do not call LoadAnimAsset, and TearDown checks for that.
    AnimAsset* m_pAnimAsset = nullptr;
    Target m_Target;
    FixtureStream m_Fixture{"CameraEntities.bxml"};
    std::map<std::string, CameraEntity*> m_Entities;
    std::set<CameraEntity*> m_Bound;
    EventLog m_Log;
};

TEST_F(CutCameraTest, TheLevelDataFillsTheCameraEntity)
{
    CameraEntity* pFixed = m_Entities.at("Fixed");
    // The expected angles are 60 and 30 degrees in radians. Note the pairing used later: the
    // largest angle belongs to the nearest distance and the smallest to the farthest.
    EXPECT_FLOAT_EQ(60.0f * 0.01745329f, pFixed->GetMaxFOV());
    EXPECT_FLOAT_EQ(30.0f * 0.01745329f, pFixed->GetMinFOV());
    EXPECT_EQ(100.0f, pFixed->GetMaxFOVDistance());
    EXPECT_EQ(10.0f, pFixed->GetMinFOVDistance());
    EXPECT_EQ(16.0f, pFixed->GetMaxHeight());
    EXPECT_EQ(8.0f, pFixed->GetMinHeight());
    EXPECT_EQ(20.0f, pFixed->GetMaxHeightDistance());
    EXPECT_EQ(5.0f, pFixed->GetMinHeightDistance());
    EXPECT_TRUE(pFixed->GetLookAtTarget());
    EXPECT_EQ(1.0f, pFixed->GetTargetLookOffset().GetY());
    EXPECT_EQ(7.0f, pFixed->GetTrackingDistance());
    EXPECT_EQ(-20.0f, pFixed->GetWorldMatrix()->GetTranslation().GetZ());
    EXPECT_EQ(SplineType_None, pFixed->GetSplineType());
    EXPECT_EQ(SplineTraversalType_Frame, pFixed->GetSplineTraversalType());
    // None of the entities is bound yet, so these references come from loading alone.
    ASSERT_NE(nullptr, pFixed->GetFocalEntity());
    EXPECT_STREQ(kTargetId, pFixed->GetFocalEntity()->GetResourceID().ToString());
    EXPECT_STREQ("", pFixed->GetFocalBone());
    EXPECT_EQ(nullptr, pFixed->GetAnimHandle());

    CameraEntity* pAnim = m_Entities.at("Anim");
    EXPECT_EQ(SplineType_Anim, pAnim->GetSplineType());
    EXPECT_EQ(SplineTraversalType_Distance, pAnim->GetSplineTraversalType());
    ASSERT_NE(nullptr, pAnim->GetAnimHandle());
    EXPECT_FALSE(pAnim->GetLookAtTarget());
    EXPECT_EQ(nullptr, pAnim->GetFocalEntity());
    EXPECT_STREQ("", pAnim->GetFocalBone());

    // The spline component's world copy is placed by the entity's world matrix.
    CameraEntity* pSpline = m_Entities.at("Spline");
    EXPECT_EQ(SplineType_LESpline, pSpline->GetSplineType());
    EXPECT_EQ(3.0f, pSpline->GetLESplineDuration());
    ASSERT_NE(nullptr, pSpline->GetSplineComponent());
    const Spline* pWorld = pSpline->GetSplineComponent()->GetSpline();
    ASSERT_EQ(4, pWorld->GetNumVertices());
    // The vertex is at height 0 in the source spline; the 2 comes from the entity's world matrix.
    EXPECT_EQ(2.0f, pWorld->GetVertex(3).GetY());
    EXPECT_STREQ("HeadBoneWithAVeryLongNameThatIs", pSpline->GetFocalBone());
    EXPECT_EQ(nullptr, m_Entities.at("EmptySpline")->GetSplineComponent());

    // An animation path without an animation asserts at bind and plays as a fixed camera.
    EXPECT_EQ(nullptr, Bring("Animless")->GetCameraPath());
    ExpectAssert("CameraEntity::Bind - 'Animless': spline type is set to anim, but there is no anim property set.");
}

TEST_F(CutCameraTest, TheSizeFollowsTheDistanceToTheTarget)
{
    CameraEntity* pFixed = Bring("Fixed");
    CameraEntity* pAnim = Bring("Anim");
    const float degrees = 0.01745329f;
    struct Case
    {
        const char* m_pName;
        CameraEntity* m_pEntity;
        bool m_Orthographic;
        float m_Distance;
        float m_Expected;
    } cases[] = {
        {"55 units: the middle of the range", pFixed, false, 55.0f, 45.0f * degrees},
        {"beyond the far distance: the minimum", pFixed, false, 200.0f, 30.0f * degrees},
        {"nearer than the near distance: the maximum", pFixed, false, 5.0f, 60.0f * degrees},
        {"orthographic: the height range", pFixed, true, 12.5f, 12.0f},
        {"no look-at: the maximum", pAnim, false, 55.0f, 60.0f * degrees},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        m_Camera.SetMode(c.m_Orthographic ? Camera::Mode_Orthographic : Camera::Mode_Perspective);
        m_pCut->SetCutParams(c.m_pEntity->GetHandle(), 1.0f, true, BlendType_None, 0.0f);
        c.m_pEntity->GetHandle()->Release();
        // Only the horizontal distance counts.
        Vector camera(3.0f, 0.0f, 4.0f);
        // Between the two distances the size falls linearly. At 55 the ramp is at (55 - 10) / (100
        // - 10) = 0.5, so the angle is 60 - 0.5 x 30 = 45 degrees. For the orthographic case (12.5
        // - 5) / (20 - 5) = 0.5 gives a height of 16 - 0.5 x 8 = 12. The 40 units of height
        // difference must not change either result.
        EXPECT_NEAR(c.m_Expected, m_pCut->ComputeFOV(camera, camera + Vector(0.0f, 40.0f, c.m_Distance)), 1e-5f);
    }
}

TEST_F(CutCameraTest, EqualDistancesGiveTheMinimumFromThereOn)
{
    // Heights 8..16, both distances 10: the limit of the ramp as its ends meet.
    CameraEntity* pStep = Bring("Step");
    m_Camera.SetMode(Camera::Mode_Orthographic);
    m_pCut->SetCutParams(pStep->GetHandle(), 1.0f, true, BlendType_None, 0.0f);
    pStep->GetHandle()->Release();
    Vector origin(0.0f, 0.0f, 0.0f);
    // With both distances at 10 the ramp has no length to divide by. A distance of exactly 10
    // already counts as far and gives the minimum of 8, while 9 still gives the maximum of 16.
    EXPECT_EQ(8.0f, m_pCut->ComputeFOV(origin, Vector(0.0f, 0.0f, 10.0f)));
    EXPECT_EQ(8.0f, m_pCut->ComputeFOV(origin, Vector(0.0f, 0.0f, 30.0f)));
    EXPECT_EQ(16.0f, m_pCut->ComputeFOV(origin, Vector(0.0f, 0.0f, 9.0f)));
}

TEST_F(CutCameraTest, AFixedCutLooksAtItsTargetAndEndsOnTheTickThatReachesItsDuration)
{
    CameraEntity* pFixed = Bring("Fixed");
    m_Camera.SetMode(Camera::Mode_Perspective);
    ResourceHandle* pTarget = m_Target.GetHandle();
    Start(pFixed, 2.0f, BlendType_None, 0.0f, BlendType_Filtered, 0.5f, pTarget, "");
    pTarget->Release();
    EXPECT_STREQ("Cut", m_pEntity->GetCurrentBehaviorName());
    EXPECT_EQ((std::vector<std::string>{"Started:Fixed"}), TakeEvents());
    // Starting the cut switches the behaviour once.
    ASSERT_EQ(1u, m_Changes.size());

    // The look point (0, 1, 35) from (0, 0, -20), 55 units away: 45 degrees.
    Frame(0.25f);
    // The target stands at height 0; the 1 is the look offset from the level data.
    EXPECT_TRUE(Look().IsApproximatelyEqualTo(Direction(Vector(0, 0, -20), Vector(0, 1, 35)), 1e-5f));
    float fov = 0.0f;
    m_Camera.GetFOV(&fov);
    EXPECT_NEAR(45.0f * 0.01745329f, fov, 1e-5f);

    // The target moves: the camera follows it through the 0.3 s filter.
    m_Target.m_World = Matrix(Vector(30.0f, 0.0f, 35.0f));
    Frame(0.25f);
    Vector moved = Direction(Vector(0, 0, -20), Vector(30, 1, 35));
    // After one tick the view lies strictly between the old direction, where x was 0, and the new
    // one, which a jump or a missing update would both fail.
    EXPECT_GT(Look().GetX(), 0.1f);
    EXPECT_LT(Look().GetX(), moved.GetX());
    for (int i = 0; i < 5; ++i)
        Frame(0.25f);
    // Seven ticks have passed by now, 1.75 s in all, so the cut is still on while the filter has
    // settled.
    EXPECT_TRUE(Look().IsApproximatelyEqualTo(moved, 1e-3f));
    EXPECT_STREQ("Cut", m_pEntity->GetCurrentBehaviorName());
    EXPECT_TRUE(TakeEvents().empty());

    // The eighth quarter second reaches 2 s: the previous behaviour takes over with the blend-out.
    Frame(0.25f);
    EXPECT_STREQ("SideScrolling", m_pEntity->GetCurrentBehaviorName());
    // The blend-out given to \"Start\" belongs to the way back: it is applied to the behaviour
    // that takes over, with 0.5 as the filter's time constant.
    EXPECT_EQ(BlendType_Filtered, m_pSideScrolling->GetCurrentBlendType());
    EXPECT_EQ(0.5f, m_pSideScrolling->GetSwitchFilter()->GetTimeConstant());
    EXPECT_EQ((std::vector<std::string>{"Stopped:Fixed"}), TakeEvents());
}

TEST_F(CutCameraTest, PausingHoldsTheRemainingTime)
{
    CameraEntity* pFixed = Bring("Fixed");
    Start(pFixed, 1.0f, BlendType_None, 0.0f, BlendType_None, 0.0f);
    Frame(0.5f);
    for (int i = 0; i < 10; ++i)
        m_pEntity->PauseTick(0.5f);
    // The ten paused ticks add up to 5 s, enough to end this cut of 1 s five times over if they
    // counted.
    EXPECT_EQ(0.5f, m_pCut->GetTimeOn());
    EXPECT_STREQ("Cut", m_pEntity->GetCurrentBehaviorName());
    Frame(0.5f);
    EXPECT_STREQ("SideScrolling", m_pEntity->GetCurrentBehaviorName());
    TakeEvents();
}

TEST_F(CutCameraTest, ASecondStartStopsTheFirstCameraAndStaysInTheCut)
{
    CameraEntity* pFixed = Bring("Fixed");
    CameraEntity* pSpline = Bring("Spline");
    Start(pFixed, 5.0f, BlendType_None, 0.0f, BlendType_None, 0.0f);
    Frame(0.5f);
    EXPECT_EQ((std::vector<std::string>{"Started:Fixed"}), TakeEvents());
    // Cleared so that the check below sees only what the second start causes.
    m_Changes.clear();

    Start(pSpline, 5.0f, BlendType_Linear, 2.0f, BlendType_None, 0.0f);
    EXPECT_STREQ("Cut", m_pEntity->GetCurrentBehaviorName());
    // The cut is current already, so the new camera entity replaces the old one inside it and no
    // behaviour change is reported.
    EXPECT_TRUE(m_Changes.empty());
    EXPECT_EQ(pSpline->GetResourceID(), m_pCut->GetCameraEntity()->GetResourceID());
    EXPECT_EQ(BlendType_Linear, m_pCut->GetCurrentBlendType());
    // No reset: the time carries on.
    EXPECT_EQ(0.5f, m_pCut->GetTimeOn());
    // The list is compared as a whole: the replaced camera reports its stop, and no \"Started\"
    // follows for the new one.
    EXPECT_EQ((std::vector<std::string>{"Stopped:Fixed"}), TakeEvents());
}

TEST_F(CutCameraTest, TheFocalFallbacksAndTheMissingFocalPoint)
{
    CameraEntity* pSpline = Bring("Spline");
    // An empty focal id and a null bone: the entity's own "FocalEntity" and "FocalBone".
    ResourceHandle* pEmpty = ResourceSystem::Instance()->GetHandle(ResourceID());
    Start(pSpline, 1.0f, BlendType_None, 0.0f, BlendType_None, 0.0f, pEmpty, nullptr);
    if (pEmpty)
        pEmpty->Release();
    ASSERT_NE(nullptr, m_pCut->GetFocalEntity());
    EXPECT_STREQ(kTargetId, m_pCut->GetFocalEntity()->GetResourceID().ToString());
    EXPECT_STREQ("HeadBoneWithAVeryLongNameThatIs", m_pCut->GetFocalBone());
    // A bone given to "Start" wins.
    Start(pSpline, 1.0f, BlendType_None, 0.0f, BlendType_None, 0.0f, nullptr, "Hand");
    // Only the bone was given this time, so it replaces the entity's own bone name.
    EXPECT_STREQ("Hand", m_pCut->GetFocalBone());
    m_pCut->Exit();
    // Delivers and drops the events left over from this part.
    TakeEvents();

    // No focal entity anywhere and a look-at camera entity.
    CameraEntity* pBlind = Bring("Blind");
    Start(pBlind, 1.0f, BlendType_None, 0.0f, BlendType_None, 0.0f);
    EXPECT_EQ(nullptr, m_pCut->GetFocalEntity());
    // The cut itself starts without complaint; the lack of a focal point is reported when a tick
    // needs the place to look at.
    Frame(0.25f);
    ExpectAssert("LookAtTarget set for camera entity, but no focal point object is specified");
    m_pCut->Exit();
    TakeEvents();
}

TEST_F(CutCameraTest, AFocalBoneIsReadThroughTheReaderOfTheEntitysType)
{
    CutCamera::SetBoneMatrixReader("BonedTarget", &ReadBone);
    CameraEntity* pStep = Bring("Step");
    // The plain target has no reader.
    Start(pStep, 5.0f, BlendType_None, 0.0f, BlendType_None, 0.0f);
    // The focal entity comes from the camera entity here, and so does the bone \"Head\". The plain
    // target reports the type Entity, for which nothing is registered.
    Frame(0.25f);
    ExpectAssert("Trying to use a focal bone name ('Head') on a resource that isn't supported.");

    BonedTarget boned;
    boned.Init("Boned", true);
    ResourceSystem::Instance()->AddResource(&boned);
    ResourceHandle* pBoned = boned.GetHandle();
    // The null bone keeps \"Head\" from the camera entity, which is the name ReadBone accepts.
    Start(pStep, 5.0f, BlendType_None, 0.0f, BlendType_None, 0.0f, pBoned, nullptr);
    pBoned->Release();
    Frame(0.25f);
    m_pCut->Exit();
    // The boned target lives on this function's stack, so the cut has to let go of it before it is
    // removed and goes out of scope.
    m_pCut->SetFocalEntity(nullptr, nullptr);
    ResourceSystem::Instance()->RemoveResource(&boned);
    boned.Uninit();
    TakeEvents();
}

TEST_F(CutCameraTest, TheCutWithoutACameraEntityHoldsTheCamera)
{
    m_Camera.SetPosition(Vector(1.0f, 2.0f, 3.0f));
    // With neither a camera entity nor a duration nothing would ever end the cut, so the call
    // asserts.
    m_pCut->SetCutParams(nullptr, -1.0f, true, BlendType_None, 0.0f);
    ExpectAssert("you need to specify either a CameraEntity or a duration!");

    // The parameters are set before the behaviour becomes current. The blend given here is the
    // blend-out, as the check on the side-scrolling behaviour at the end shows.
    m_pCut->SetCutParams(nullptr, 0.5f, true, BlendType_Linear, 4.0f);
    ASSERT_TRUE(m_pEntity->SetCurrentBehavior("Cut"));
    Frame(0.25f);
    // No camera entity means nothing to place the camera by, so it stays where it was.
    EXPECT_TRUE(CameraPosition().IsApproximatelyEqualTo(Vector(1.0f, 2.0f, 3.0f), 1e-6f));
    EXPECT_STREQ("Cut", m_pEntity->GetCurrentBehaviorName());
    Frame(0.25f);
    EXPECT_STREQ("SideScrolling", m_pEntity->GetCurrentBehaviorName());
    EXPECT_EQ(BlendType_Linear, m_pSideScrolling->GetCurrentBlendType());
}

TEST_F(CutCameraTest, TheChannelMethodsBlendOutAndStop)
{
    CameraEntity* pFixed = Bring("Fixed");
    Start(pFixed, -1.0f, BlendType_None, 0.0f, BlendType_Linear, 1.0f);
    for (int i = 0; i < 20; ++i)
        Frame(0.5f);
    // Duration -1: only "Stop" ends it.
    EXPECT_STREQ("Cut", m_pEntity->GetCurrentBehaviorName());

    ResourceHandle* pHandle = pFixed->GetHandle();
    // \"BlendOut\" changes the blend of the cut itself, the one running now. The blend-out stored
    // by \"Start\" is left alone and still applies when \"Stop\" returns to the side-scrolling
    // behaviour, which gets the linear one.
    Call(pFixed, ArgList("BlendOut", pHandle, static_cast<int>(BlendType_Filtered), 0.7f));
    EXPECT_EQ(BlendType_Filtered, m_pCut->GetCurrentBlendType());
    EXPECT_EQ(0.7f, m_pCut->GetSwitchFilter()->GetTimeConstant());

    Call(pFixed, ArgList("Stop", pHandle));
    pHandle->Release();
    EXPECT_STREQ("SideScrolling", m_pEntity->GetCurrentBehaviorName());
    EXPECT_EQ(BlendType_Linear, m_pSideScrolling->GetCurrentBlendType());
    EXPECT_EQ((std::vector<std::string>{"Started:Fixed", "Stopped:Fixed"}), TakeEvents());
}

TEST_F(CutCameraTest, AnAnimationPathIsSampledByFrameAndEndsAtItsLength)
{
    // Has to come before Bring, because the path is built from the animation when the entity is
    // bound.
    LoadAnimAsset(SquareClip());
    CameraEntity* pAnim = Bring("Anim");
    ASSERT_NE(nullptr, pAnim->GetCameraPath());
    CameraPath* pPath = pAnim->GetCameraPath();
    EXPECT_EQ(75, pPath->GetTotalFrames());
    m_Camera.SetMode(Camera::Mode_Perspective);

    // The duration given to "Start" does not shorten a path.
    Start(pAnim, 1.0f, BlendType_None, 0.0f, BlendType_None, 0.0f);
    for (int i = 0; i < 5; ++i)
        Frame(0.25f);
    // The five ticks make 1.25 s, past the 1 s asked for.
    EXPECT_STREQ("Cut", m_pEntity->GetCurrentBehaviorName());
    // The last tick placed the camera at 1 s: frame 30 exactly, placed by the world matrix (z + 5).
    EXPECT_TRUE(CameraPosition().IsApproximatelyEqualTo(Vector(0.0f, 0.0f, 5.0f), 1e-5f));
    // At 1.25 s: between frames 37 and 38 at 0.5.
    Vector sampled(0, 0, 0), sampledLook, sampledUp;
    float sampledFov = 0.0f;
    // Samples the path at the cut's current time without another tick: 1.25 x 30 = 37.5, which is
    // frame 37 and a fraction of 0.5.
    m_pCut->ComputePathCameraData(Vector(0, 0, 0), Vector(0, 0, 0), &sampled, &sampledLook, &sampledUp, &sampledFov);
    Vector expected(0, 0, 0), expectedLook(0, 0, 1), expectedUp(0, 1, 0);
    float expectedFov = 0.0f;
    pPath->GetInterpolatedCameraData(37, 0.5f, &expected, &expectedLook, &expectedUp, &expectedFov);
    EXPECT_TRUE(sampled.IsApproximatelyEqualTo(expected, 1e-6f));
    EXPECT_EQ(5.0f, expected.GetZ());
    // Frames 36 to 39 are 0, 1, 2, 0: (9 + 18) / 16 halfway from 37 to 38.
    EXPECT_NEAR(27.0f / 16.0f, expected.GetX(), 1e-5f);
    EXPECT_FLOAT_EQ(expectedFov, sampledFov);
    // The field of view rises evenly, so the value is 0.5 + 0.1 x 1.25.
    EXPECT_NEAR(0.625f, sampledFov, 1e-5f);

    for (int i = 0; i < 4; ++i)
        Frame(0.25f);
    // Nine ticks make 2.25 s, still short of the clip's 2.5 s; the tenth reaches it.
    EXPECT_STREQ("Cut", m_pEntity->GetCurrentBehaviorName());
    Frame(0.25f);
    EXPECT_STREQ("SideScrolling", m_pEntity->GetCurrentBehaviorName());

    // Duration -1: the path's end does not end the cut.
    Start(pAnim, -1.0f, BlendType_None, 0.0f, BlendType_None, 0.0f);
    for (int i = 0; i < 20; ++i)
        Frame(0.25f);
    EXPECT_STREQ("Cut", m_pEntity->GetCurrentBehaviorName());
    m_pCut->Exit();

    // Moving the entity moves the path.
    pAnim->ResetWorldMatrix(Matrix(Vector(0.0f, 7.0f, 0.0f)));
    EXPECT_EQ(7.0f, pPath->GetPathOffset().GetTranslation().GetY());
}

TEST_F(CutCameraTest, ASplinePathEndsOnItsLastVertexAndAnEmptyOnePlaysFixed)
{
    CameraEntity* pSpline = Bring("Spline");
    ASSERT_NE(nullptr, pSpline->GetCameraPath());
    // A spline counts its vertices as frames. Its playing time is the 3 s from the level data, and
    // the 1 s given to \"Start\" does not shorten it.
    EXPECT_EQ(4, pSpline->GetCameraPath()->GetTotalFrames());
    EXPECT_FLOAT_EQ(30.0f, pSpline->GetCameraPath()->GetTotalDistance());
    Start(pSpline, 1.0f, BlendType_None, 0.0f, BlendType_None, 0.0f);
    // Not looking at its target: oriented as its world matrix, sized by the range's maximum.
    Frame(1.5f);
    EXPECT_TRUE(Look().IsApproximatelyEqualTo(Vector(0, 0, 1), 1e-6f));
    // t = 1 would be vertex 4 of 4: the last one holds.
    Frame(1.0f);
    // The clock stands at 2.5 s of 3, so the next half second ends the cut.
    EXPECT_STREQ("Cut", m_pEntity->GetCurrentBehaviorName());
    Frame(0.5f);
    EXPECT_STREQ("SideScrolling", m_pEntity->GetCurrentBehaviorName());
    Vector position(0, 0, 0), look(0, 0, 1), up(0, 1, 0);
    float size = 0.0f;
    // The cut is over but keeps its camera entity and its time of 3 s, so this samples the path
    // exactly at its end.
    m_pCut->ComputePathCameraData(Vector(0, 0, 0), Vector(0, 0, 0), &position, &look, &up, &size);
    EXPECT_TRUE(position.IsApproximatelyEqualTo(Vector(10.0f, 2.0f, 20.0f), 1e-6f));
    EXPECT_EQ(16.0f, size);

    // Moving the entity places the spline again from its source: moves never add up.
    for (int i = 0; i < 2; ++i)
        pSpline->ResetWorldMatrix(Matrix(Vector(0.0f, 5.0f, 0.0f)));
    // Two identical moves must leave the height at 5. Moving the already placed copy would have
    // added to it each time.
    EXPECT_TRUE(pSpline->GetSplineComponent()->GetSpline()->GetVertex(3).IsApproximatelyEqualTo(
        Vector(10.0f, 5.0f, 20.0f), 1e-6f));

    // No spline component: a fixed camera at its world matrix.
    CameraEntity* pEmpty = Bring("EmptySpline");
    // The path exists but has no frames, and that is what makes the cut treat the entity as a
    // fixed camera. The duration given to \"Start\" counts again, so two half seconds end it.
    ASSERT_NE(nullptr, pEmpty->GetCameraPath());
    EXPECT_EQ(0, pEmpty->GetCameraPath()->GetTotalFrames());
    Start(pEmpty, 1.0f, BlendType_None, 0.0f, BlendType_None, 0.0f);
    Frame(0.5f);
    EXPECT_TRUE(CameraPosition().IsApproximatelyEqualTo(Vector(4.0f, 5.0f, 6.0f), 1e-6f));
    Frame(0.5f);
    EXPECT_STREQ("SideScrolling", m_pEntity->GetCurrentBehaviorName());
    TakeEvents();
}

TEST_F(CutCameraTest, SplinesAreDrawnWhileTheSwitchIsOn)
{
    CameraEntity* pSpline = Bring("Spline");
    DebugGraphics* pGraphics = DebugGraphics::Instance();
    pGraphics->Init();
    const DebugGraphics::Graphics& graphics = pGraphics->GetGraphics(pGraphics->GetCurrentGraphicsIndex());
    pSpline->Tick(0.1f);
    // Before the switch is set, a tick of the entity must not add a single debug vertex.
    EXPECT_EQ(0, graphics.m_CurrentVertexIndex);
    // Refers to the setting by section and name, with false as the default, so assigning to it
    // changes what the camera entity reads.
    RegistryBool renderSplines("Cameras", "RenderCameraSplines", false);
    renderSplines = true;
    pSpline->Tick(0.1f);
    ASSERT_GT(graphics.m_CurrentVertexIndex, 0);
    EXPECT_EQ(0xFFFFFF00u, graphics.m_pVertices[0].color);
    // The setting is shared, so it goes back to off before other tests run.
    renderSplines = false;
    pGraphics->Uninit();
}

TEST(CameraPathTest, CatmullRomRunsFromP1ToP2)
{
    // The arguments are the fraction and then P0 to P3. At 0.5 the weights give (-0 + 9 x 1 + 9 x
    // 2 - 3) / 16 = 1.5. The fractions 0 and 1 return P1 and P2 exactly, so neighbouring segments
    // join without a jump.
    EXPECT_EQ(1.5f, CameraPath::SplineInterpolateFloat(0.5f, 0.0f, 1.0f, 2.0f, 3.0f));
    EXPECT_EQ(1.0f, CameraPath::SplineInterpolateFloat(0.0f, 0.0f, 1.0f, 2.0f, 3.0f));
    EXPECT_EQ(2.0f, CameraPath::SplineInterpolateFloat(1.0f, 0.0f, 1.0f, 2.0f, 3.0f));
    Vector p =
        CameraPath::SplineInterpolatePoint(0.5f, Vector(0, 0, 0), Vector(1, 2, 3), Vector(2, 4, 6), Vector(3, 6, 9));
    EXPECT_TRUE(p.IsApproximatelyEqualTo(Vector(1.5f, 3.0f, 4.5f), 1e-6f));
}

TEST(CameraPathTest, TheEndSamplesRepeat)
{
    // Vertices 0, 1, 4, 9 along x: the first and last segments use the end vertex twice.
    Spline spline;
    spline.Initialize(12);
    const float xs[4] = {0.0f, 1.0f, 4.0f, 9.0f};
    // The raw data holds three entries for each vertex. Giving all three the same point makes four
    // vertices out of the 12 entries, with i / 3 picking the x value.
    for (int i = 0; i < 12; ++i)
        spline.GetWritableVertexData()[i] = Vector(xs[i / 3], 0.0f, 0.0f, 0.0f);
    // The distances are derived from the vertices, so this comes after filling them in.
    spline.CalculateDistances();
    SplineComponent component;
    component.Init(spline, nullptr);
    component.SetWorldMatrix(&Math::IdentityMatrix);
    CameraPath path;
    path.Init(&component, Math::IdentityMatrix);
    ASSERT_EQ(4, path.GetTotalFrames());
    ASSERT_NE(nullptr, path.GetDistances());
    // The distances add up along the path: 0, 1, 4, 9.
    EXPECT_EQ(4.0f, path.GetDistances()[2]);
    EXPECT_EQ(9.0f, path.GetTotalDistance());
    struct Case
    {
        // The frame, then the four points its segment should use. Only frame 1 has a neighbour on
        // both sides; frame 0 repeats the first vertex, and frames 2 and 3 repeat the last one.
        int m_Frame;
        float m_P0, m_P1, m_P2, m_P3;
    } cases[] = {{0, 0, 0, 1, 4}, {1, 0, 1, 4, 9}, {2, 1, 4, 9, 9}, {3, 4, 9, 9, 9}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Frame);
        Vector position(0, 0, 0), look(0, 0, 1), up(0, 1, 0);
        float fov = 0.25f;
        path.GetInterpolatedCameraData(c.m_Frame, 0.3f, &position, &look, &up, &fov);
        // In frame 3 the last three points are all 9, yet the curve still feels P0 = 4: at 0.3 it
        // gives about 9.37, slightly past the end.
        EXPECT_FLOAT_EQ(CameraPath::SplineInterpolateFloat(0.3f, c.m_P0, c.m_P1, c.m_P2, c.m_P3), position.GetX());
        // A spline gives positions only.
        EXPECT_TRUE(look.IsApproximatelyEqualTo(Vector(0, 0, 1), 1e-6f));
        // The field of view passed in comes back untouched, as do the directions above, so the
        // caller has to supply them for a spline.
        EXPECT_FLOAT_EQ(0.25f, fov);
    }
    // Past the last vertex the last one holds.
    Vector position(0, 0, 0), look, up;
    float fov = 0.0f;
    // Index 4 is one past the last of the four vertices.
    path.GetCameraData(4, &position, &look, &up, &fov);
    EXPECT_EQ(9.0f, position.GetX());
    component.Uninit();
}
