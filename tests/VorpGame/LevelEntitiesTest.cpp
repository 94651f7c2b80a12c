// The game's level building blocks on their own: the traversal plane's geometry on splines made in
// code, the fog fade, the effect entity's delay rule, the AI path's colour, and, loaded from level
// text over a running resource system, the light types, the material order, markers and gates.
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Spline.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Model/MaterialAsset.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/Render/FogComponent.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewResource.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"
#include "Tools/MkData/DataCommands.h"
#include "VorpGame/EffectEntity.h"
#include "VorpGame/FogEntity.h"
#include "VorpGame/LevelMarkerEntities.h"
#include "VorpGame/LightEntities.h"
#include "VorpGame/MaterialOrderEntity.h"
#include "VorpGame/TraversalPlaneEntity.h"
#include "VorpGame/TriggerGateEntity.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/ResourceSystemReset.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace
{
/// Control points only: the plane never reads the curve handles.
Spline MakeSpline(std::initializer_list<Vector> anchors)
{
    Spline spline;
    // Three entries per anchor, so BentPlane's three anchors make a spline of nine entries.
    spline.Initialize(3 * static_cast<int>(anchors.size()));
    Vector* pEntries = spline.GetWritableVertexData();
    int k = 0;
    for (const Vector& anchor : anchors)
    {
        // Built again with w = 1, so the entries do not depend on the w the anchors came with.
        const Vector point(anchor.GetX(), anchor.GetY(), anchor.GetZ(), 1.0f);
        // The whole group of three gets the same point, so the handles coincide with their anchor
        // and the curve falls together into straight segments, which lets the tests work out
        // positions by hand.
        pEntries[3 * k] = point;
        pEntries[3 * k + 1] = point;
        pEntries[3 * k + 2] = point;
        ++k;
    }
    // Comes after the loop because the distances follow from the points; adding or moving an entry
    // later would leave them out of date.
    spline.CalculateDistances();
    return spline;
}

// Compares x, y and z to within 1e-4 and ignores w. A test that cares about w has to check it
// separately.
void ExpectPoint(const Vector& expected, const Vector& actual)
{
    EXPECT_NEAR(expected.GetX(), actual.GetX(), 1e-4f);
    EXPECT_NEAR(expected.GetY(), actual.GetY(), 1e-4f);
    EXPECT_NEAR(expected.GetZ(), actual.GetZ(), 1e-4f);
}

/// Along +x, then a bend towards +z: the last segment's direction is (0.6, 0, 0.8).
Spline BentPlane()
{
    // The last segment runs from (10, 0, 0) to (16, 0, 8), a step of (6, 0, 8) with length 10,
    // which gives the round unit direction that the cases past the end rely on.
    return MakeSpline({Vector(0.0f, 0.0f, 0.0f), Vector(10.0f, 0.0f, 0.0f), Vector(16.0f, 0.0f, 8.0f)});
}
} // namespace

