/*
 * Plays effects through the effects system and inspects the Effect objects behind the handles:
 * when their elements are built, paused, simulated ahead and turned off, and where they are
 * placed. A test starts an effect with Play, turns the handle into a pointer with Find and
 * advances time with Frame, often after moving the camera or the entity. Both camera distances,
 * the far limit for building and the near limit for pausing, ignore Z. The pointers are borrowed,
 * so a test that lets an effect end asks the system by id.
 */
#include "Tools/Engine/Effects/Effect.h"

#include "Tools/Engine/Effects/EffectElementData.h"
#include "tests/Engine/Effects/PlayingEffectsTestSupport.h"

#include <gtest/gtest.h>

using namespace Effects;

namespace
{
class EffectTest : public PlayingEffectsTest
{
protected:
    // Plays at a fixed place: no entity is given, so the matrix alone positions the effect.
    unsigned int PlayAt(const char* pVariant, const Vector& position)
    {
        const Matrix matrix(position);
        return System()->Play(Asset(pVariant), nullptr, &matrix);
    }
};

TEST_F(EffectTest, LevelOfDetailMeasuresInTheXYPlaneOnly)
{
    struct Case
    {
        const char* pVariant;
        Vector position;
        bool built;
    };
    // The camera stands at (0, 0, -50): 50 units away in Z counts for nothing.
    const Case cases[] = {
        {"Play", Vector(1000.0f, 0.0f, 0.0f), true},
        {"Far", Vector(8.0f, 0.0f, 0.0f), true},
        {"Far", Vector(12.0f, 0.0f, 0.0f), false},
        {"Far", Vector(0.0f, 9.0f, 400.0f), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.pVariant) + " at x " + std::to_string(c.position.vector.x));
        const unsigned int id = PlayAt(c.pVariant, c.position);
        // Play succeeds out of range too: the handle is valid and the effect is found, it merely
        // has no elements yet.
        ASSERT_NE(id, EffectsSystem::INVALID_HANDLE);
        Effect* pEffect = Find(id);
        EXPECT_EQ(pEffect->IsInitialized(), c.built ? 1 : 0);
        EXPECT_EQ(pEffect->GetElementCount(), c.built ? 3 : 0);
        // An unbuilt effect keeps where it is, for the test on later frames.
        EXPECT_EQ(pEffect->GetDescription().m_Matrix.GetTranslation(), c.position);
    }
}

TEST_F(EffectTest, AnEffectOutOfRangeBuildsOnEnteringOrEndsUnbuilt)
{
    const unsigned int entering = PlayAt("Far", Vector(12.0f, 0.0f, 0.0f));
    const unsigned int never = PlayAt("Far", Vector(-30.0f, 0.0f, 0.0f));
    Effect* pEntering = Find(entering);
    // Nothing built: the asset's longest element (2 s play, 0.5 s lives).
    EXPECT_EQ(pEntering->GetRemainingDuration(), 2.5f);
    EXPECT_EQ(Find(never)->GetRemainingDuration(), 2.5f);

    Frame(0.5f);
    EXPECT_FALSE(pEntering->IsInitialized());
    PlaceCamera(Vector(12.0f, 0.0f, -50.0f));
    Frame(0.5f);
    EXPECT_TRUE(pEntering->IsInitialized());
    EXPECT_EQ(pEntering->GetElementCount(), 3);
    EXPECT_EQ(pEntering->GetDescription().m_Matrix.GetTranslation(), Vector(12.0f, 0.0f, 0.0f));

    // The other one runs out of its 2.5 s without ever being built.
    for (int i = 0; i < 3; ++i)
    {
        // Two frames have used 1 s by now, so the passes start with 1.5, 1.0 and 0.5 s left and
        // the third frame brings it to 0. The camera at x 12 is 42 units from this effect, far
        // outside the limit of 10.
        EXPECT_TRUE(System()->IsPlaying(never)) << i;
        EXPECT_FALSE(Find(never)->IsInitialized());
        Frame(0.5f);
    }
    EXPECT_FALSE(System()->IsPlaying(never));
}

