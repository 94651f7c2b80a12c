/*
 * Plays effects through the effects system and checks what becomes of them from start to deletion.
 * Play returns an id by which the later calls find the effect; 0 means that nothing was started.
 * An effect that ends leaves the playing ones first and then waits in a delete queue until the
 * render-safe update empties it, so several tests compare both counts. Modifiers write to the
 * playing effect's own copy of the asset's data, and changes to what is drawn wait in lists for
 * that same update.
 */
#include "Tools/Engine/Effects/EffectsSystem.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Effects/EffectElementData.h"
#include "tests/Engine/Effects/PlayingEffectsTestSupport.h"

#include <gtest/gtest.h>

using namespace Effects;

namespace
{
class EffectsSystemTest : public PlayingEffectsTest
{
protected:
    // Starts the asset at the identity matrix with no entity to follow; the result is the new id,
    // or 0 when the system refuses.
    unsigned int Play(const char* pVariant) { return System()->Play(Asset(pVariant), nullptr, &Math::IdentityMatrix); }
    bool Drawn(Renderable* pRenderable)
    {
        // The list is fetched again on each call, so the answer holds for this moment. The pointer
        // is compared and not followed, which lets a test ask about an element whose effect has
        // already ended.
        ContainerList<Renderable*> list(16);
        m_pRender->GetRenderables(&list);
        return list.Contains(pRenderable);
    }
};

TEST_F(EffectsSystemTest, IdsCountFromOneAndAFailedPlayUsesNone)
{
    // Fixes the counter so that the ids below can be compared as exact numbers.
    System()->TestSetNextID(1);
    EXPECT_EQ(Play("Play"), 1u);
    // A refused element kind fails the effect; no asset plays nothing.
    ResourceHandle* pSparse = Asset("Sparse");
    ExpectAssert("No matching enum found for ribbon");
    ExpectAssert("No matching enum found for Stretch");
    ExpectAssert("Unknown Element Type:  QN.Data.Asset.Effect.SparkleElementData");
    // Both refusals return 0 and leave the counter alone, which is why the next good play gets 2
    // and not 4.
    EXPECT_EQ(System()->Play(pSparse, nullptr, &Math::IdentityMatrix), 0u);
    EXPECT_EQ(System()->Play(nullptr, nullptr, &Math::IdentityMatrix), 0u);
    EXPECT_EQ(Play("Play"), 2u);
    // Counts the two plays that succeeded; the refused ones left nothing behind.
    EXPECT_EQ(System()->GetEffectCount(), 2);
    // Past the last id the counter skips the invalid one.
    System()->TestSetNextID(0xFFFFFFFFu);
    EXPECT_EQ(Play("Play"), 0xFFFFFFFFu);
    // Adding one to 0xFFFFFFFF wraps an unsigned int to 0, the value that reports a failed play,
    // so the counter has to move on to 1.
    EXPECT_EQ(Play("Play"), 1u);
}

TEST_F(EffectsSystemTest, DisableEffectsRefusesPlaysAndStopsThePlayingOnes)
{
    const unsigned int id = Play("Play");
    ASSERT_NE(id, 0u);
    // The switch refuses new plays at once, but an effect that is already playing stays until the
    // next frame.
    SetRegistry("Disable Effects", true);
    EXPECT_EQ(Play("Play"), 0u);
    EXPECT_EQ(System()->PlayCameraEffect(Asset("Play")), 0u);
    EXPECT_TRUE(System()->IsPlaying(id));
    Frame(1.0f / 30.0f);
    EXPECT_FALSE(System()->IsPlaying(id));
    EXPECT_EQ(System()->GetEffectCount(), 0);
    // One frame both stops the effect and empties the delete queue, so neither count keeps a trace
    // of it.
    EXPECT_EQ(System()->GetQueuedForDeleteCount(), 0);
}

TEST_F(EffectsSystemTest, StopOfAnUnknownIdChangesNothing)
{
    const unsigned int id = Play("Play");
    // One effect is playing, so an id 100 higher belongs to none. Each call reports this by
    // returning false, and the counts show that the real effect was left alone.
    EXPECT_FALSE(System()->Stop(id + 100));
    EXPECT_FALSE(System()->TurnOff(id + 100, 1.0f));
    EXPECT_FALSE(System()->UpdateMatrix(id + 100, &Math::IdentityMatrix));
    EXPECT_EQ(System()->GetEffectCount(), 1);
    EXPECT_EQ(System()->GetQueuedForDeleteCount(), 0);
    EXPECT_TRUE(System()->Stop(id));
    // The first Stop took the effect out of the playing ones, so its id is now as unknown as a
    // made-up one.
    EXPECT_FALSE(System()->Stop(id));
}

TEST_F(EffectsSystemTest, AFinishedEffectLeavesInPostResolveAndGoesInTheRenderSafeUpdate)
{
    const unsigned int id = Play("Play");
    Effect* pEffect = Find(id);
    Renderable* pElement = pEffect->GetElement(0);
    EXPECT_TRUE(Drawn(pElement));
    // Without the system's tick the frame does not advance the effects.
    System()->PostResolve();
    // The full length is still left: 2 seconds of play plus 0.5 for the last particles.
    EXPECT_EQ(pEffect->GetRemainingDuration(), 2.5f);

    Engine::Instance()->TestSetDeltaSeconds(1.0f / 30.0f);
    int frames = 0;
    // The limit of 200 frames ends the loop if the effect never finishes; 2.5 seconds at 30 frames
    // a second need about 75.
    while (System()->IsPlaying(id) && frames < 200)
    {
        // The render-safe update comes first in each round. After PostResolve it would empty the
        // delete queue in the very frame the effect ends, and the count of 1 below could not be
        // seen.
        RenderSafeUpdate();
        System()->Tick(1.0f / 30.0f);
        System()->PostResolve();
        ++frames;
    }
    ASSERT_FALSE(System()->IsPlaying(id));
    // Two seconds of play and half a second for the last particles.
    EXPECT_GT(frames, 70);
    EXPECT_EQ(System()->GetQueuedForDeleteCount(), 1);
    // The element is out of the scene while its effect still waits for deletion. From the next
    // update on, neither pointer may be followed.
    EXPECT_FALSE(Drawn(pElement));
    RenderSafeUpdate();
    EXPECT_EQ(System()->GetQueuedForDeleteCount(), 0);
}

TEST_F(EffectsSystemTest, ModifyEffectDragChangesTheNamedParticleElements)
{
    // One name to look for, and for each of the three elements whether its drag should change. An
    // empty name selects them all.
    struct Case
    {
        const char* pName;
        bool changed[3];
    };
    const Case cases[] = {
        {"", {true, true, true}},
        {"Mist", {false, true, false}},
        // The last of the name only, as the lookup by name gives.
        {"Jet", {false, false, true}},
        {"Nobody", {false, false, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        // A new effect for each case starts with a fresh copy of the asset's data, so a change
        // made by one case can't show up in the next.
        const unsigned int id = Play("Play");
        EffectAssetData* pCopy = Find(id)->GetDataCopy();
        System()->ModifyEffectDrag(id, c.pName, 0.5f);
        for (int e = 0; e < 3; ++e)
        {
            auto* pData = static_cast<ParticleSystemElementData*>(pCopy->GetElement(e));
            // The comparison works both ways: a named element must have the new value, and the
            // others must not have it.
            EXPECT_EQ(pData->m_ForceDrag == 0.5f, c.changed[e]) << e;
        }
    }
    // The asset's own data never changes.
    auto* pAssetData = static_cast<ParticleSystemElementData*>(m_Assets["Play"]->GetEffectAssetData()->GetElement(1));
    EXPECT_NE(pAssetData->m_ForceDrag, 0.5f);

    System()->ModifyEffectDrag(12345, "", 0.5f);
    ExpectAssert("EffectSystem:ModifyEffectDrag: Effect not found.");
}

TEST_F(EffectsSystemTest, TheOtherModifiersSetTheirValues)
{
    const unsigned int id = Play("Play");
    // Element 1 is the one that the name "Mist" selects, as the drag cases above show.
    auto* pData = static_cast<ParticleSystemElementData*>(Find(id)->GetDataCopy()->GetElement(1));
    Vector gravity(1.0f, 2.0f, 3.0f);
    // Every value is different, so a swapped minimum and maximum, or a modifier that writes to
    // another's field, would show.
    System()->ModifyEffectEmissionRate(id, "Mist", 3.0f, 4.0f);
    System()->ModifyEffectGravity(id, "Mist", &gravity);
    System()->ModifyEffectEmissionSpeed(id, "Mist", 5.0f, 6.0f);
    System()->ModifyEffectLifeSpan(id, "Mist", 7.0f, 8.0f);
    System()->ModifyEffectRotationDrag(id, "Mist", 0.25f);
    System()->ModifyEffectRotationSpeed(id, "Mist", 9.0f, 10.0f);
    EXPECT_EQ(pData->m_EmissionRateMin, 3.0f);
    EXPECT_EQ(pData->m_EmissionRateMax, 4.0f);
    EXPECT_EQ(pData->m_ForceGravity, gravity);
    EXPECT_EQ(pData->m_EmissionSpeedMin, 5.0f);
    EXPECT_EQ(pData->m_EmissionSpeedMax, 6.0f);
    EXPECT_EQ(pData->m_LifeSpanMin, 7.0f);
    EXPECT_EQ(pData->m_LifeSpanMax, 8.0f);
    EXPECT_EQ(pData->m_RotationDrag, 0.25f);
    EXPECT_EQ(pData->m_RotationSpeedMin, 9.0f);
    EXPECT_EQ(pData->m_RotationSpeedMax, 10.0f);
    System()->ModifyEffectSize(99, "Mist", 1.0f, 2.0f);
    ExpectAssert("EffectSystem:ModifyEffectSize: Effect not found.");
}

TEST_F(EffectsSystemTest, FindEffectComparesTheFlagsSwapped)
{
    PlacedEntity* pEntity = MakeEntity("Lamp", Vector(1.0f, 0.0f, 0.0f));
    ResourceHandle* pAsset = Asset("Play");
    const unsigned int still1 = System()->Play(pAsset, Handle(pEntity), "", 0, 0);
    const unsigned int still2 = System()->Play(pAsset, Handle(pEntity), "", 0, 0);
    const unsigned int moving = System()->Play(pAsset, Handle(pEntity), "", 1, 0);
    // Same asset but no entity, so the searches below must leave it out.
    const unsigned int elsewhere = Play("Play");
    ASSERT_NE(elsewhere, 0u);

    ContainerList<unsigned int>* pFound = System()->FindEffect(pAsset, Handle(pEntity), "", 0, 0);
    ASSERT_EQ(pFound->GetSize(), 2);
    // Matches come in the order in which they were played.
    EXPECT_EQ((*pFound)[0], still1);
    EXPECT_EQ((*pFound)[1], still2);
    // The position-tracking flag is the last argument.
    pFound = System()->FindEffect(pAsset, Handle(pEntity), "", 0, 1);
    ASSERT_EQ(pFound->GetSize(), 1);
    EXPECT_EQ((*pFound)[0], moving);
    // These are the flags exactly as Play got them for the moving effect, and they find nothing:
    // Play's (1, 0) has to be searched for as (0, 1).
    EXPECT_EQ(System()->FindEffect(pAsset, Handle(pEntity), "", 1, 0)->GetSize(), 0);
}

TEST_F(EffectsSystemTest, QueuedRenderableChangesWaitForTheRenderSafeUpdate)
{
    Effect* pEffect = Find(Play("Play"));
    // An element queued by hand stands for a child a particle spawned.
    Element* pChild = pEffect->GetElement(1);
    // Playing the effect already put this element in the scene, so it is taken out first;
    // otherwise the later check that it is drawn would prove nothing.
    m_pRender->RemoveRenderable(pChild);
    pEffect->AddRenderableElement(pChild);
    EXPECT_EQ(pEffect->WantsRenderSafeRenderListUpdates(), 1);
    // Filling the effect's own list is not enough: the effect must also be queued with the system,
    // which then works through the list at the next update.
    System()->QueueEffectForRenderablesUpdate(pEffect);
    EXPECT_FALSE(Drawn(pChild));
    RenderSafeUpdate();
    EXPECT_TRUE(Drawn(pChild));

    // Removals go first, so an addition queued between two removals stands.
    pEffect->RemoveRenderableElement(pChild);
    pEffect->AddRenderableElement(pChild);
    pEffect->RemoveRenderableElement(pChild);
    System()->QueueEffectForRenderablesUpdate(pEffect);
    RenderSafeUpdate();
    // The calls were remove, add, remove. In call order the child would end up out of the scene;
    // with both removals done first, the addition comes last and it stays.
    EXPECT_TRUE(Drawn(pChild));
    // Both lists are emptied once applied, so a later update doesn't repeat the changes.
    EXPECT_EQ(pEffect->GetRenderAddList()->GetSize(), 0);
    EXPECT_EQ(pEffect->GetRenderRemoveList()->GetSize(), 0);
}
TEST_F(EffectsSystemTest, AReloadedAssetRebuildsItsEffectsAndAnUnloadedOneDropsThem)
{
    const unsigned int id = Play("Play");
    ResourceHandle* pNear = Asset("Near");
    // Read before the play, so the difference is the one reference that the effect itself holds.
    const unsigned int nearRefs = pNear->GetRefCount();
    const unsigned int other = Play("Near");
    // A playing effect keeps its asset's handle alive: the caller's may go with its package first.
    EXPECT_EQ(pNear->GetRefCount(), nearRefs + 1);
    Effect* pEffect = Find(id);
    // A change to the effect's own copy, which a rebuild from the asset undoes.
    System()->ModifyEffectDrag(id, "", 0.5f);

    Channel* pChannel = ResourceSystem::Instance()->GetChannel();
    pChannel->SendEvent(ArgList("AssetReloaded", Asset("Play")));
    // Rebuilt in place from its description, with the same id and place, and back in the scene.
    EXPECT_EQ(Find(id), pEffect);
    EXPECT_TRUE(pEffect->IsInitialized());
    EXPECT_NE(static_cast<ParticleSystemElementData*>(pEffect->GetDataCopy()->GetElement(0))->m_ForceDrag, 0.5f);
    EXPECT_EQ(pEffect->GetElementCount(), 3);
    EXPECT_TRUE(Drawn(pEffect->GetElement(0)));
    EXPECT_EQ(pEffect->GetDescription().m_Matrix, Math::IdentityMatrix);
    // Lets anything the rebuild left waiting go first, so that the count of 1 below stands for the
    // "Near" effect alone.
    RenderSafeUpdate();

    // The "Near" asset leaves: its effect goes, the other stays.
    ResourceSystem::Instance()->RemoveResource(m_Assets["Near"].get());
    pChannel->SendEvent(ArgList("PackageUnloaded", "Sample", "Engine"));
    EXPECT_FALSE(System()->IsPlaying(other));
    EXPECT_TRUE(System()->IsPlaying(id));
    EXPECT_EQ(System()->GetQueuedForDeleteCount(), 1);
    RenderSafeUpdate();
    // The reference is checked after the update that deletes the effect, when the count is back to
    // its value before the play.
    EXPECT_EQ(pNear->GetRefCount(), nearRefs);
    // Puts the asset back, so the fixture ends with the same resources registered as it started
    // with.
    ResourceSystem::Instance()->AddResource(m_Assets["Near"].get());
}
TEST_F(EffectsSystemTest, ACameraEffectFollowsTheCameraAndIsAlwaysVisible)
{
    // Started where the camera is; each frame it takes the camera's matrix.
    const unsigned int id = System()->PlayCameraEffect(Asset("Far"));
    Effect* pEffect = Find(id);
    ASSERT_NE(pEffect, nullptr);
    EXPECT_TRUE(pEffect->IsInitialized());
    EXPECT_EQ(pEffect->GetDescription().m_CameraEffect, 1);
    EXPECT_EQ(pEffect->GetElement(0)->GetRenderType(), Renderable::RenderType_AlwaysVisible);
    // The camera moves after the play began, so a matrix taken just once at the start would fail
    // the check.
    PlaceCamera(Vector(3.0f, 4.0f, -50.0f));
    Frame(1.0f / 30.0f);
    EXPECT_EQ(pEffect->GetDescription().m_Matrix, m_pCamera->GetWorldMatrix());
    // Found for its asset without a tracked resource.
    EXPECT_EQ(System()->FindEffect(Asset("Far"), nullptr, "", 1, 1)->GetSize(), 1);

    // A plain effect moved by position keeps its turn.
    Matrix turned(Math::ZVector, 1.0f);
    const unsigned int moved = System()->Play(Asset("Play"), nullptr, &turned);
    Vector to(3.0f, 4.0f, 5.0f);
    EXPECT_TRUE(System()->UpdatePosition(moved, to));
    // The expected matrix keeps the turn of one radian about Z and replaces the translation alone.
    turned.SetTranslation(to);
    EXPECT_EQ(Find(moved)->GetDescription().m_Matrix, turned);
}
} // namespace