// Each position is split in the frame of its closest segment: the part along the segment stays, y
// stays, and the horizontal part across it is removed. With the flag off, the part along the plane
// is also held at the first or last anchor. From (-4, 1, 3), x is held at 0 and the depth of 3 is
// dropped, giving (0, 1, 0).
TEST(TraversalPlaneTest, AlignmentKeepsHeightDropsDepthAndHonoursTheOffEndsFlag)
{
    const Spline plane = BentPlane();
    struct Case
    {
        const char* m_pWhat;
        Vector m_Position;
        bool m_AllowOffEnds;
        Vector m_Expected;
    };
    const Case cases[] = {
        {"mid segment, 2 in front", Vector(5.0f, 3.0f, 2.0f), false, Vector(5.0f, 3.0f, 0.0f)},
        {"mid segment, 2 behind", Vector(5.0f, -1.0f, -2.0f), true, Vector(5.0f, -1.0f, 0.0f)},
        // 5 past the last anchor along the last segment, 2 up.
        {"past the end, held", Vector(19.0f, 2.0f, 12.0f), false, Vector(16.0f, 2.0f, 8.0f)},
        {"past the end, allowed", Vector(19.0f, 2.0f, 12.0f), true, Vector(19.0f, 2.0f, 12.0f)},
        {"before the start, held", Vector(-4.0f, 1.0f, 3.0f), false, Vector(0.0f, 1.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pWhat);
        Vector aligned;
        // True is expected in every row, the held ones included: being stopped at an end counts as
        // a successful alignment.
        EXPECT_TRUE(TraversalPlaneEntity::AlignPosition(&plane, c.m_AllowOffEnds, &aligned, c.m_Position));
        ExpectPoint(c.m_Expected, aligned);
        // ExpectPoint does not look at w, so the aligned position is checked here to be a point
        // with w of exactly 1.
        EXPECT_EQ(1.0f, aligned.GetW());
    }
}

TEST(TraversalPlaneTest, EqualDistancesTakeTheLowerSegment)
{
    // Both segments meet at (10, 0, 0), the closest point of each to the position.
    const Spline plane = MakeSpline({Vector(0.0f, 0.0f, 0.0f), Vector(10.0f, 0.0f, 0.0f), Vector(10.0f, 0.0f, 10.0f)});
    // The position tells the two segments apart: segment 0 drops z and gives (11, 1, 0), while
    // segment 1 would drop the offset in x and give (10, 1, -1).
    Vector aligned;
    ASSERT_TRUE(TraversalPlaneEntity::AlignPosition(&plane, true, &aligned, Vector(11.0f, 1.0f, -1.0f)));
    // Segment 0's frame keeps the offset along +x; segment 1's would keep it along +z.
    ExpectPoint(Vector(11.0f, 1.0f, 0.0f), aligned);
}

// Three planes give no direction to align with: a single anchor has no segment, a vertical segment
// has no horizontal extent, and a null pointer has no spline at all. The two methods fail
// differently: AlignPosition returns false but still writes the input position to its output,
// while IntersectRay returns false and leaves its output alone.
TEST(TraversalPlaneTest, UnusablePlanesLeavePositionsAndAreNeverHit)
{
    const Spline single = MakeSpline({Vector(1.0f, 2.0f, 3.0f)});
    const Spline vertical = MakeSpline({Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 10.0f, 0.0f)});
    for (const Spline* pPlane : {&single, &vertical, static_cast<const Spline*>(nullptr)})
    {
        Vector aligned;
        const Vector position(4.0f, 5.0f, 6.0f, 1.0f);
        EXPECT_FALSE(TraversalPlaneEntity::AlignPosition(pPlane, false, &aligned, position));
        ExpectPoint(position, aligned);
        // A value away from the ray, which runs along x = 0 and y = 0, so that a write to the
        // output on failure would show.
        Vector hit(7.0f, 7.0f, 7.0f);
        EXPECT_FALSE(TraversalPlaneEntity::IntersectRay(pPlane, &hit, Vector(0.0f, 0.0f, 5.0f),
                                                        Vector(0.0f, 0.0f, -1.0f), 10.0f));
        ExpectPoint(Vector(7.0f, 7.0f, 7.0f), hit);
    }
    // A vertical segment is never the closest: the horizontal one after it serves.
    const Spline stepped =
        MakeSpline({Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 10.0f, 0.0f), Vector(10.0f, 10.0f, 0.0f)});
    // By plain distance the vertical segment would win, since (0, 3, 0) is much nearer than
    // anything at height 10. It is passed over, and the horizontal one keeps x = 0.5 and drops z =
    // 4. The height stays the position's own 3 and is not pulled up to the segment's 10.
    Vector aligned;
    EXPECT_TRUE(TraversalPlaneEntity::AlignPosition(&stepped, true, &aligned, Vector(0.5f, 3.0f, 4.0f)));
    ExpectPoint(Vector(0.5f, 3.0f, 0.0f), aligned);
}

