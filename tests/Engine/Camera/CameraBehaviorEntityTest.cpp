// The camera behaviour entity: its start-up state, switching and its events, the editor hand-over,
// the border walls, forwarding to the behaviours and the render-system change.
#include "tests/Engine/Camera/CameraBehaviorsTestSupport.h"

#include "Tools/Engine/Camera/CameraModifier.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/Filter.h"
#include "Tools/Engine/Render/RenderHooks.h"
#include "Tools/Engine/Render/Viewport.h"

#include <cmath>
#include <cstring>

namespace
{
/// Where a wall's body stands; the identity while the wall has none.
Matrix WallMatrix(PhysicsComponent* pWall)
{
    Matrix matrix = Math::IdentityMatrix;
    if (pWall->GetPhysicsBase())
        pWall->GetPhysicsBase()->GetPhysicsMatrix(&matrix);
    return matrix;
}

/// Places the camera at its target each tick, then the base work; stands in for a cut.
class PlacingBehavior : public CameraBehavior
{
public:
    void Tick(float deltaSeconds) override
    {
        // The target must be in the camera before the base tick runs, because the base work starts
        // from what it finds there. The other way round, the placement would overwrite the result
        // of the base tick.
        m_pCamera->SetWorldMatrix(m_Target);
        CameraBehavior::Tick(deltaSeconds);
    }
    Matrix m_Target = Math::IdentityMatrix;
};

// Plays the part of a behaviour that has finished, by sending the event on the type channel of the
// entity class instead of calling the entity. The arguments are packed by position as handle,
// bool, blend type and rate, so their order is part of the message and has to match what the
// receiver unpacks.
void SendDone(ResourceHandle* pBehavior, CameraBlendType blendType, float blendRate)
{
    ArgList list("CameraBehaviorDone");
    list.PackResourceHandle(pBehavior);
    list.PackBool(true);
    list.PackInt(blendType);
    list.PackFloat(blendRate);
    ResourceSystem::Instance()->GetResourceTypeChannel(*CameraBehaviorEntity::StaticType())->SendEvent(list);
}

using CameraBehaviorEntityTest = CameraBehaviorsTest;

TEST_F(CameraBehaviorEntityTest, StartsInTheSideScrollingCameraWithItsBehavioursModifiersAndDisabledWalls)
{
    MakeEntity();
    EXPECT_EQ(m_pEntity, CameraBehaviorEntity::GetInstance());
    EXPECT_STREQ("SideScrolling", m_pEntity->GetCurrentBehaviorName());
    // The history is filled from the start: the previous behaviour is "Fly", not an empty name,
    // although no test code has switched yet.
    EXPECT_STREQ("Fly", m_pEntity->GetPreviousBehaviorName());
    EXPECT_STREQ("CameraBehavior", m_pEntity->GetName());
    EXPECT_NE(nullptr, Behavior<FlyCamera>("Fly"));
    EXPECT_EQ(EditorCamera::Instance(), Behavior<EditorCamera>("Editor"));
    EXPECT_EQ(m_pSideScrolling, Behavior("SideScrolling"));
    EXPECT_EQ(m_pDebugOrtho, Behavior("DebugOrtho"));
    EXPECT_EQ(&m_Camera, m_pEntity->GetCamera());
    // Compares addresses, not values: the entity hands out the camera's own matrix, so a caller
    // holding the pointer sees later moves of the camera.
    EXPECT_EQ(&m_Camera.GetWorldMatrix(), m_pEntity->GetWorldMatrix());

    // Every behaviour has both modifiers, whichever was added first.
    CameraModifier* pShake = m_pEntity->FindModifier("ScreenShake");
    CameraModifier* pPerlin = m_pEntity->FindModifier("perlinshake");
    ASSERT_NE(nullptr, pShake);
    ASSERT_NE(nullptr, pPerlin);
    for (const char* pName : {"Fly", "Editor", "SideScrolling", "DebugOrtho"})
    {
        SCOPED_TRACE(pName);
        const ContainerList<CameraModifier*>& modifiers = Behavior(pName)->GetModifiers();
        // A fatal check, since the next lines index elements 0 and 1 and must not run on a shorter
        // list.
        ASSERT_EQ(2, modifiers.GetSize());
        EXPECT_TRUE((modifiers[0] == pPerlin && modifiers[1] == pShake) ||
                    (modifiers[0] == pShake && modifiers[1] == pPerlin));
    }

    struct WallCase
    {
        PhysicsComponent* pWall;
        const char* pName;
        Vector size;
    };
    // Top and bottom are thin on y, left and right are thin on x, and each has 200 on z. Swapping
    // the sizes of a horizontal and a vertical wall would turn a border into a slab across the
    // view.
    const WallCase walls[] = {{m_pEntity->GetTopPlane(), "CameraTopPlane", Vector(50.0f, 0.5f, 200.0f)},
                              {m_pEntity->GetBottomPlane(), "CameraBottomPlane", Vector(50.0f, 0.5f, 200.0f)},
                              {m_pEntity->GetLeftPlane(), "CameraLeftPlane", Vector(0.5f, 50.0f, 200.0f)},
                              {m_pEntity->GetRightPlane(), "CameraRightPlane", Vector(0.5f, 50.0f, 200.0f)}};
    for (const WallCase& wall : walls)
    {
        SCOPED_TRACE(wall.pName);
        ASSERT_NE(nullptr, wall.pWall);
        // The wall getter and the lookup by component name must lead to the same object. The cast
        // brings both sides to the base pointer type before they are compared.
        EXPECT_EQ(static_cast<Component*>(wall.pWall), m_pEntity->GetComponent(wall.pName));
        EXPECT_FALSE(wall.pWall->IsEnabled());
        EXPECT_EQ(22, wall.pWall->GetCollisionLayer());
        EXPECT_EQ(PhysicsComponent::TypeShapeRigidBody, wall.pWall->GetType());
        EXPECT_EQ(ShapeType_Box, wall.pWall->GetVolume().GetShape());
        EXPECT_TRUE(wall.size == wall.pWall->GetVolume().m_Dimensions);
        EXPECT_EQ(0.2f, wall.pWall->GetCrushIncursionThreshold());
    }
    // Bound and enabled, it ticks and pause-ticks.
    EXPECT_TRUE(m_pEntity->GetState().IsEnabled());
    EXPECT_TRUE(m_pEntity->GetState().CanTick());
    EXPECT_TRUE(m_pEntity->GetState().CanPauseTick());
}

TEST_F(CameraBehaviorEntityTest, SwitchesByNameWithoutRegardToCaseAndReportsEachSwitch)
{
    MakeEntity();
    // The current behaviour's own name, in any case: no switch and no event.
    EXPECT_FALSE(m_pEntity->SetCurrentBehavior("SideScrolling"));
    EXPECT_FALSE(m_pEntity->SetCurrentBehavior("SIDESCROLLING"));
    // The list is still empty here, so neither the start-up choice of "SideScrolling" nor the two
    // refused switches count as a change.
    EXPECT_TRUE(m_Changes.empty());

    EXPECT_TRUE(m_pEntity->SetCurrentBehavior("debugortho"));
    ASSERT_EQ(1u, m_Changes.size());
    EXPECT_EQ("SideScrolling", m_Changes[0].m_Previous);
    // The event carries the name as the caller spelled it, "debugortho", not the registered
    // "DebugOrtho". The entity reports the same spelling as its current name further down, so
    // listeners should compare names without regard to case.
    EXPECT_EQ("debugortho", m_Changes[0].m_Current);

    // One level of history: restoring twice comes back.
    EXPECT_TRUE(m_pEntity->RestorePreviousBehavior());
    EXPECT_STREQ("SideScrolling", m_pEntity->GetCurrentBehaviorName());
    // The first restore made "debugortho" the previous behaviour, so a second one swaps the two
    // again instead of going further back.
    EXPECT_TRUE(m_pEntity->RestorePreviousBehavior());
    EXPECT_STREQ("debugortho", m_pEntity->GetCurrentBehaviorName());
    // One switch by name and two restores make three: a restore reports its change just as a named
    // switch does.
    EXPECT_EQ(3u, m_Changes.size());

    // Reset keeps the current behaviour.
    m_pEntity->Reset();
    EXPECT_EQ(m_pDebugOrtho, Behavior("DebugOrtho"));
    EXPECT_EQ(3u, m_Changes.size());

    // An unknown name is refused with an assert and leaves the current behaviour and the number of
    // changes as they were. The expected message is checked right after its call, so that the
    // switch and the lookup are each matched with their own text.
    EXPECT_FALSE(m_pEntity->SetCurrentBehavior("Orbit"));
    ExpectAssert("Attempt to set unsupported Camera Behavior type: Orbit");
    EXPECT_EQ(nullptr, m_pEntity->GetBehavior("Orbit"));
    ExpectAssert("CameraBehaviorEntity::GetBehavior - type: Orbit is unrecognized!");
    EXPECT_STREQ("debugortho", m_pEntity->GetCurrentBehaviorName());
    EXPECT_EQ(3u, m_Changes.size());
}

TEST_F(CameraBehaviorEntityTest, AFinishedCutRestoresWithItsBlendAndALateFinishIsIgnored)
{
    MakeEntity();
    // The entity is never ticked in this test, so the cut ends only through the messages sent
    // below.
    PlacingBehavior* pCut = new PlacingBehavior;
    ASSERT_TRUE(m_pEntity->AddInitBehavior(pCut, "Cut", false));
    ASSERT_TRUE(m_pEntity->SetCurrentBehavior("Cut"));
    // The handle is kept because the same behaviour has to report its end twice, the second time
    // when it is no longer current.
    ResourceHandle* pCutHandle = m_pEntity->GetBehavior("Cut");

    // A behaviour that is not current finishing changes nothing.
    SendDone(m_pEntity->GetBehavior("DebugOrtho"), BlendType_Linear, 2.0f);
    EXPECT_STREQ("Cut", m_pEntity->GetCurrentBehaviorName());

    // The end of the current behaviour brings back the previous one, and the blend in the message
    // applies to the behaviour that takes over. Here the side-scrolling camera gets the filtered
    // blend, and the rate 0.5 becomes the time constant of its switch filter.
    SendDone(pCutHandle, BlendType_Filtered, 0.5f);
    EXPECT_STREQ("SideScrolling", m_pEntity->GetCurrentBehaviorName());
    EXPECT_EQ(BlendType_Filtered, m_pSideScrolling->GetCurrentBlendType());
    EXPECT_EQ(0.5f, m_pSideScrolling->GetSwitchFilter()->GetTimeConstant());
    const size_t changes = m_Changes.size();

    // "Cut" is now the previous behaviour. If this late message were obeyed, the restore would
    // swap it back in and the finished cut would be current again, with one more change on the
    // list.
    SendDone(pCutHandle, BlendType_None, 0.3f);
    EXPECT_STREQ("SideScrolling", m_pEntity->GetCurrentBehaviorName());
    EXPECT_EQ(changes, m_Changes.size());
}

TEST_F(CameraBehaviorEntityTest, TheEditorTakesOverOnTheNextTickAndHandsBack)
{
    MakeEntity();
    m_Camera.SetMode(Camera::Mode_Perspective);
    // A place away from that of the entity's camera, so that the checks below can tell whose
    // matrix the camera holds.
    Matrix editorPlace(Vector(5.0f, 6.0f, 7.0f));
    EditorCamera* pEditor = EditorCamera::Instance();
    pEditor->SetWorldMatrix(editorPlace);
    // Enabling does not switch by itself; the entity notices it in its next tick.
    pEditor->Enable(true);

    // The tick that sees the editor switches to it; the side-scrolling camera still ticks this frame.
    m_pEntity->Tick(1.0f / 60.0f);
    EXPECT_STREQ("Editor", m_pEntity->GetCurrentBehaviorName());
    EXPECT_FALSE(editorPlace == m_Camera.GetWorldMatrix());
    // In this second tick the editor camera is the current behaviour from the beginning, so its
    // matrix reaches the shared camera. A switch therefore shows in the picture one tick after it
    // is made.
    m_pEntity->Tick(1.0f / 60.0f);
    EXPECT_TRUE(editorPlace == m_Camera.GetWorldMatrix());
    // No blend: "Editor" was switched to with none.
    EXPECT_EQ(BlendType_None, pEditor->GetCurrentBlendType());

    pEditor->Enable(false);
    m_pEntity->Tick(1.0f / 60.0f);
    EXPECT_STREQ("SideScrolling", m_pEntity->GetCurrentBehaviorName());
    // Two changes in all: into the editor and back out. The return needs no call from the test,
    // since the tick that finds the editor disabled restores the earlier behaviour.
    ASSERT_EQ(2u, m_Changes.size());
    EXPECT_EQ("Editor", m_Changes[1].m_Previous);
}

TEST_F(CameraBehaviorEntityTest, WallsFollowTheOrthographicViewWhetherEnabledOrNot)
{
    MakeEntity();
    // Called without arguments this enables none of the walls; a caller has to name each side it
    // wants.
    m_pEntity->EnableBorderCollision();
    for (PhysicsComponent* pWall :
         {m_pEntity->GetTopPlane(), m_pEntity->GetBottomPlane(), m_pEntity->GetLeftPlane(), m_pEntity->GetRightPlane()})
        EXPECT_FALSE(pWall->IsEnabled());
    // The first flag is the top wall and the last one the right wall, so both go on here. The
    // disable call then passes only its first flag, which takes the top off and leaves the right
    // wall enabled.
    m_pEntity->EnableBorderCollision(true, false, false, true);
    m_pEntity->DisableBorderCollision(true);
    EXPECT_FALSE(m_pEntity->GetTopPlane()->IsEnabled());
    EXPECT_FALSE(m_pEntity->GetBottomPlane()->IsEnabled());
    EXPECT_FALSE(m_pEntity->GetLeftPlane()->IsEnabled());
    EXPECT_TRUE(m_pEntity->GetRightPlane()->IsEnabled());

    // 16 x 9 at 16:9; the scripts place the camera, the side-scrolling camera keeps it there.
    m_Camera.SetOrthographicDimensions(16.0f, 9.0f);
    m_Camera.SetPosition(Vector(3.0f, 4.0f, -10.0f));
    m_pEntity->Tick(1.0f / 60.0f);
    // The walls are centred on the edges of the view at the camera's own z. Half of 9 is 4.5, so
    // top and bottom stand at 4 + 4.5 = 8.5 and 4 - 4.5 = -0.5; half of 16 is 8, so left and right
    // stand at 3 - 8 = -5 and 3 + 8 = 11. Only the right wall is enabled, yet all four have moved.
    EXPECT_TRUE(Matrix(Vector(3.0f, 8.5f, -10.0f)) == WallMatrix(m_pEntity->GetTopPlane()));
    EXPECT_TRUE(Matrix(Vector(3.0f, -0.5f, -10.0f)) == WallMatrix(m_pEntity->GetBottomPlane()));
    EXPECT_TRUE(Matrix(Vector(-5.0f, 4.0f, -10.0f)) == WallMatrix(m_pEntity->GetLeftPlane()));
    EXPECT_TRUE(Matrix(Vector(11.0f, 4.0f, -10.0f)) == WallMatrix(m_pEntity->GetRightPlane()));

    // Paused, only the current behaviour runs.
    m_Camera.SetPosition(Vector(0.0f, 0.0f, -10.0f));
    m_pEntity->PauseTick(1.0f / 60.0f);
    // A full tick would have brought the top wall to (0, 4.5, -10). It keeps the place of the last
    // tick, so walls lag behind a camera that is moved during a pause until ticking resumes.
    EXPECT_TRUE(Matrix(Vector(3.0f, 8.5f, -10.0f)) == WallMatrix(m_pEntity->GetTopPlane()));
}

TEST_F(CameraBehaviorEntityTest, RefusesASecondBehaviourOrModifierOfAName)
{
    MakeEntity();
    EXPECT_FALSE(m_pEntity->AddInitBehavior(new SideScrollingCamera, "sidescrolling", false));
    ExpectAssert("CameraBehaviorEntity::AddBehavior - there is already a behavior of type: sidescrolling!");
    // The first behaviour stays registered under the name; a refused newcomer does not replace it.
    EXPECT_EQ(m_pSideScrolling, Behavior("SideScrolling"));
    CameraModifier* pShake = m_pEntity->FindModifier("ScreenShake");
    EXPECT_FALSE(m_pEntity->AddModifier(new ScreenCameraShake("screenshake")));
    ExpectAssert("CameraBehaviorEntity::AddModifier - there is already a modifier of type: screenshake!");
    EXPECT_EQ(pShake, m_pEntity->FindModifier("ScreenShake"));
    // Still the two modifiers from start-up: the refused one was not handed to the behaviours
    // either.
    EXPECT_EQ(2, m_pSideScrolling->GetModifiers().GetSize());

    // Without a camera a behaviour is refused too.
    m_pEntity->SetCamera(nullptr);
    EXPECT_FALSE(m_pEntity->AddInitBehavior(new SideScrollingCamera, "Other", false));
    // The refusal comes before anything is registered, so no handle is left under the name
    // "Other".
    EXPECT_FALSE(ResourceSystem::Instance()->DoesHandleExist(ResourceID("Other")));
}

TEST_F(CameraBehaviorEntityTest, ResetStopsTheShakeWhichCanStartAgain)
{
    MakeEntity();
    // The lookup returns the base type. The cast relies on "ScreenShake" being registered as a
    // ScreenCameraShake, and it must change along with that type.
    ScreenCameraShake* pShake = static_cast<ScreenCameraShake*>(m_pEntity->FindModifier("ScreenShake"));
    m_pEntity->DoScreenShake(Vector(1.0f, 1.0f, 0.0f), Vector(1.0f, 1.0f, 1.0f), 0.5f);
    EXPECT_TRUE(pShake->IsShaking());
    m_pEntity->Reset();
    EXPECT_FALSE(pShake->IsShaking());
    EXPECT_STREQ("SideScrolling", m_pEntity->GetCurrentBehaviorName());
    // The reset stops the modifier but does not remove or replace it: the pointer fetched before
    // the reset is still the one that the new shake starts.
    m_pEntity->DoScreenShake(Vector(1.0f, 1.0f, 0.0f), Vector(1.0f, 1.0f, 1.0f), 0.5f);
    EXPECT_TRUE(pShake->IsShaking());
}

TEST_F(CameraBehaviorEntityTest, AShakeStartedWithoutACameraHoldsNoNaNOnceOneComes)
{
    MakeEntity();
    m_pEntity->SetCamera(nullptr);
    // The shake begins while there is no camera to read from. Whatever it works out at its start
    // must not leave a value that turns into NaN when the ticks below apply it to a real camera.
    m_pEntity->DoScreenShake(Vector(1.0f, 1.0f, 0.0f), Vector(1.0f, 1.0f, 1.0f), 0.5f);
    m_pEntity->SetCamera(&m_Camera);
    for (int tick = 0; tick < 20; ++tick)
    {
        SCOPED_TRACE(tick);
        m_pEntity->Tick(1.0f / 60.0f);
        const Matrix& world = m_Camera.GetWorldMatrix();
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                ASSERT_TRUE(std::isfinite(world.matrix[row][column])) << row << ", " << column;
    }
}

TEST_F(CameraBehaviorEntityTest, FocalEntityAndBoneGoToTheNamedBehaviourOrToAll)
{
    MakeEntity();
    // Any valid handle will do as a focus, because this test only stores it and reads it back. The
    // debug behaviour's handle saves creating a separate object.
    ResourceHandle* pHero = m_pEntity->GetBehavior("DebugOrtho");
    m_pEntity->SetFocalEntity(pHero, "sidescrolling", "Head");
    // Asked without a name, the entity answers with the hero given to the side-scrolling camera,
    // which is the current behaviour.
    EXPECT_EQ(pHero, m_pEntity->GetFocalEntity());
    EXPECT_STREQ("Head", m_pEntity->GetFocalBone("SideScrolling"));
    // Behaviours without a focus answer null.
    EXPECT_EQ(nullptr, m_pEntity->GetFocalEntity("Fly"));

    // With no name every behaviour hears it; a null bone empties the bone.
    m_pEntity->SetFocalEntity(nullptr);
    EXPECT_EQ(nullptr, m_pEntity->GetFocalEntity());
    // An emptied bone reads as an empty string, while an unknown behaviour name, as below, gives
    // null. Callers have to tell the two apart.
    EXPECT_STREQ("", m_pEntity->GetFocalBone());

    m_pEntity->SetFocalEntity(pHero, "Nobody", "Head");
    ExpectAssert("CameraBehaviorEntity::SetFocalEntity - type: Nobody is unrecognized!");
    EXPECT_EQ(nullptr, m_pEntity->GetFocalEntity("Nobody"));
    ExpectAssert("CameraBehaviorEntity::GetFocalEntity - type: Nobody is unrecognized!");
    EXPECT_EQ(nullptr, m_pEntity->GetFocalBone("Nobody"));
    ExpectAssert("CameraBehaviorEntity::GetFocalBone - type: Nobody is unrecognized!");
}

TEST_F(CameraBehaviorEntityTest, ForwardsToTheCameraAndWarpsTheBlend)
{
    MakeEntity();
    // Perspective mode has to come first, because a field of view may not be set or read on an
    // orthographic camera.
    m_pEntity->SetOrthographic(false);
    EXPECT_TRUE(m_Camera.IsPerspective());
    m_pEntity->SetFOV(1.0f);
    float fov = 0.0f;
    m_Camera.GetFOV(&fov);
    EXPECT_EQ(1.0f, fov);
    m_pEntity->SetOrthographic(true);
    m_pEntity->SetOrthographicDimensions(8.0f, 4.5f);
    EXPECT_EQ(4.5f, m_pEntity->GetOrthographicHeight());
    EXPECT_TRUE(m_pEntity->IsOrthographic());

    Matrix place(Vector(1.0f, 2.0f, 3.0f));
    m_pEntity->SetWorldMatrix(&place);
    Vector position;
    m_pEntity->GetPosition(&position);
    // Only x, y and z matter here; w may be 1 or 0, depending on whether the position comes back
    // as a point or as a plain vector.
    EXPECT_TRUE(Vector(1.0f, 2.0f, 3.0f, 1.0f) == position || Vector(1.0f, 2.0f, 3.0f, 0.0f) == position);

    // A world moved by +10 on x: the camera and the current blend's start move with it.
    m_pEntity->SetCurrentBehavior("Fly", 1, BlendType_Filtered, 0.5f);
    Matrix to(Vector(10.0f, 0.0f, 0.0f));
    m_pEntity->WarpCamera(Math::IdentityMatrix, to);
    EXPECT_EQ(11.0f, CameraPosition().GetX());
    // The switch to "Fly" noted x = 1 as the start of its blend, and the warp must carry it to 1 +
    // 10 = 11 as well. Otherwise the next blend step would pull the camera back towards its place
    // in the old world.
    EXPECT_EQ(11.0f, Behavior("Fly")->GetLastCameraMatrix().GetTranslation().GetX());
}

TEST_F(CameraBehaviorEntityTest, ANewRenderSystemGivesEveryBehaviourItsMainViewportCamera)
{
    MakeEntity();
    DefaultRenderSystem* pSystem = new DefaultRenderSystem;
    pSystem->Init();
    // The viewport is added before the system becomes active, since the entity takes its camera
    // from the viewport of this name when the event arrives.
    IViewport* pViewport = pSystem->AddViewport("MainViewport");
    // Becoming the active render system sends "RenderSystemChanged".
    RenderSystem::SetActiveRenderSystem(pSystem);
    Camera* pCamera = pViewport->GetCamera();
    ASSERT_NE(nullptr, pCamera);
    EXPECT_EQ(pCamera, m_pEntity->GetCamera());
    // Each behaviour holds a camera pointer of its own, so changing the entity's pointer alone
    // would leave them moving the old camera.
    for (const char* pName : {"Fly", "Editor", "SideScrolling", "DebugOrtho"})
        EXPECT_EQ(pCamera, Behavior(pName)->GetCamera()) << pName;
    // The entity goes before the viewport's camera.
    m_pEntity->SetCamera(&m_Camera);
    RenderSystem::SetActiveRenderSystem(nullptr);
    // By now the system is no longer the active one, so deleting it leaves no active pointer to
    // freed memory.
    pSystem->Uninit();
    delete pSystem;
}
} // namespace