TEST_F(EffectTest, StartUpSimulationRunsWholeThirtiethsInSinglePrecision)
{
    struct Case
    {
        const char* pVariant;
        float seconds;
        int ticks;
    };
    // One tick runs for each whole step of 1/30 s, and the float value of that step lies slightly
    // above a thirtieth. Three steps thus exceed 0.1f and give 2 ticks, and 1.0 s gives 29. At 0.5
    // s the rounding along the way favours the last step and all 15 run; 0.03 s is shorter than
    // one step.
    const Case cases[] = {
        {"StartUp1", 0.1f, 2}, {"StartUp2", 1.0f, 29}, {"StartUp3", 0.5f, 15}, {"StartUp4", 0.03f, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pVariant);
        Effect* pEffect = Find(PlayAt(c.pVariant, Vector(0.0f, 0.0f, 0.0f)));
        ASSERT_NE(pEffect, nullptr);
        EXPECT_EQ(pEffect->GetDataCopy()->GetStartUpSimulationTime(), c.seconds);
        // Each element tick takes 1/30 s off the start delay, which begins at 0.
        float delay = 0.0f;
        // Subtracted step by step, not computed as ticks / 30, since the comparison below is exact
        // and the rounding must match the element's.
        for (int i = 0; i < c.ticks; ++i)
            delay -= 1.0f / 30.0f;
        for (int e = 0; e < pEffect->GetElementCount(); ++e)
            EXPECT_EQ(pEffect->GetElement(e)->GetCurrentStartDelay(), delay) << e;
    }
}

TEST_F(EffectTest, TheMinimumDistanceHoldsTheElementsPaused)
{
    const unsigned int nearId = PlayAt("Near", Vector(0.0f, 0.0f, 0.0f));
    const unsigned int plainId = PlayAt("Play", Vector(0.0f, 0.0f, 0.0f));
    Effect* pNear = Find(nearId);
    Effect* pPlain = Find(plainId);

    struct Step
    {
        float cameraX;
        int paused;
    };
    // With the effect at x 0, cameraX is the distance. The pause holds at 3 and 4, lifts at 6 and
    // returns at 3, so it is decided anew as the camera moves.
    const Step steps[] = {{3.0f, 1}, {4.0f, 1}, {6.0f, 0}, {3.0f, 1}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.cameraX);
        PlaceCamera(Vector(step.cameraX, 0.0f, -50.0f));
        Frame(1.0f / 30.0f);
        EXPECT_EQ(pNear->IsMinPaused(), step.paused);
        for (int e = 0; e < pNear->GetElementCount(); ++e)
            EXPECT_EQ(pNear->GetElement(e)->IsPaused(), step.paused);
        // No minimum distance: never paused.
        EXPECT_EQ(pPlain->IsMinPaused(), 0);
        EXPECT_EQ(pPlain->GetElement(0)->IsPaused(), 0);
    }
}

TEST_F(EffectTest, APausedEffectOutOfTimeIsTurnedOffAndUnpaused)
{
    PlaceCamera(Vector(3.0f, 0.0f, -50.0f));
    const unsigned int id = PlayAt("Near", Vector(0.0f, 0.0f, 0.0f));
    Effect* pEffect = Find(id);
    Frame(1.0f);
    ASSERT_EQ(pEffect->GetElement(0)->IsPaused(), 1);
    // Paused elements never end by themselves; the effect's own 2.5 s run out on the third frame.
    Frame(1.0f);
    EXPECT_EQ(pEffect->GetElement(0)->IsPaused(), 1);
    // Checked before this frame's render-safe update, which may already delete the ended effect.
    Engine::Instance()->TestSetDeltaSeconds(1.0f);
    // The third frame is spelled out so that it can halt after PostResolve: 2.5 s less three
    // frames of 1 s is below zero, so the effect is already turned off while pEffect can still be
    // read.
    System()->Tick(1.0f);
    System()->PostResolve();
    for (int e = 0; e < pEffect->GetElementCount(); ++e)
    {
        EXPECT_EQ(pEffect->GetElement(e)->IsPaused(), 0) << e;
        EXPECT_LE(pEffect->GetElement(e)->GetCurrentDuration(), 0.0f) << e;
    }
    // From here on pEffect may dangle, so the loop asks by id. Its 60 frames are a cap of 2 s,
    // ample for particle lives of 0.5 s, and keep a stuck effect from hanging the test.
    RenderSafeUpdate();
    // The particles die out and the effect ends.
    for (int i = 0; i < 60 && System()->IsPlaying(id); ++i)
        Frame(1.0f / 30.0f);
    EXPECT_FALSE(System()->IsPlaying(id));
}