// The plane is the upright one through the segment closest to the ray's origin. From z = 5
// straight towards z = 0 the crossing lies 5 away, so a length of 6 hits and a length of 4 does
// not. A ray parallel to the plane misses even when it lies in it, yet one that starts on the
// plane and leaves it hits at distance zero.
TEST(TraversalPlaneTest, RaysHitOnlyWhenTheyCrossThePlaneWithinTheirLength)
{
    const Spline plane = BentPlane();
    struct Case
    {
        const char* m_pWhat;
        Vector m_Origin;
        Vector m_Direction;
        float m_Length;
        bool m_Hits;
        // Compared only when m_Hits is true; the rows that miss leave it at its default.
        Vector m_Hit;
    };
    const Case cases[] = {
        {"crosses", Vector(5.0f, 1.0f, 5.0f), Vector(0.0f, 0.0f, -1.0f), 6.0f, true, Vector(5.0f, 1.0f, 0.0f)},
        {"short of it", Vector(5.0f, 1.0f, 5.0f), Vector(0.0f, 0.0f, -1.0f), 4.0f, false, Vector()},
        {"pointing away", Vector(5.0f, 1.0f, 5.0f), Vector(0.0f, 0.0f, 1.0f), 10.0f, false, Vector()},
        {"parallel, in the plane", Vector(5.0f, 1.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f), 10.0f, false, Vector()},
        {"parallel, in front", Vector(5.0f, 1.0f, 2.0f), Vector(0.0f, 1.0f, 0.0f), 10.0f, false, Vector()},
        {"from the plane", Vector(5.0f, 1.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f), 3.0f, true, Vector(5.0f, 1.0f, 0.0f)},
        // The plane of the closest segment is unbounded along it.
        {"beyond the segment", Vector(-20.0f, 0.0f, 1.0f), Vector(0.0f, 0.0f, -1.0f), 2.0f, true,
         Vector(-20.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pWhat);
        // A starting value that matches none of the expected hits, so a hit reported without a
        // written point fails the comparison below.
        Vector hit(9.0f, 9.0f, 9.0f);
        EXPECT_EQ(c.m_Hits, TraversalPlaneEntity::IntersectRay(&plane, &hit, c.m_Origin, c.m_Direction, c.m_Length));
        if (c.m_Hits)
            ExpectPoint(c.m_Hit, hit);
    }
}

// The vector's x, y, z and w are red, green, blue and alpha, and alpha goes into the top byte.
// Each is scaled by 255 and cut off, not rounded: 0.5 gives 127.5 and so 0x7F, and 0.503 gives
// 128.265 and so 0x80.
TEST(AIPathEntityTest, EditorColourPacksAlphaRedGreenBlueTruncated)
{
    EXPECT_EQ(0x00FFFFFFu, AIPathEntity::PackEditorColor(Vector(1.0f, 1.0f, 1.0f, 0.0f)));
    EXPECT_EQ(0x80FF7F00u, AIPathEntity::PackEditorColor(Vector(1.0f, 0.5f, 0.0f, 0.503f)));
    // Fractions on both sides of one half tell truncation from rounding: 1.7, 2.9, 3.99 and 4.5
    // become 1, 2, 3 and 4, where rounding would already turn the alpha into 2.
    EXPECT_EQ(0x01020304u,
              AIPathEntity::PackEditorColor(Vector(2.9f / 255.0f, 3.99f / 255.0f, 4.5f / 255.0f, 1.7f / 255.0f)));
}

TEST(EffectEntityTest, TurnOffDelayIsTheSecondArgumentWhenThereIsOne)
{
    // A typed variable instead of a bare nullptr, so that the first argument has the type of a
    // resource handle. The delay is looked for in the place after it.
    ResourceHandle* pNone = nullptr;
    EXPECT_EQ(0.0f, EffectEntity::DelayArgument(ArgList("TurnOff", pNone)));
    EXPECT_EQ(2.5f, EffectEntity::DelayArgument(ArgList("TurnOff", pNone, 2.5f)));
    // Another type in its place is not read as a delay.
    EXPECT_EQ(0.0f, EffectEntity::DelayArgument(ArgList("TurnOff", pNone, 7)));
    // With no arguments at all the delay is zero too, so a caller may leave out both the handle
    // and the delay.
    EXPECT_EQ(0.0f, EffectEntity::DelayArgument(ArgList("TurnOff")));
}

namespace
{
/// The process-wide resource system started on clean tables, with the base types.
void StartResourceSystem()
{
    // The test's own thread is named the main thread before the resource system starts, and the
    // base types are registered last. The fixtures add their derived types after this call.
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    ProfilerProbes::Instance().Init();
    ResourceSystem::Instance()->Init();
    Entity::Register();
    Component::Register();
}

/// Unbound, removed, uninitialised and freed.
void DestroyEntity(Entity* pEntity)
{
    // Undoes loading in the opposite order, with the delete last because the other steps still use
    // the entity. The caller's pointer is left dangling, so a test that destroys an entity from a
    // fixture's list has to take it off that list as well.
    pEntity->Unbind();
    ResourceSystem::Instance()->RemoveResource(pEntity);
    pEntity->Uninit();
    delete pEntity;
}

// Counts deliveries of the event it is registered for and ignores the arguments.
struct FinishedLog
{
    void OnFinished(const ArgList&) { ++m_Count; }
    int m_Count = 0;
};

// Puts one fog entity with one fog component into a running resource system and listens for the
// end of its fades. Tests start a fade through the channel, move it on with Tick, read the result
// from the component's description, and call Deliver before they look at the event count.
class FogEntityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartResourceSystem();
        FogComponent::Register();
        FogEntity::Register();
        m_pFog = new FogEntity;
        m_pFog->Init("Fog", false);
        m_pComponent = new FogComponent;
        m_pComponent->Init("FogComponent", m_pFog, true);
        // The starting point for the arithmetic in the tests: black, distances 10 and 100,
        // exponential.
        FogComponent::Desc desc;
        desc.color = Vector(0.0f, 0.0f, 0.0f, 1.0f);
        desc.type = FogComponent::Type_Exponential;
        desc.startDistance = 10.0f;
        desc.endDistance = 100.0f;
        m_pComponent->SetDesc(desc);
        // The entity takes the component from here on: TearDown destroys the entity and does not
        // delete m_pComponent itself.
        m_pFog->AddComponent(m_pComponent);
        ResourceSystem::Instance()->AddResource(m_pFog);
        m_pFog->Bind();
        // The listener holds a pointer to the fixture's m_Finished, so it must come off the
        // channel before the fixture goes away.
        m_pFog->GetChannel()->AddEventListener(
            EventMap<FinishedLog>(ArgSig("InterpolateFinished"), &m_Finished, &FinishedLog::OnFinished));
    }

    void TearDown() override
    {
        // An equal map, with the same signature, object and method, names the listener to remove.
        // This comes before DestroyEntity because the channel is reached through the entity.
        m_pFog->GetChannel()->RemoveEventListener(
            EventMap<FinishedLog>(ArgSig("InterpolateFinished"), &m_Finished, &FinishedLog::OnFinished));
        DestroyEntity(m_pFog);
        StopResourceSystem();
    }

    /// The queued events are delivered.
    void Deliver() { ResourceSystem::Instance()->FlushChannelQueue(); }

    /// The method as a script calls it.
    void CallInterpolate(float time, int red, int green, int blue, float start, float end)
    {
        // The null handle fills the self argument that comes before the method's own. Colours are
        // passed as whole numbers from 0 to 255, while the component stores them from 0 to 1.
        ResourceHandle* pSelf = nullptr;
        m_pFog->GetChannel()->ExecuteMethod(ArgList("Interpolate", pSelf, time, red, green, blue, start, end));
    }

    // Plain pointers to what SetUp created; TearDown frees the fog entity.
    FogEntity* m_pFog = nullptr;
    FogComponent* m_pComponent = nullptr;
    FinishedLog m_Finished;
};
} // namespace

