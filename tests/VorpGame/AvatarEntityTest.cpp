// The hero loaded from level text over a running world: its form bodies as bind leaves them, the two
// channel methods and the speed event, following the rolling ball upright, the floating balloon and
// the walking proxy, and the inactive bodies glued to the hero. Then the crush test on contacts fed
// by hand: octants, opposition, two bodies, moving ones, the threshold, the switch and the refusal
// of contacts with an over-touched body.
#include "VorpGame/AvatarEntity.h"
#include "Platform/Havok/Physics/hkpCollisionListener.h"
#include "Platform/Havok/Physics/hkpRigidBody.h"
#include "Tools/Engine/Anim/AnimTreeComponent.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"
#include "Tools/Engine/Physics/PhysicsBase.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "Tools/Engine/Physics/PhysicsSystem.h"
#include "tests/Support/AssertCapture.h"
#include "tests/VorpGame/LevelEntityTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace LevelText;

namespace
{
constexpr float kStep = LevelWorldTest::kStep;
const char kHeroId[] = "00000000-0000-0000-0000-0000000009a1";
const char kPlaneId[] = "00000000-0000-0000-0000-0000000009a0";
const char kPropId[] = "00000000-0000-0000-0000-0000000009a2";
const char kBareId[] = "00000000-0000-0000-0000-0000000009a3";

// An unturned placement in the row order right, up, look, translation.
std::string Translation(const Vector& at)
{
    return "1 0 0  0 1 0  0 0 1  " + std::to_string(at.GetX()) + " " + std::to_string(at.GetY()) + " " +
           std::to_string(at.GetZ());
}

/// A component block as the editor writes it, but disabled.
std::string Disabled(std::string component)
{
    // The search string must match the block letter by letter. If it does not occur, find returns
    // npos and replace throws std::out_of_range. Only the first match is changed, so pass one
    // component at a time.
    const std::string on = "<_Object name=\"Enable\" type=\"System.Boolean\">true";
    component.replace(component.find(on), on.size(), "<_Object name=\"Enable\" type=\"System.Boolean\">false");
    return component;
}

// The spline runs along x at z = 0, so an entity held on this plane keeps its x and y and has its
// z brought to 0.
std::string PlaneText()
{
    return EntityText("TraversalPlaneEntityData", kPlaneId, "Plane",
                      SplineText({Vector(-50.0f, 0.0f, 0.0f), Vector(50.0f, 0.0f, 0.0f)}),
                      MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  0 0 0"));
}

/// The hero: the walking proxy enabled, the three form bodies and the balloon's model and tree
/// disabled, as the sample level places it.
std::string HeroText(const Vector& at, bool onPlane)
{
    const std::string components =
        BodyText("PhysicsComponent", "CharacterProxy", 1.0f, "CharacterProxy", "Capsule", "0.5 1 0.5") +
        Disabled(BodyText("RolyPolyPhysicsComponent", "CharacterProxy", 2.0f, "RigidBody", "Sphere", "1 1 1")) +
        Disabled(BodyText("BalloonPhysicsComponent", "CharacterProxy", 1.0f, "RigidBody", "Sphere", "1 1 1")) +
        Disabled(BodyText("BubblePhysicsComponent", "CharacterProxy", 1.0f, "RigidBody", "Sphere", "1 1 1")) +
        Disabled(ModelText("BalloonModelComponent")) +
        Disabled(ComponentHead("AnimTreeComponentData", "BalloonAnimTreeComponent") +
                 Field("TargetComponentName", "System.String", "BalloonModelComponent") + "</_Object>\n");
    // Avatar data wraps character data. The text is first built as an ordinary character entity,
    // then its opening line is swapped for one that makes it the CharacterEntityData member, and
    // the avatar object is put around it.
    std::string character = EntityText(
        "CharacterEntityData", kHeroId, "PLIB_Character", components,
        Field("CharacterPrefix", "System.String", "Plib") +
            Field("TraversalPlane", "System.Guid", onPlane ? kPlaneId : "00000000-0000-0000-0000-000000000000") +
            MatrixField("WorldMatrix", Translation(at).c_str()) + Field("PlayerType", "System.Enum", "Human"));
    // Replaces up to, but not including, the first line break, so this relies on EntityText
    // putting its opening element alone on the first line.
    character.replace(0, character.find('\n'),
                      "<_Object name=\"CharacterEntityData\" type=\"QN.Data.Level.CharacterEntityData\">");
    return "<_Object name=\"Entity\" type=\"QN.Data.Level.AvatarEntityData\">\n" + character + "</_Object>\n";
}

/// Records the names of the custom float events heard.
struct FloatLog
{
    // Argument 0 is the entity's handle and argument 1 the name, in the order of the signature the
    // listener is registered with.
    void OnEvent(const ArgList& list) { m_Names.push_back(list.GetString(1)); }
    std::vector<std::string> m_Names;
};

// Reads the physics body itself rather than the entity, so tests can compare where each body is
// with where the hero says it is.
Matrix BodyMatrix(PhysicsComponent* pComponent)
{
    Matrix matrix;
    pComponent->GetPhysicsBase()->GetPhysicsMatrix(&matrix);
    return matrix;
}

// The cast is unchecked and holds only for components built as "RigidBody", which the three form
// bodies are. The walking proxy is another kind of world object and is asked through
// GetRootWorldObject directly.
hkpRigidBody* Root(PhysicsComponent* pComponent)
{
    return static_cast<hkpRigidBody*>(pComponent->GetPhysicsBase()->GetRootWorldObject());
}

void ExpectNearVector(const Vector& expected, const Vector& actual, float tolerance)
{
    EXPECT_NEAR(expected.GetX(), actual.GetX(), tolerance);
    EXPECT_NEAR(expected.GetY(), actual.GetY(), tolerance);
    EXPECT_NEAR(expected.GetZ(), actual.GetZ(), tolerance);
}

class AvatarEntityTest : public LevelWorldTest
{
protected:
    void SetUp() override
    {
        LevelWorldTest::SetUp();
        AnimTreeComponent::Register();
        AvatarEntity::Register();
    }

    AvatarEntity* LoadHero(const Vector& at = Vector(0.0f, 2.0f, 0.0f), bool onPlane = false,
                           const std::string& scene = "")
    {
        // The plane goes first because the hero refers to it by id, and the hero goes last because
        // the next line takes the last loaded entity for it.
        Load((onPlane ? PlaneText() : std::string()) + scene + HeroText(at, onPlane));
        m_pHero = m_Loaded.empty() ? nullptr : dynamic_cast<AvatarEntity*>(m_Loaded.back());
        return m_pHero;
    }

    /// The scripts' form change: the form's component on, the walking proxy off.
    void ChangeForm(PhysicsComponent* pForm)
    {
        // The form is switched on before the proxy is switched off, so there is no moment at which
        // the hero has no enabled body.
        pForm->Enable(true);
        m_pHero->GetPhysicsComponent()->Enable(false);
    }

    Vector HeroAt() const { return m_pHero->GetWorldMatrix()->GetTranslation(); }

    AvatarEntity* m_pHero = nullptr;
};

TEST_F(AvatarEntityTest, BindNamesTheFormBodiesAndSetsTheirLimits)
{
    ASSERT_NE(nullptr, LoadHero());
    ExpectNoAssert();
    EXPECT_TRUE(m_pHero->IsAHumanPlayer());
    EXPECT_FALSE(m_pHero->IsInvulnerable());
    EXPECT_FALSE(m_pHero->IsBeingCrushed());
    EXPECT_STREQ("CharacterProxy", m_pHero->GetPhysicsComponent()->GetPhysicsBase()->GetRootWorldObject()->getName());
    // The form components are disabled in the level text, yet they have their bodies after bind,
    // so names and limits can be set on them before any form is used.
    hkpRigidBody* pBall = Root(m_pHero->GetRolyPolyPhysicsComponent());
    EXPECT_STREQ("RolyPolyCharacterProxy", pBall->getName());
    EXPECT_EQ(hkpMotion::MOTION_STABILIZED_SPHERE_INERTIA, pBall->getMotionType());
    EXPECT_EQ(HK_COLLIDABLE_QUALITY_CRITICAL, pBall->getQualityType());
    // This is also the limit that a negative "SetMaxRolySpeed" restores.
    EXPECT_EQ(100.0f, pBall->getMaxLinearVelocity());
    EXPECT_STREQ("BalloonCharacterProxy", Root(m_pHero->GetBalloonPhysicsComponent())->getName());
    EXPECT_EQ(25.0f, Root(m_pHero->GetBalloonPhysicsComponent())->getMaxLinearVelocity());
    EXPECT_STREQ("BubbleCharacterProxy", Root(m_pHero->GetBubblePhysicsComponent())->getName());
}

TEST_F(AvatarEntityTest, ScriptsSetInvulnerableAndCrushedThroughTheChannel)
{
    ASSERT_NE(nullptr, LoadHero());
    ResourceHandle* pSelf = Handle(kHeroId);
    Channel* pChannel = m_pHero->GetChannel();
    pChannel->ExecuteMethod(ArgList("Plib_IsInvulnerable", pSelf, true));
    pChannel->ExecuteMethod(ArgList("Plib_IsBeingCrushed", pSelf, true));
    EXPECT_TRUE(m_pHero->IsInvulnerable());
    EXPECT_TRUE(m_pHero->IsBeingCrushed());
    // Clearing one flag must leave the other set, so the two methods cannot share a value.
    pChannel->ExecuteMethod(ArgList("Plib_IsInvulnerable", pSelf, false));
    EXPECT_FALSE(m_pHero->IsInvulnerable());
    EXPECT_TRUE(m_pHero->IsBeingCrushed());
}

TEST_F(AvatarEntityTest, SetMaxRolySpeedSetsOrRestoresTheBallsLimitAndOtherNamesOnlyFire)
{
    ASSERT_NE(nullptr, LoadHero());
    FloatLog log;
    // The signature has to match the event's argument types, and the same map is built again at
    // the end to remove the listener. That must happen before log goes out of scope, as the
    // channel would otherwise keep a pointer to it.
    const ArgSig sig("CustomEventFloat", typeid(ResourceHandle*), typeid(const char*), typeid(float));
    m_pHero->GetChannel()->AddEventListener(EventMap<FloatLog>(sig, &log, &FloatLog::OnEvent));
    hkpRigidBody* pBall = Root(m_pHero->GetRolyPolyPhysicsComponent());
    ResourceHandle* pSelf = Handle(kHeroId);
    struct Case
    {
        const char* m_pName;
        float m_Value;
        float m_Limit;
    };
    // The cases run in order on one ball. Zero is a real limit and not a reset, case does not
    // matter in the name, and a negative value restores 100. The last name is not the ball's, so
    // the limit of 3 set just before it has to stay.
    const Case cases[] = {
        {"SetMaxRolySpeed", 0.0f, 0.0f}, {"setmaxrolyspeed", 12.5f, 12.5f},  {"SetMaxRolySpeed", -1.0f, 100.0f},
        {"SetMaxRolySpeed", 3.0f, 3.0f}, {"SetMaxBalloonSpeed", 7.0f, 3.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_pName) + " " + std::to_string(c.m_Value));
        log.m_Names.clear();
        m_pHero->OnSendCustomEventFloat(ArgList("SendCustomEventFloat", pSelf, c.m_pName, c.m_Value));
        EXPECT_EQ(c.m_Limit, pBall->getMaxLinearVelocity());
        // The event goes out once in every case, with the name as it was sent, whether or not the
        // hero acts on it.
        EXPECT_EQ(std::vector<std::string>{c.m_pName}, log.m_Names);
    }
    // "SetMaxBalloonSpeed" was sent with 7, but the hero gives that name no meaning of its own, so
    // the balloon keeps the 25 from bind.
    EXPECT_EQ(25.0f, Root(m_pHero->GetBalloonPhysicsComponent())->getMaxLinearVelocity());
    m_pHero->GetChannel()->RemoveEventListener(EventMap<FloatLog>(sig, &log, &FloatLog::OnEvent));
}

TEST_F(AvatarEntityTest, ATumbledBallIsTurnedBackUprightAndTheHeroIsAtIt)
{
    ASSERT_NE(nullptr, LoadHero(Vector(1.0f, 2.0f, 0.0f)));
    PhysicsComponent* pBall = m_pHero->GetRolyPolyPhysicsComponent();
    ChangeForm(pBall);
    // A turn about x tips the look axis out of z, and one about z leaves a roll that is allowed to
    // stay. With both, the test can tell standing the ball up from resetting its whole rotation.
    Matrix aboutX, aboutZ, tumbled;
    Math::RotationX(&aboutX, 0.6f);
    Math::RotationZ(&aboutZ, 0.4f);
    Math::Multiply(&tumbled, aboutX, aboutZ);
    tumbled.SetTranslation(Vector(3.0f, 4.0f, 0.0f));
    {
        // Moving a body by hand needs the world's write lock. The scope ends before Resolve, which
        // then runs without the lock held by the test.
        HavokWorldScopedWriteLock lock;
        pBall->GetPhysicsBase()->SnapRootToMatrix(tumbled);
    }
    m_pHero->Resolve();
    const Matrix upright = BodyMatrix(pBall);
    ExpectNearVector(Vector(0.0f, 0.0f, 1.0f), upright.GetLook(), 1e-5f);
    // Look along z, no z in right or up, and a unit up together leave only a turn about z.
    EXPECT_NEAR(0.0f, upright.GetRight().GetZ(), 1e-5f);
    EXPECT_NEAR(0.0f, upright.GetUp().GetZ(), 1e-5f);
    EXPECT_NEAR(1.0f, Math::MagnitudeSquared(upright.GetUp()), 1e-5f);
    ExpectNearVector(Vector(3.0f, 4.0f, 0.0f), upright.GetTranslation(), 1e-5f);
    // Exact equality: the hero's position is taken from the body and not tracked separately.
    EXPECT_EQ(upright.GetTranslation(), HeroAt());

    // Over running frames too: the ball falls, stays upright, and the hero goes with it.
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_LT(HeroAt().GetY(), 4.0f);
    EXPECT_EQ(BodyMatrix(pBall).GetTranslation(), HeroAt());
    ExpectNearVector(Vector(0.0f, 0.0f, 1.0f), BodyMatrix(pBall).GetLook(), 1e-5f);
    EXPECT_TRUE(m_pHero->IsRigidBody());
    EXPECT_LT(m_pHero->GetPostTickLinearVelocity().GetY(), 0.0f);
}

TEST_F(AvatarEntityTest, TheHeroFollowsTheBalloonWithTheOtherBodiesGluedToIt)
{
    ASSERT_NE(nullptr, LoadHero(Vector(0.0f, 5.0f, 0.0f)));
    PhysicsComponent* pBalloon = m_pHero->GetBalloonPhysicsComponent();
    ChangeForm(pBalloon);
    for (int i = 0; i < 10; ++i)
        Frame();
    const Vector at = HeroAt();
    EXPECT_LT(at.GetY(), 5.0f);
    // All four bodies are compared exactly. The balloon leads and the hero copies it; the inactive
    // bodies are then put at the hero, so that a later change of form starts from the right place.
    EXPECT_EQ(BodyMatrix(pBalloon).GetTranslation(), at);
    EXPECT_EQ(BodyMatrix(m_pHero->GetRolyPolyPhysicsComponent()).GetTranslation(), at);
    EXPECT_EQ(BodyMatrix(m_pHero->GetBubblePhysicsComponent()).GetTranslation(), at);
    EXPECT_EQ(BodyMatrix(m_pHero->GetPhysicsComponent()).GetTranslation(), at);
    EXPECT_TRUE(m_pHero->IsRigidBody());
}

TEST_F(AvatarEntityTest, WithEveryFormOffTheHeroWalksAndSnapsLikeACharacter)
{
    // Loaded 0.4 off the plane, so the first check shows that the snap has happened before any
    // frame runs.
    ASSERT_NE(nullptr, LoadHero(Vector(0.0f, 2.0f, 0.4f), true));
    // Held on the plane from the start.
    EXPECT_NEAR(0.0f, HeroAt().GetZ(), 1e-5f);
    for (int i = 0; i < 30; ++i)
    {
        // Each frame moves the hero by a step's worth of 2 units per second: 30 frames times 2
        // times a step of 1/60 s give the x of 1 expected below. The 0.3 along z would add up to
        // 0.15 if the plane did not take it out again.
        m_pHero->AddImpulse(Impulse(Vector(2.0f * kStep, 0.0f, 0.3f * kStep), Vector(0.0f, 0.0f, 0.0f)));
        Frame();
        // A disabled balloon body is at the hero after every frame.
        ASSERT_EQ(HeroAt(), BodyMatrix(m_pHero->GetBalloonPhysicsComponent()).GetTranslation());
    }
    EXPECT_NEAR(1.0f, HeroAt().GetX(), 0.01f);
    EXPECT_NEAR(0.0f, HeroAt().GetZ(), 1e-5f);
    // With no form body enabled the hero does not count as a rigid body, and the velocity it
    // reports is zero although it has just walked.
    EXPECT_FALSE(m_pHero->IsRigidBody());
    EXPECT_EQ(Vector(0.0f, 0.0f, 0.0f), m_pHero->GetPostTickLinearVelocity());
}

TEST_F(AvatarEntityTest, OnlyTheFirstEnabledFormBodyInFormOrderIsHeldOnThePlane)
{
    ASSERT_NE(nullptr, LoadHero(Vector(0.0f, 2.0f, 0.0f), true));
    PhysicsComponent* pBall = m_pHero->GetRolyPolyPhysicsComponent();
    PhysicsComponent* pBalloon = m_pHero->GetBalloonPhysicsComponent();
    ChangeForm(pBalloon);
    // Both forms are now on, which ChangeForm alone does not bring about. The ball comes before
    // the balloon in form order, so it alone is held.
    pBall->Enable(true);
    {
        HavokWorldScopedWriteLock lock;
        pBall->GetPhysicsBase()->SnapRootToMatrix(Matrix(Vector(1.0f, 2.0f, 0.5f)));
        pBalloon->GetPhysicsBase()->SnapRootToMatrix(Matrix(Vector(-1.0f, 2.0f, 0.5f)));
    }
    m_pHero->SnapToTraversalPlane();
    EXPECT_NEAR(0.0f, BodyMatrix(pBall).GetTranslation().GetZ(), 1e-5f);
    // Only z is corrected: the ball goes from (1, 2, 0.5) to z = 0 and keeps its x, while the
    // balloon stays at z = 0.5.
    EXPECT_EQ(1.0f, BodyMatrix(pBall).GetTranslation().GetX());
    EXPECT_EQ(0.5f, BodyMatrix(pBalloon).GetTranslation().GetZ());

    pBall->Enable(false);
    m_pHero->SnapToTraversalPlane();
    EXPECT_NEAR(0.0f, BodyMatrix(pBalloon).GetTranslation().GetZ(), 1e-5f);
}

TEST_F(AvatarEntityTest, ResetPutsTheFormBodiesInTheWorldAtTheHero)
{
    ASSERT_NE(nullptr, LoadHero());
    PhysicsComponent* pBall = m_pHero->GetRolyPolyPhysicsComponent();
    ChangeForm(pBall);
    const Matrix there(Vector(-6.0f, 1.0f, 0.0f));
    // No frame or Resolve follows, so Reset by itself has to move both the enabled ball and the
    // hero.
    m_pHero->Reset(&there, false);
    EXPECT_EQ(there.GetTranslation(), BodyMatrix(pBall).GetTranslation());
    EXPECT_EQ(there.GetTranslation(), HeroAt());
}

/// The crush test fed by hand, with a character that has no bodies of its own: no proxy capsule,
/// the threshold 0.2 and the reference point at the character.
class CrushDetectionTest : public AvatarEntityTest
{
protected:
    void SetUp() override
    {
        AvatarEntityTest::SetUp();
        // The ceiling's own placement plays no part in the crush test. It only serves as a second
        // resource, since the contact positions are handed in by Add.
        const std::string prop = EntityText("ModelEntityData", kPropId, "Ceiling", ModelText(),
                                            MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  0 3 0"));
        Load(prop);
        m_pCeiling = m_Loaded.back();
        m_pPlatform = LoadPlatform("Looping", 0.0f, 0.0f);
        m_pCharacter = dynamic_cast<CharacterEntity*>(Load(EntityText(
            "CharacterEntityData", kBareId, "Bare", "",
            Field("PlayerType", "System.Enum", "Human") + MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  0 0 0"))));
        // StartPlatform plays this tree by name, so it has to be loaded before a test calls it.
        LoadNamedTree("Walk");
    }

    void TearDown() override
    {
        // The switch is static and outlives the test, so it is turned on again here even if a test
        // stops while it is off.
        Entity::OnAllowCrushDetection(true);
        AvatarEntityTest::TearDown();
    }

    /// A contact at `offset` from the character pressing `penetration` into it.
    void Add(const Resource* pTouched, const Vector& offset, float penetration)
    {
        Vector normal;
        // The normal points from the contact back to the character. Depth is passed as a negative
        // distance, so a penetration of 0.3 arrives as -0.3.
        Math::Scale(&normal, offset, -1.0f);
        m_Crush.AddToCrushDetection(normal, offset, Vector(0.0f, 0.0f, 0.0f), -penetration, pTouched);
    }

    // Judges the contacts added since the last call, with the character at the origin, and empties
    // the history whatever the answer is.
    bool Process() { return m_Crush.ProcessCrushDetection(m_pCharacter, Vector(0.0f, 0.0f, 0.0f), kStep); }

    /// The platform counts as moving while it plays a tree.
    void StartPlatform() { m_pPlatform->PlayAnimation(Handle("Walk.animtree")); }

    // Separate from the detection inside a hero, so nothing but Add puts contacts into it.
    AvatarEntity::CrushDetection m_Crush;
    Entity* m_pCeiling = nullptr;
    MovingPlatformToyEntity* m_pPlatform = nullptr;
    CharacterEntity* m_pCharacter = nullptr;
};

TEST_F(CrushDetectionTest, OctantsRunCounterClockwiseWithTheirThreeOpposites)
{
    struct Case
    {
        Vector m_Direction;
        int m_Octant;
    };
    // Octants are 45 degrees wide and centred on their directions, with 0 along +x. (-0.6, 0.8)
    // lies at about 127 degrees, nearest to 135, so it is octant 3; (0.8, -0.6) lies at about 323,
    // nearest to 315, so it is 7.
    const Case cases[] = {
        {Vector(1.0f, 0.0f, 0.0f), 0},  {Vector(0.7071f, 0.7071f, 0.0f), 1}, {Vector(0.0f, 1.0f, 0.0f), 2},
        {Vector(-0.6f, 0.8f, 0.0f), 3}, {Vector(-1.0f, 0.1f, 0.0f), 4},      {Vector(-0.7f, -0.7f, 0.0f), 5},
        {Vector(0.0f, -1.0f, 0.0f), 6}, {Vector(0.8f, -0.6f, 0.0f), 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Octant);
        int opposite = -1, plusOne = -1, minusOne = -1;
        EXPECT_EQ(c.m_Octant, AvatarEntity::CrushDetection::GetOctant(c.m_Direction, Vector(0.0f, 0.0f, 0.0f), opposite,
                                                                      plusOne, minusOne, false));
        // The opposites wrap around at 8. For octant 3 they are 7, then (3 + 5) % 8 = 0 and (3 +
        // 3) % 8 = 6.
        EXPECT_EQ((c.m_Octant + 4) % 8, opposite);
        EXPECT_EQ((c.m_Octant + 5) % 8, plusOne);
        EXPECT_EQ((c.m_Octant + 3) % 8, minusOne);
        // By the normal: the direction pointing into a surface facing back along it.
        Vector normal;
        Math::Scale(&normal, c.m_Direction, -1.0f);
        EXPECT_EQ(c.m_Octant, AvatarEntity::CrushDetection::GetOctant(Vector(0.0f, 0.0f, 0.0f), normal, opposite,
                                                                      plusOne, minusOne, true));
    }
    // Ties go to the first: straight along z touches every octant equally.
    int opposite, plusOne, minusOne;
    EXPECT_EQ(0, AvatarEntity::CrushDetection::GetOctant(Vector(0.0f, 0.0f, 1.0f), Vector(0.0f, 0.0f, 1.0f), opposite,
                                                         plusOne, minusOne, false));
}

TEST_F(CrushDetectionTest, APlatformRisingIntoACeilingCrushesAndOneAtRestDoesNot)
{
    ASSERT_NE(nullptr, m_pCharacter);
    // Platform below and ceiling above are octants 6 and 2, directly opposed and 0.3 deep. All
    // that keeps this first pair from crushing is that nothing moves.
    Add(m_pPlatform, Vector(0.0f, -0.5f, 0.0f), 0.3f);
    Add(m_pCeiling, Vector(0.0f, 0.5f, 0.0f), 0.3f);
    EXPECT_FALSE(Process());
    EXPECT_EQ(0, m_Crush.GetHistory().GetSize());

    StartPlatform();
    Add(m_pPlatform, Vector(0.0f, -0.5f, 0.0f), 0.3f);
    // Whether the platform moves is noted when the contact is added, so it has to be playing
    // before Add and not merely before Process. Index 0 is this contact because the Process above
    // left the history empty.
    ASSERT_TRUE(m_Crush.GetHistory()[0].m_HitMovingPlatform);
    Add(m_pCeiling, Vector(0.0f, 0.5f, 0.0f), 0.3f);
    EXPECT_TRUE(Process());
    EXPECT_EQ(0, m_Crush.GetHistory().GetSize());
}

TEST_F(CrushDetectionTest, CrushNeedsTwoBodiesOpposedAndDeeperThanTheThreshold)
{
    StartPlatform();
    struct Case
    {
        const char* m_pWhat;
        bool m_SecondIsPlatform;
        Vector m_FirstAt;
        Vector m_SecondAt;
        float m_Penetration;
        bool m_Crushed;
    };
    // Both contacts of a case get the same depth. Starting from octant 0, the octants 3, 4 and 5
    // oppose it and 2 does not. The depth has to exceed 0.2: exactly 0.2 is no crush, 0.2001 is
    // one.
    const Case cases[] = {
        {"one body from two sides", true, Vector(0.0f, -0.5f, 0.0f), Vector(0.0f, 0.5f, 0.0f), 0.3f, false},
        {"octants 0 and 4", false, Vector(0.5f, 0.0f, 0.0f), Vector(-0.5f, 0.0f, 0.0f), 0.3f, true},
        {"octants 0 and 3", false, Vector(0.5f, 0.0f, 0.0f), Vector(-0.3f, 0.4f, 0.0f), 0.3f, true},
        {"octants 0 and 5", false, Vector(0.5f, 0.0f, 0.0f), Vector(-0.3f, -0.4f, 0.0f), 0.3f, true},
        {"octants 0 and 2", false, Vector(0.5f, 0.0f, 0.0f), Vector(0.0f, 0.5f, 0.0f), 0.3f, false},
        {"penetration at the threshold", false, Vector(0.5f, 0.0f, 0.0f), Vector(-0.5f, 0.0f, 0.0f), 0.2f, false},
        {"just over the threshold", false, Vector(0.5f, 0.0f, 0.0f), Vector(-0.5f, 0.0f, 0.0f), 0.2001f, true},
        // Within 0.1 of the character: octant 0 whatever its direction, so not opposed to octant 6.
        {"at the character", false, Vector(0.0f, 0.09f, 0.0f), Vector(0.0f, -0.5f, 0.0f), 0.3f, false},
        {"just off the character", false, Vector(0.0f, 0.11f, 0.0f), Vector(0.0f, -0.5f, 0.0f), 0.3f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pWhat);
        Add(m_pPlatform, c.m_FirstAt, c.m_Penetration);
        // The cast gives both branches the common type Resource*, which the conditional operator
        // needs here.
        Add(c.m_SecondIsPlatform ? static_cast<Resource*>(m_pPlatform) : m_pCeiling, c.m_SecondAt, c.m_Penetration);
        EXPECT_EQ(c.m_Crushed, Process());
        // An empty history after each case also keeps the contacts of one row from counting in the
        // next.
        EXPECT_EQ(0, m_Crush.GetHistory().GetSize());
    }
}

TEST_F(CrushDetectionTest, TheSwitchOffReportsNoneAndStillEmptiesTheHistory)
{
    StartPlatform();
    Entity::OnAllowCrushDetection(false);
    Add(m_pPlatform, Vector(0.0f, -0.5f, 0.0f), 0.3f);
    Add(m_pCeiling, Vector(0.0f, 0.5f, 0.0f), 0.3f);
    EXPECT_FALSE(Process());
    // Contacts gathered while the switch is off are dropped and not saved up, so turning it on
    // again does not report an old crush.
    EXPECT_EQ(0, m_Crush.GetHistory().GetSize());
    Entity::OnAllowCrushDetection(true);
    Add(m_pPlatform, Vector(0.0f, -0.5f, 0.0f), 0.3f);
    Add(m_pCeiling, Vector(0.0f, 0.5f, 0.0f), 0.3f);
    EXPECT_TRUE(Process());
}

TEST_F(CrushDetectionTest, AfterAHundredContactsWithOneBodyFurtherOnesAreRefused)
{
    ASSERT_NE(nullptr, LoadHero());
    AvatarEntity::CrushDetection& crush = m_pHero->GetCrushDetection();
    ResourceHandleScope ceiling(m_pCeiling);
    hkpCdBody a, b;
    for (int i = 0; i < 100; ++i)
    {
        // Each pass asks first and adds a contact afterwards, so the last question is put with 99
        // contacts on record and is still accepted. The hundredth is added after it, and from then
        // on contacts with this resource are refused.
        SCOPED_TRACE(i);
        hkpContactPointAddedEvent event(a, b);
        // The status is set to accept beforehand, so a refusal shows as a change made by the hero.
        event.m_status = HK_CONTACT_POINT_ACCEPT;
        m_pHero->FireCollisionTestedEvent(ceiling.GetHandle(), &event);
        EXPECT_EQ(HK_CONTACT_POINT_ACCEPT, event.m_status);
        // The distance is zero: a contact counts towards the limit even if it does not press in at
        // all.
        crush.AddToCrushDetection(Vector(0.0f, -1.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f), 0.0f,
                                  m_pCeiling);
    }
    EXPECT_TRUE(crush.MaybeRejectResourceContact(m_pCeiling));
    // Contacts are counted for each touched resource, so a hundred with the ceiling do not block
    // the platform.
    EXPECT_FALSE(crush.MaybeRejectResourceContact(m_pPlatform));
    hkpContactPointAddedEvent event(a, b);
    event.m_status = HK_CONTACT_POINT_ACCEPT;
    m_pHero->FireCollisionTestedEvent(ceiling.GetHandle(), &event);
    EXPECT_EQ(HK_CONTACT_POINT_REJECT, event.m_status);
    // A contact without an entity is never refused.
    event.m_status = HK_CONTACT_POINT_ACCEPT;
    m_pHero->FireCollisionTestedEvent(nullptr, &event);
    EXPECT_EQ(HK_CONTACT_POINT_ACCEPT, event.m_status);
}

/// Counts "EnvCrushDetected" on the hero.
struct CrushLog
{
    void OnEvent(const ArgList&) { ++m_Count; }
    int m_Count = 0;
};

/// A hero standing on a platform that rises along a vertical spline at `speed` (unit: m/s) towards a
/// fixed ceiling whose underside is at y = 3.
class CrushSceneTest : public AvatarEntityTest
{
protected:
    // Returns how often the hero reported a crush, or -1 if it did not load, a value that fails
    // both tests below.
    int RunScene(float speed, int frames)
    {
        std::string platform = SplineText({Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 10.0f, 0.0f)}) + ModelText() +
                               BodyText("PhysicsComponent", "EnvironmentMovable", 10.0f, "RigidBody", "Box", "4 1 4");
        // A speed of zero also clears BeginMoving, so the resting scene differs from the moving
        // one in nothing but the platform's motion.
        std::string fields = Field("BeginMoving", "System.Boolean", speed > 0.0f ? "true" : "false") +
                             Field("SplineSpeed", "System.Single", std::to_string(speed)) +
                             Field("SplineMovementStyle", "System.Enum", "PlayOnce") +
                             MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  0 0 0");
        const std::string scene = EntityText("MovingPlatformToyEntityData", "00000000-0000-0000-0000-0000000009b1",
                                             "Platform", platform, fields) +
                                  EntityText("ModelEntityData", "00000000-0000-0000-0000-0000000009b2", "Ceiling",
                                             ModelText() + BodyText("PhysicsComponent", "EnvironmentFixed", 0.0f,
                                                                    "RigidBody", "Box", "8 1 8"),
                                             MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  0 3.5 0"));
        // Boxes are given by full size: the ceiling at y = 3.5 is 1 high, which puts its underside
        // at 3, and the platform's top starts at 0.5. The hero stands in the gap of 2.5 between
        // them.
        if (!LoadHero(Vector(0.0f, 1.35f, 0.0f), false, scene))
            return -1;
        CrushLog log;
        // One listener object serves for adding and removing. It points at the local log, so it is
        // removed before the function returns.
        const EventMap<CrushLog> listener(ArgSig("EnvCrushDetected", typeid(ResourceHandle*)), &log,
                                          &CrushLog::OnEvent);
        m_pHero->GetChannel()->AddEventListener(listener);
        for (int i = 0; i < frames; ++i)
        {
            // The scripts' fall speed keeps the hero pressed onto what carries it.
            m_pHero->AddImpulse(Impulse(Vector(0.0f, -5.0f * kStep, 0.0f), Vector(0.0f, 0.0f, 0.0f)));
            Frame();
        }
        m_pHero->GetChannel()->RemoveEventListener(listener);
        return log.m_Count;
    }
};

TEST_F(CrushSceneTest, APlatformRisingIntoTheCeilingUnderTheHeroCrushesIt)
{
    // 90 frames of 1/60 s at 2 m/s would lift the platform by 3, more than the gap of 2.5, so the
    // hero has to be caught on the way. The number of reports is left open, as the crush may be
    // seen in more than one frame.
    EXPECT_GT(RunScene(2.0f, 90), 0);
    ExpectNoAssert();
}

TEST_F(CrushSceneTest, ThePlatformAtRestCrushesNothing)
{
    // The hero is pressed onto the platform here as well, so being pushed down onto a body at rest
    // must not count as a crush.
    EXPECT_EQ(0, RunScene(0.0f, 90));
    ExpectNoAssert();
}
} // namespace