TEST_F(EffectTest, ASnapLeavesNoTrail)
{
    Effect* pEffect = Find(PlayAt("Play", Vector(0.0f, 0.0f, 0.0f)));
    const Matrix far(Vector(40.0f, 0.0f, 0.0f));
    // A second argument of 1 snaps: previous and current matrix become equal, so no movement is
    // left between them. With 0 below, the previous matrix keeps x 40 while the effect is already
    // back at 0.
    pEffect->SetMatrix(&far, 1);
    for (int e = 0; e < pEffect->GetElementCount(); ++e)
        EXPECT_EQ(pEffect->GetElement(e)->GetPreviousCurrentMatrix(), pEffect->GetElement(e)->GetCurrentMatrix());
    const Matrix back(Vector(0.0f, 0.0f, 0.0f));
    pEffect->SetMatrix(&back, 0);
    EXPECT_EQ(pEffect->GetElement(0)->GetPreviousCurrentMatrix().GetTranslation(), Vector(40.0f, 0.0f, 0.0f));
    EXPECT_EQ(pEffect->GetDescription().m_Matrix, back);
}

TEST_F(EffectTest, ElementDataByNameIsTheLastOfThatName)
{
    Effect* pEffect = Find(PlayAt("Play", Vector(0.0f, 0.0f, 0.0f)));
    EffectAssetData* pCopy = pEffect->GetDataCopy();
    ASSERT_NE(pCopy, nullptr);
    // The name search gives the last match, here index 2, and it is case-sensitive, so "jet" finds
    // nothing.
    EXPECT_EQ(pEffect->GetElementData("Jet"), pCopy->GetElement(2));
    EXPECT_EQ(pEffect->GetElementData("Mist"), pCopy->GetElement(1));
    EXPECT_EQ(pEffect->GetElementData("jet"), nullptr);
    EXPECT_EQ(pEffect->GetElementData(1), pCopy->GetElement(1));
    // The copy is the effect's own, not the asset's.
    EXPECT_NE(pCopy, m_Assets["Play"]->GetEffectAssetData());
}

TEST_F(EffectTest, ElementsFailingPostInitializeAreDropped)
{
    // The first and last element name a frame set the effect lacks.
    Effect* pEffect = Find(PlayAt("Frameless", Vector(0.0f, 0.0f, 0.0f)));
    ASSERT_NE(pEffect, nullptr);
    // The survivor closes the gap left by the dropped first element: Mist is found at index 0.
    ASSERT_EQ(pEffect->GetElementCount(), 1);
    EXPECT_STREQ(pEffect->GetElement(0)->GetElementData()->GetName(), "Mist");
    EXPECT_EQ(pEffect->GetElement(0)->GetEffect(), pEffect);
}

TEST_F(EffectTest, AddElementPastTheArrayAssertsAndAddsNothing)
{
    Effect effect;
    alignas(16) static char s_Element[16];
    // These 16 bytes are not a constructed Element, so the test relies on AddElement refusing
    // before it reads through the pointer.
    effect.AddElement(reinterpret_cast<Element*>(s_Element));
    ExpectAssert("Effect:AddElement");
    EXPECT_EQ(effect.GetElementCount(), 0);
}