TEST_F(FogEntityTest, IdleUntilAFadeStartsAndNeverFinishesBeforeOne)
{
    // Accepting ticks and running are separate states: a bound fog entity may be ticked, but it
    // does not count as running until Interpolate is called.
    EXPECT_TRUE(m_pFog->GetState().CanTick());
    EXPECT_FALSE(m_pFog->GetState().IsRunning());
    Deliver();
    EXPECT_EQ(0, m_Finished.m_Count);
    EXPECT_EQ(10.0f, m_pComponent->GetDesc().startDistance);
}

TEST_F(FogEntityTest, FadeBlendsColourAndDistancesButNeverTheType)
{
    // Blue 51 is 51 / 255 = 0.2. After one of two seconds each value is halfway: red 0.5, blue
    // 0.1, start distance 10 to 20 gives 15, and end distance 100 to 200 gives 150.
    CallInterpolate(2.0f, 255, 0, 51, 20.0f, 200.0f);
    EXPECT_TRUE(m_pFog->GetState().IsRunning());
    m_pFog->Tick(1.0f);
    const FogComponent::Desc& half = m_pComponent->GetDesc();
    EXPECT_NEAR(0.5f, half.color.GetX(), 1e-6f);
    EXPECT_NEAR(0.1f, half.color.GetZ(), 1e-6f);
    EXPECT_NEAR(15.0f, half.startDistance, 1e-5f);
    EXPECT_NEAR(150.0f, half.endDistance, 1e-4f);
    EXPECT_EQ(FogComponent::Type_Exponential, half.type);
    // Flushing the queue first makes the zero meaningful, since an event sent too early would be
    // delivered here.
    Deliver();
    EXPECT_EQ(0, m_Finished.m_Count);

    // The total of 2.5 seconds overshoots the fade's 2. The time is held at 2 and the values stop
    // at their targets; without that limit the factor would be 1.25 and the end distance 225.
    m_pFog->Tick(1.5f);
    EXPECT_FALSE(m_pFog->GetState().IsRunning());
    EXPECT_EQ(2.0f, m_pFog->GetCurrentTime());
    EXPECT_NEAR(1.0f, m_pComponent->GetDesc().color.GetX(), 1e-6f);
    EXPECT_NEAR(200.0f, m_pComponent->GetDesc().endDistance, 1e-4f);
    EXPECT_EQ(FogComponent::Type_Exponential, m_pComponent->GetDesc().type);
    Deliver();
    EXPECT_EQ(1, m_Finished.m_Count);
}

TEST_F(FogEntityTest, TimeZeroEndsOnTheFirstTick)
{
    CallInterpolate(0.0f, 0, 255, 0, 1.0f, 2.0f);
    // No time passes and the fade has no length, so a plain division of time by duration would be
    // 0 / 0. The fade has to land exactly on its targets and report its end once.
    m_pFog->Tick(0.0f);
    EXPECT_FALSE(m_pFog->GetState().IsRunning());
    EXPECT_NEAR(1.0f, m_pComponent->GetDesc().color.GetY(), 1e-6f);
    EXPECT_EQ(2.0f, m_pComponent->GetDesc().endDistance);
    Deliver();
    EXPECT_EQ(1, m_Finished.m_Count);
}

// Without a tick between the calls the component still shows black and distance 10, and the second
// fade starts there: halfway from 10 to 30 is 20. Had it started from the first call's targets,
// the distance would be 40 and red 0.5.
TEST_F(FogEntityTest, SecondCallInAFrameStartsFromTheFirstsStart)
{
    CallInterpolate(1.0f, 255, 255, 255, 50.0f, 60.0f);
    CallInterpolate(1.0f, 0, 0, 255, 30.0f, 40.0f);
    m_pFog->Tick(0.5f);
    // Halfway from the original setting to the second call's: the first left no trace.
    EXPECT_NEAR(0.0f, m_pComponent->GetDesc().color.GetX(), 1e-6f);
    EXPECT_NEAR(0.5f, m_pComponent->GetDesc().color.GetZ(), 1e-6f);
    EXPECT_NEAR(20.0f, m_pComponent->GetDesc().startDistance, 1e-5f);
}

TEST_F(FogEntityTest, ANewFadeDuringOneStartsFromWhatIsShown)
{
    CallInterpolate(2.0f, 255, 0, 0, 10.0f, 100.0f);
    m_pFog->Tick(1.0f);
    CallInterpolate(1.0f, 0, 0, 0, 10.0f, 100.0f);
    // The call by itself changes nothing on screen: red is still the 0.5 reached halfway through
    // the first fade. Half of the new one-second fade to black then brings it to 0.25.
    EXPECT_NEAR(0.5f, m_pComponent->GetDesc().color.GetX(), 1e-6f);
    m_pFog->Tick(0.5f);
    EXPECT_NEAR(0.25f, m_pComponent->GetDesc().color.GetX(), 1e-6f);
    Deliver();
    // The replaced fade sends no event of its own, and the new one is still half a second from its
    // end.
    EXPECT_EQ(0, m_Finished.m_Count);
}

namespace
{
/// A running resource system with the entity types and the material type registered; entities
/// loaded from level text are added, bound and torn down by the fixture.
class LevelDataTest : public AssertCaptureTest
{
protected:
    // Every entity type a test wants to load has to be registered before Load is called.
    void SetUp() override
    {
        StartResourceSystem();
        Asset::Register();
        MaterialAsset::Register();
        DirectionalLightEntity::Register();
        MaterialOrderEntity::Register();
        MarkerEntity::Register();
        TriggerGateEntity::Register();
    }

    // Entities go first, while the materials and the channels they listen to still exist. The
    // materials follow, then the tools link if a test started it, and the resource system last.
    void TearDown() override
    {
        for (Entity* pEntity : m_Entities)
            DestroyEntity(pEntity);
        for (MaterialAsset* pMaterial : m_Materials)
        {
            ResourceSystem::Instance()->RemoveResource(pMaterial);
            pMaterial->Uninit();
            delete pMaterial;
        }
        if (m_UsesToolsLink)
            RealtimePreviewSystem::Instance()->Uninit();
        StopResourceSystem();
        AssertCaptureTest::TearDown();
    }

    /// One scene of the given entity objects; every entity created is added and bound.
    int Load(const std::string& entities)
    {
        // The callers pass only the entity objects; the scene and its entity list are wrapped
        // around them here.
        const std::string text = "<_Object name=\"Scene\" type=\"QN.Data.Level.SceneData\">\n"
                                 "<_Object name=\"Entities\" type=\"System.Collections.ArrayList\">\n" +
                                 entities + "</_Object>\n</_Object>\n";
        const std::string data = MkData::MakeObjectData(text, "scene", ICompression::COMPLEVEL_NONE);
        // The stream is given a pointer and a size, so this buffer has to stay alive until the
        // entities have been loaded.
        std::vector<char> bytes(data.begin(), data.end());
        MemoryInputStream stream;
        stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
        ObjectSerializer serializer;
        EXPECT_TRUE(serializer.Load(&stream));
        Entity* loaded[8] = {};
        // At most eight entities fit. The count covers those created, which can be fewer than the
        // text lists, so tests check it before they index m_Entities.
        const int count = Entity::LoadEntities(&serializer, loaded, 8);
        for (int i = 0; i < count; ++i)
        {
            // Entities are added and bound one after another, in the order of the text, so an
            // earlier one is already bound when a later one joins the system.
            ResourceSystem::Instance()->AddResource(loaded[i]);
            loaded[i]->Prebind();
            loaded[i]->Bind();
            m_Entities.push_back(loaded[i]);
        }
        return count;
    }