TEST_F(EffectTest, TrackingFollowsTheEntityAndItsBone)
{
    PlacedEntity* pEntity = MakeEntity("Statue", Vector(10.0f, 0.0f, 0.0f));
    // The entity turned a quarter about Z; the bone 2 up and turned a quarter about X.
    pEntity->m_World = Matrix(Math::ZVector, Math::PI * 0.5f);
    pEntity->m_World.SetTranslation(Vector(10.0f, 0.0f, 0.0f));
    Matrix bone(Math::XVector, Math::PI * 0.5f);
    bone.SetTranslation(Vector(0.0f, 2.0f, 0.0f));
    TestBones::Bones()[{pEntity, "Hand"}] = bone;
    const Matrix& world = pEntity->m_World;

    Matrix both;
    // Bone first, then entity: the quarter turn about Z carries the bone's (0, 2, 0) onto the X
    // axis, so the effect stands 2 units beside the entity's x 10.
    Math::Multiply(&both, bone, world);
    Matrix positionOnly;
    Math::Multiply(&positionOnly, Matrix(bone.GetTranslation()), world);
    Matrix boneTurn = bone;
    boneTurn.SetTranslation(Vector(0.0f, 0.0f, 0.0f));
    Matrix rotationOnly;
    Math::Multiply(&rotationOnly, boneTurn, world);
    Matrix worldTurn = world;
    worldTurn.SetTranslation(Vector(0.0f, 0.0f, 0.0f));

    struct Case
    {
        const char* pBone;
        int trackPos;
        int trackRot;
        Matrix expected;
    };
    // With a bone, the flags choose what the bone adds to the entity's matrix. Without one, they
    // choose which part of the entity's matrix is used, so both off leaves the identity.
    const Case cases[] = {
        {"Hand", 1, 1, both},
        {"Hand", 1, 0, positionOnly},
        {"Hand", 0, 1, rotationOnly},
        {"Hand", 0, 0, world},
        {"", 1, 1, world},
        {"", 1, 0, Matrix(world.GetTranslation())},
        {"", 0, 1, worldTurn},
        {"", 0, 0, Math::IdentityMatrix},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.pBone) + " " + std::to_string(c.trackPos) + std::to_string(c.trackRot));
        const unsigned int id = System()->Play(Asset("Play"), Handle(pEntity), c.pBone, c.trackPos, c.trackRot);
        Effect* pEffect = Find(id);
        ASSERT_NE(pEffect, nullptr);
        EXPECT_EQ(pEffect->GetDescription().m_Matrix, c.expected);
        EXPECT_EQ(pEffect->GetDescription().m_UseSubpart, c.pBone[0] ? 1 : 0);
        System()->Stop(id);
    }

    // Following: the entity moves, the next frame places the effect with it.
    const unsigned int id = System()->Play(Asset("Play"), Handle(pEntity), "Hand", 1, 1);
    pEntity->m_World.SetTranslation(Vector(-5.0f, 1.0f, 0.0f));
    Frame(1.0f / 30.0f);
    Matrix moved;
    Math::Multiply(&moved, bone, pEntity->m_World);
    EXPECT_EQ(Find(id)->GetDescription().m_Matrix, moved);
}

TEST_F(EffectTest, AnUnknownBoneAssertsAndUsesTheEntity)
{
    PlacedEntity* pEntity = MakeEntity("Statue", Vector(4.0f, 5.0f, 6.0f));
    const unsigned int id = System()->Play(Asset("Play"), Handle(pEntity), "Foot", 0, 0);
    // Play places it before and after building it.
    ExpectAssert("Effect:SetTrackingData: Unknown Sub part name:  Foot  Using base matrix");
    ExpectAssert("Effect:SetTrackingData: Unknown Sub part name:  Foot  Using base matrix");
    Effect* pEffect = Find(id);
    ASSERT_NE(pEffect, nullptr);
    EXPECT_EQ(pEffect->GetDescription().m_UseSubpart, 0);
    EXPECT_STREQ(pEffect->GetDescription().m_SubpartName, "Foot");
    // Both flags are 0, yet the result is the entity's matrix and not the identity: an unknown
    // bone ends up like a known bone with both flags off, not like no bone.
    EXPECT_EQ(pEffect->GetDescription().m_Matrix, pEntity->m_World);
}
} // namespace