    /// A loaded material asset made in code, in the cursor stage at position 5.
    MaterialAsset* MakeMaterial(const char* pId)
    {
        // The fixture keeps the pointer and frees the material in TearDown. Stage and position are
        // chosen so that no order table in these tests produces them, which makes an untouched
        // material easy to recognise.
        MaterialAsset* pMaterial = new MaterialAsset;
        pMaterial->Resource::Init(ResourceID(pId), pId, false);
        pMaterial->SetRenderOrder(Renderer::RenderStage_Cursors, 5.0f);
        ResourceSystem::Instance()->AddResource(pMaterial);
        m_Materials.push_back(pMaterial);
        return pMaterial;
    }

    std::vector<Entity*> m_Entities;
    std::vector<MaterialAsset*> m_Materials;
    /// The test started the tools link's proxy resource.
    bool m_UsesToolsLink = false;
};

// `pType` is the class name without its namespace, and `rest` holds the entity's own fields, which
// follow the common EntityData block inside the entity object.
std::string EntityText(const char* pType, const char* pId, const char* pName, const std::string& rest = "")
{
    return std::string("<_Object name=\"Entity\" type=\"QN.Data.Level.") + pType +
           "\">\n<_Object name=\"EntityData\" type=\"QN.Data.Level.EntityData\">\n"
           "<_Object name=\"ResourceData\" type=\"System.Byte[]\"><id>" +
           pId + "</id><string>" + pName +
           "</string><int>1</int><float>1000</float></_Object>\n"
           "<_Object name=\"Data\" type=\"System.Byte[]\"><int>1</int></_Object>\n</_Object>\n" +
           rest + "</_Object>\n";
}

/// A stage of the material order table listing the given material ids.
std::string StageText(bool custom, const char* pName, std::initializer_list<const char*> materials)
{
    std::string text = "<_Object name=\"Item\" type=\"QN.Data.Level.MaterialStageData\">\n"
                       "<_Object name=\"Custom\" type=\"System.Boolean\">" +
                       std::string(custom ? "true" : "false") +
                       "</_Object>\n<_Object name=\"Name\" type=\"System.String\">" + pName +
                       "</_Object>\n<_Object name=\"Materials\" type=\"System.Collections.ArrayList\">\n";
    // The order of the ids matters: a material's index in this list becomes its render position
    // within the stage.
    for (const char* pMaterial : materials)
        text += std::string("<_Object name=\"Item\" type=\"System.Guid\">") + pMaterial + "</_Object>\n";
    return text + "</_Object>\n</_Object>\n";
}

std::string OrderText(const std::string& stages)
{
    // The entity id is fixed, so a test that needs a second table destroys the first order entity
    // before it loads the next.
    return EntityText("MaterialOrderEntityData", "00000000-0000-0000-0000-0000000009a1", "Order",
                      "<_Object name=\"MaterialOrderData\" type=\"QN.Data.Level.MaterialOrderData\">\n"
                      "<_Object name=\"Stages\" type=\"System.Collections.ArrayList\">\n" +
                          stages + "</_Object>\n</_Object>\n");
}

void ExpectOrder(const MaterialAsset* pMaterial, Renderer::RenderStage stage, float position)
{
    EXPECT_EQ(stage, pMaterial->GetRenderStage());
    EXPECT_EQ(position, pMaterial->GetRenderPosition());
}
} // namespace

TEST_F(LevelDataTest, SpotAndPointLightDataCreateNothing)
{
    // Four groups of three numbers: three axes, here the identity, and then the translation.
    const std::string world =
        "<_Object name=\"WorldMatrix\" type=\"Microsoft.DirectX.Matrix\">1 0 0  0 1 0  0 0 1  0 0 0</_Object>\n";
    EXPECT_EQ(1, Load(EntityText("SpotLightEntityData", "00000000-0000-0000-0000-0000000009b1", "Spot", world) +
                      EntityText("PointLightEntityData", "00000000-0000-0000-0000-0000000009b2", "Point", world) +
                      EntityText("DirectionalLightEntityData", "00000000-0000-0000-0000-0000000009b3", "Sun", world)));
    // The sun is third in the text but first in the list, because the two light types before it
    // created no entity.
    EXPECT_NE(nullptr, dynamic_cast<DirectionalLightEntity*>(m_Entities[0]));
    ExpectAssert("Unable to find serializer for QN.Data.Level.SpotLightEntityData");
    ExpectAssert("Unable to find serializer for QN.Data.Level.PointLightEntityData");
}

TEST_F(LevelDataTest, TheFirstListingStageWinsAndUnlistedMaterialsKeepTheirStage)
{
    MaterialAsset* pA = MakeMaterial("a.material");
    MaterialAsset* pB = MakeMaterial("b.material");
    MaterialAsset* pC = MakeMaterial("c.material");
    MaterialAsset* pD = MakeMaterial("d.material");
    // b is listed twice, at index 1 of Custom1 and index 0 of Custom3, and keeps the first. c
    // still gets position 1 in Custom3: positions are list indices, and b's place is not closed
    // up.
    ASSERT_EQ(1, Load(OrderText(StageText(true, "Custom1", {"a.material", "b.material"}) +
                                StageText(true, "Custom3", {"b.material", "c.material"}) +
                                StageText(false, "Opaque", {"d.material"}))));
    MaterialOrderEntity* pOrder = dynamic_cast<MaterialOrderEntity*>(m_Entities[0]);
    ASSERT_NE(nullptr, pOrder);
    // Bound, it waits for its package's load.
    ExpectOrder(pA, Renderer::RenderStage_Cursors, 5.0f);
    ResourceSystem::Instance()->GetChannel()->SendEvent(ArgList("PackageLoaded", "Level", "Course"));
    ExpectOrder(pA, Renderer::RenderStage_Custom1, 0.0f);
    ExpectOrder(pB, Renderer::RenderStage_Custom1, 1.0f);
    ExpectOrder(pC, Renderer::RenderStage_Custom3, 1.0f);
    // A stage that is not custom is not read: d keeps what it had.
    ExpectOrder(pD, Renderer::RenderStage_Cursors, 5.0f);
}

TEST_F(LevelDataTest, TwelveCustomStagesSendUnlistedMaterialsBackToTheirDefault)
{
    MaterialAsset* pListed = MakeMaterial("a.material");
    MaterialAsset* pUnlisted = MakeMaterial("b.material");
    MaterialAsset* pLate = MakeMaterial("c.material");
    // One stage that lists a material and eleven empty ones from the loop make exactly twelve
    // custom stages, the number at which materials missing from the table are sent to Opaque at
    // position 0.
    std::string twelve = StageText(true, "Custom6", {"a.material"});
    for (int i = 1; i < 12; ++i)
        twelve += StageText(true, "Custom2", {});
    // Not custom: it neither counts towards twelve nor lists b.
    twelve += StageText(false, "Custom4", {"b.material", "c.material"});
    ASSERT_EQ(1, Load(OrderText(twelve)));
    // Applies the table directly, so this test needs no PackageLoaded event.
    dynamic_cast<MaterialOrderEntity*>(m_Entities[0])->SetRenderStages();
    ExpectOrder(pListed, Renderer::RenderStage_Custom6, 0.0f);
    ExpectOrder(pUnlisted, Renderer::RenderStage_Opaque, 0.0f);
    ExpectOrder(pLate, Renderer::RenderStage_Opaque, 0.0f);

    // Thirteen stages: an unlisted material is left alone, but one found by the thirteenth stage
    // (index twelve) takes that stage's order and then the default.
    pUnlisted->SetRenderOrder(Renderer::RenderStage_Cursors, 5.0f);
    // Both materials are put back to the cursor stage, since the first pass left them at Opaque 0
    // and a second write of the default could not be told from no write.
    pLate->SetRenderOrder(Renderer::RenderStage_Cursors, 5.0f);
    // Taken off the list as well as destroyed, or TearDown would free it a second time. The next
    // entity loaded then takes index 0 again.
    DestroyEntity(m_Entities.back());
    m_Entities.pop_back();
    ASSERT_EQ(1, Load(OrderText(twelve + StageText(true, "UI", {"c.material"}))));
    dynamic_cast<MaterialOrderEntity*>(m_Entities[0])->SetRenderStages();
    ExpectOrder(pUnlisted, Renderer::RenderStage_Cursors, 5.0f);
    ExpectOrder(pLate, Renderer::RenderStage_Opaque, 0.0f);
}

TEST_F(LevelDataTest, OnlyAMaterialsReloadReappliesTheTable)
{
    MaterialAsset* pA = MakeMaterial("a.material");
    ASSERT_EQ(2, Load(OrderText(StageText(true, "Custom5", {"a.material"})) +
                      EntityText("MarkerEntityData", "00000000-0000-0000-0000-0000000009c1", "Mark")));
    Channel* pResources = ResourceSystem::Instance()->GetChannel();
    ResourceHandleScope marker(m_Entities[1]);
    // PackageLoaded is not sent in this test, so the table has not been applied yet and any change
    // to the material must come from a reload event.
    pResources->SendEvent(ArgList("AssetReloaded", marker.GetHandle()));
    ExpectOrder(pA, Renderer::RenderStage_Cursors, 5.0f);
    // A texture is an asset too, but only a material's reload can change what the table says.
    TextureAsset::Register();
    TextureAsset* pTexture = new TextureAsset;
    pTexture->Resource::Init(ResourceID("a.texture"), "a.texture", false);
    ResourceSystem::Instance()->AddResource(pTexture);
    {
        // The inner block ends the handle's scope before the texture is removed and deleted below.
        ResourceHandleScope texture(pTexture);
        pResources->SendEvent(ArgList("AssetReloaded", texture.GetHandle()));
    }
    ExpectOrder(pA, Renderer::RenderStage_Cursors, 5.0f);
    // The fixture does not know about this texture, so the test takes it down itself.
    ResourceSystem::Instance()->RemoveResource(pTexture);
    pTexture->Uninit();
    delete pTexture;
    ResourceHandleScope material(pA);
    pResources->SendEvent(ArgList("AssetReloaded", material.GetHandle()));
    ExpectOrder(pA, Renderer::RenderStage_Custom5, 0.0f);
}

TEST_F(LevelDataTest, TheToolsReloadOfTheOrderItselfReappliesItsTable)
{
    // The link joins at engine start, before any level is bound.
    RealtimePreviewResource::Register();
    RealtimePreviewSystem::Instance()->Init();
    // Set straight after Init, so that TearDown shuts the link down even if an ASSERT below leaves
    // the test early.
    m_UsesToolsLink = true;
    MaterialAsset* pA = MakeMaterial("a.material");
    ASSERT_EQ(2, Load(OrderText(StageText(true, "Custom5", {"a.material"})) +
                      EntityText("MarkerEntityData", "00000000-0000-0000-0000-0000000009c1", "Mark")));
    // The tools link has a channel of its own, separate from the resource system's, and the order
    // entity reacts to events on both.
    Channel* pTools = RealtimePreviewSystem::Instance()->GetChannel();
    ASSERT_NE(nullptr, pTools);
    {
        ResourceHandleScope marker(m_Entities[1]);
        pTools->SendEvent(ArgList("EntityReloaded", marker.GetHandle()));
    }
    ExpectOrder(pA, Renderer::RenderStage_Cursors, 5.0f);
    ResourceHandleScope order(m_Entities[0]);
    // The event must carry the order entity's own handle: the same event for the marker left the
    // material where it was.
    pTools->SendEvent(ArgList("EntityReloaded", order.GetHandle()));
    ExpectOrder(pA, Renderer::RenderStage_Custom5, 0.0f);
}

TEST_F(LevelDataTest, MarkersAndGatesMoveWithTheirMatrix)
{
    // The marker's matrix ends in the translation 1 2 3, while the gate is given no matrix field
    // and gets its place later from ResetWorldMatrix.
    ASSERT_EQ(2, Load(EntityText("MarkerEntityData", "00000000-0000-0000-0000-0000000009c1", "Mark",
                                 "<_Object name=\"WorldMatrix\" type=\"Microsoft.DirectX.Matrix\">"
                                 "1 0 0  0 1 0  0 0 1  1 2 3</_Object>\n") +
                      EntityText("TriggerGateEntityData", "00000000-0000-0000-0000-0000000009c2", "Bare")));
    Entity* pMarker = m_Entities[0];
    ExpectPoint(Vector(1.0f, 2.0f, 3.0f), pMarker->GetWorldMatrix()->GetTranslation());
    pMarker->ResetWorldMatrix(Matrix(Vector(4.0f, 5.0f, 6.0f)));
    ExpectPoint(Vector(4.0f, 5.0f, 6.0f), pMarker->GetWorldMatrix()->GetTranslation());
    EXPECT_EQ(0, pMarker->GetComponentCount());

    // A gate entity without its component: a resize and a move change nothing else.
    TriggerGateEntity* pGate = dynamic_cast<TriggerGateEntity*>(m_Entities[1]);
    ASSERT_NE(nullptr, pGate);
    EXPECT_EQ(nullptr, pGate->GetGateComponent());
    Vector size(1.0f, 2.0f, 3.0f);
    // With no gate component there is nothing to resize, so the call has to cope with the null
    // that GetGateComponent returned above.
    pGate->ResizeTrigger(size);
    pGate->ResetWorldMatrix(Matrix(Vector(7.0f, 0.0f, 0.0f)));
    ExpectPoint(Vector(7.0f, 0.0f, 0.0f), pGate->GetWorldMatrix()->GetTranslation());
    // Nothing is compared afterwards: the check is that a tick gets through without a component.
    pGate->Tick(0.1f);
}
