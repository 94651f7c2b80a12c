/*
 * Drives an EffectComponent as its host would and checks which effects it starts, keeps, moves and
 * ends. The fixture makes one entity; the tests set up components on it, bind them, call Start,
 * Stop, Tick and Resolve, and read the outcome in two places: the component's own effect handle
 * and the system's list of playing effects. The two differ for an emitter, whose copies appear in
 * the system while the component's handle stays invalid.
 */
#include "Tools/Engine/Effects/EffectComponent.h"

#include "Tools/Engine/Core/EngineServices.h"
#include "Tools/Engine/Effects/EffectElementData.h"
#include "tests/Engine/Effects/PlayingEffectsTestSupport.h"

#include <gtest/gtest.h>

using namespace Effects;

namespace
{
class EffectComponentTest : public PlayingEffectsTest
{
protected:
    void SetUp() override
    {
        PlayingEffectsTest::SetUp();
        m_pEntity = MakeEntity("Fountain", Vector(0.0f, 0.0f, 0.0f));
    }
    void TearDown() override
    {
        // Components were given m_pEntity in Init, so they are unbound, uninitialised and
        // destroyed before the base fixture takes its own state down.
        for (auto& pComponent : m_Components)
        {
            pComponent->Unbind();
            pComponent->Uninit();
        }
        m_Components.clear();
        PlayingEffectsTest::TearDown();
    }

    // The returned pointer is borrowed: m_Components owns the object, and the pointer stays valid
    // when later calls grow the vector, since only the unique_ptrs move. The single delay goes to
    // both delay arguments of SetEmitter, so copies come at an even spacing that tests can count
    // in frames.
    EffectComponent* MakeComponent(const char* pVariant, EffectComponent::Mode mode = EffectComponent::Point,
                                   const Volume& volume = Volume(), int loopCount = 0, float delay = 0.0f)
    {
        m_Components.emplace_back(new EffectComponent);
        EffectComponent* pComponent = m_Components.back().get();
        pComponent->Init("Fx", m_pEntity, true);
        // The asset first: taking one stops the component, which would end an emitter with a limit.
        pComponent->SetEffectAsset(Asset(pVariant));
        pComponent->SetEmitter(mode, volume, loopCount, delay, delay);
        pComponent->SetParentMatrix(m_pEntity->m_World);
        // An emitter is live from here: the emitter tests get their first copy from the next Run
        // without calling Start.
        pComponent->Bind();
        return pComponent;
    }

    /// One frame of the host: the component's tick and resolve.
    static void Run(EffectComponent* pComponent, float seconds)
    {
        pComponent->Tick(seconds);
        pComponent->Resolve();
    }

    PlacedEntity* m_pEntity = nullptr;
    std::vector<std::unique_ptr<EffectComponent>> m_Components;
};

TEST_F(EffectComponentTest, APlayingPointEffectIsNeverRestarted)
{
    EffectComponent* pComponent = MakeComponent("Play");
    EXPECT_EQ(pComponent->GetEffectID(), EffectsSystem::INVALID_HANDLE);
    pComponent->Start();
    const unsigned int first = pComponent->GetEffectID();
    ASSERT_NE(first, EffectsSystem::INVALID_HANDLE);
    pComponent->Start();
    EXPECT_EQ(pComponent->GetEffectID(), first);
    EXPECT_EQ(System()->GetEffectCount(), 1);

    pComponent->Stop();
    // Stop clears the handle at once, and the next Start must give a different one, so an old id
    // cannot be taken for the new effect.
    EXPECT_EQ(pComponent->GetEffectID(), EffectsSystem::INVALID_HANDLE);
    EXPECT_FALSE(System()->IsPlaying(first));
    pComponent->Start();
    EXPECT_NE(pComponent->GetEffectID(), first);
    EXPECT_TRUE(System()->IsPlaying(pComponent->GetEffectID()));

    // The effect follows the entity at each resolve.
    m_pEntity->m_World.SetTranslation(Vector(3.0f, 4.0f, 0.0f));
    pComponent->SetParentMatrix(m_pEntity->m_World);
    pComponent->Resolve();
    EXPECT_EQ(Find(pComponent->GetEffectID())->GetDescription().m_Matrix, m_pEntity->m_World);
}

TEST_F(EffectComponentTest, AVolumeEffectHandsItsVolumeToTheEffect)
{
    Volume volume;
    volume.SetDimensions(Vector(4.0f, 2.0f, 6.0f));
    EffectComponent* pComponent = MakeComponent("Play", EffectComponent::VolumeEffect, volume);
    pComponent->Start();
    const EffectDescription& description = Find(pComponent->GetEffectID())->GetDescription();
    EXPECT_EQ(description.m_UseDims, 1);
    EXPECT_EQ(description.m_Dims, volume.GetDimensions());
}

TEST_F(EffectComponentTest, AnEmitterStartsItsCopiesAndEnds)
{
    // Within the level of detail: 10 units and the box's radius.
    PlaceCamera(Vector(0.0f, 0.0f, -5.0f));
    EffectComponent* pComponent = MakeComponent("Far", EffectComponent::EffectEmitter, Volume(), 3, 1.0f);
    EXPECT_EQ(pComponent->GetLODRadius(), 10.0f);
    // Frames of 0.25 s: copies on the first, fifth and ninth, then the emitter has ended.
    const int expected[] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3};
    // A delay of 1 s is four frames of 0.25 s, which puts the copies on indices 0, 4 and 8. The
    // limit of 3 is then used up, and the last five frames must add nothing.
    for (int frame = 0; frame < 14; ++frame)
    {
        Run(pComponent, 0.25f);
        EXPECT_EQ(System()->GetEffectCount(), expected[frame]) << frame;
    }
    EXPECT_EQ(pComponent->GetCurrentLoopCount(), 3);
    // Start re-arms it for three more.
    pComponent->Start();
    for (int frame = 0; frame < 14; ++frame)
        Run(pComponent, 0.25f);
    // 3 + 3: the first copies still count after 7 s, because Run advances the component and not
    // the effects system.
    EXPECT_EQ(System()->GetEffectCount(), 6);
    // An emitter's copies are not the component's.
    EXPECT_EQ(pComponent->GetEffectID(), EffectsSystem::INVALID_HANDLE);
}

TEST_F(EffectComponentTest, AnEmitterFarFromTheCameraCountsWithoutStarting)
{
    // The camera stays where the fixture puts it, 50 units off along Z and so beyond the radius of
    // 10. Depth counts in the component's range test, while an Effect's own test measures in the
    // XY plane.
    EffectComponent* pComponent = MakeComponent("Far", EffectComponent::EffectEmitter, Volume(), 3, 1.0f);
    for (int frame = 0; frame < 8; ++frame)
        Run(pComponent, 0.25f);
    // Loops fall on frames 0 and 4, so eight frames give 2 and the ninth gives 3. A loop out of
    // range is spent, not postponed.
    EXPECT_EQ(pComponent->GetCurrentLoopCount(), 2);
    Run(pComponent, 0.25f);
    EXPECT_EQ(pComponent->GetCurrentLoopCount(), 3);
    EXPECT_EQ(System()->GetEffectCount(), 0);
}

TEST_F(EffectComponentTest, EmitterCopiesFallInsideTheBoxInTheEntitysFrame)
{
    // The quarter turn makes a mix-up of frames visible. The box's half extents are 2, 1 and 3, so
    // a copy placed 2 units along the world's X instead of the entity's would come back as 2 along
    // local Y and break the limit of 1.
    m_pEntity->m_World = Matrix(Math::ZVector, Math::PI * 0.5f);
    m_pEntity->m_World.SetTranslation(Vector(1.0f, 2.0f, 0.0f));
    PlaceCamera(Vector(1.0f, 2.0f, -5.0f));
    Volume volume;
    volume.SetDimensions(Vector(4.0f, 2.0f, 6.0f));
    // Delays of 0: one copy per resolve, never a run of them in one frame.
    EffectComponent* pComponent = MakeComponent("Far", EffectComponent::EffectEmitter, volume, 0, 0.0f);
    const Matrix& world = m_pEntity->m_World;
    for (int frame = 0; frame < 20; ++frame)
    {
        Run(pComponent, 1.0f / 30.0f);
        ASSERT_EQ(System()->GetEffectCount(), frame + 1);
        const Matrix& placed = System()->GetEffect(frame)->GetDescription().m_Matrix;
        const Vector offset = placed.GetTranslation() - world.GetTranslation();
        // Back into the entity's frame along its axes.
        float local[3];
        // Each pass is the dot product of the offset with one of the entity's axes, held in column
        // axis. This undoes the rotation without a matrix inverse, because the axes are
        // perpendicular and of unit length.
        for (int axis = 0; axis < 3; ++axis)
            local[axis] = offset.vector.x * world.matrix[0][axis] + offset.vector.y * world.matrix[1][axis] +
                          offset.vector.z * world.matrix[2][axis];
        EXPECT_LE(std::fabs(local[0]), 2.0f + 1e-5f) << frame;
        EXPECT_LE(std::fabs(local[1]), 1.0f + 1e-5f) << frame;
        EXPECT_LE(std::fabs(local[2]), 3.0f + 1e-5f) << frame;
        EXPECT_EQ(placed.GetRight(), world.GetRight()) << frame;
    }
}

TEST_F(EffectComponentTest, BothTurnOffsDoTheSame)
{
    EffectComponent* pA = MakeComponent("Play");
    EffectComponent* pB = MakeComponent("Play");
    pA->Start();
    pB->Start();
    // Taken before the turn-offs, since both clear the component's handle and the effects could
    // not be looked up through it afterwards.
    Effect* pEffectA = Find(pA->GetEffectID());
    Effect* pEffectB = Find(pB->GetEffectID());
    pA->TurnOff(0.5f);
    pB->Deactivate_TurnOff(0.5f);
    EXPECT_EQ(pA->GetEffectID(), EffectsSystem::INVALID_HANDLE);
    EXPECT_EQ(pB->GetEffectID(), EffectsSystem::INVALID_HANDLE);
    ASSERT_EQ(pEffectA->GetElementCount(), pEffectB->GetElementCount());
    for (int e = 0; e < pEffectA->GetElementCount(); ++e)
    {
        EXPECT_EQ(pEffectA->GetElement(e)->GetCurrentDuration(), 0.5f) << e;
        EXPECT_EQ(pEffectB->GetElement(e)->GetCurrentDuration(), 0.5f) << e;
    }
    // The effects die out by themselves: still playing until they do.
    EXPECT_EQ(System()->GetEffectCount(), 2);
}

TEST_F(EffectComponentTest, SetEffectAssetTakesOnlyEffectAssets)
{
    EffectComponent* pComponent = MakeComponent("Play");
    pComponent->Start();
    const unsigned int id = pComponent->GetEffectID();
    ResourceHandle* pPlay = pComponent->GetEffectAsset();

    // An entity's handle and a null are both refused without side effects: the asset, the handle
    // and the playing effect stay as they were.
    pComponent->SetEffectAsset(Handle(m_pEntity));
    pComponent->SetEffectAsset(nullptr);
    EXPECT_EQ(pComponent->GetEffectAsset(), pPlay);
    EXPECT_EQ(pComponent->GetEffectID(), id);
    EXPECT_TRUE(System()->IsPlaying(id));

    // Another effect asset: the playing one stops.
    pComponent->SetEffectAsset(Asset("Near"));
    EXPECT_EQ(pComponent->GetEffectAsset(), Asset("Near"));
    EXPECT_FALSE(System()->IsPlaying(id));
}

TEST_F(EffectComponentTest, TheEntitysEffectCommandsReachOnlyEffectComponents)
{
    EffectComponent* pComponent = MakeComponent("Play");
    pComponent->Start();
    // The commands change the playing effect's private copy of the data, so the results are read
    // there.
    EffectAssetData* pCopy = Find(pComponent->GetEffectID())->GetDataCopy();
    auto drag = [&](int e) { return static_cast<ParticleSystemElementData*>(pCopy->GetElement(e))->m_ForceDrag; };
    const float before = drag(0);

    struct Case
    {
        const char* pOperation;
        float value;
    };
    // No fade operation exists: both fades set the drag.
    const Case cases[] = {{"ModifyEffectDrag", 0.25f}, {"ModifyEffectFadeIn", 0.5f}, {"ModifyEffectFadeOut", 0.75f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pOperation);
        GetEffectsService()->ModifyEffect(pComponent, c.pOperation, "Mist", &c.value, 1);
        EXPECT_EQ(drag(1), c.value);
        EXPECT_EQ(drag(0), before);
    }

    const float gravity[3] = {1.0f, 2.0f, 3.0f};
    GetEffectsService()->ModifyEffect(pComponent, "ModifyEffectGravity", "", gravity, 3);
    EXPECT_EQ(static_cast<ParticleSystemElementData*>(pCopy->GetElement(2))->m_ForceGravity, Vector(1.0f, 2.0f, 3.0f));

    // Another kind of component is left alone.
    Component other;
    other.Init("Lamp", m_pEntity, true);
    const float value = 9.0f;
    // Both components sit on the same entity, so it is the kind of component the command is sent
    // to that keeps it from the effect.
    GetEffectsService()->ModifyEffect(&other, "ModifyEffectDrag", "", &value, 1);
    EXPECT_EQ(drag(0), before);
}
TEST_F(EffectComponentTest, LevelDataMakesAnEmitter)
{
    ResourceHandle* pAsset = Asset("Play");
    FixtureStream fixture("EffectComponents.bxml");
    ASSERT_FALSE(fixture.IsEmpty());
    ObjectSerializer serializer;
    ASSERT_TRUE(serializer.Load(fixture.Get()));
    // Not made by MakeComponent, so TearDown does not reach it and the test pairs Bind with Unbind
    // itself.
    EffectComponent loaded;
    {
        SerializerScope scope("QN.Data.Level.EffectComponentData", &serializer);
        loaded.Init(&serializer, m_pEntity);
    }
    EXPECT_STREQ(loaded.GetName(), "Sprinkler");
    EXPECT_EQ(loaded.GetEffectAsset(), pAsset);
    EXPECT_EQ(loaded.GetMode(), EffectComponent::EffectEmitter);
    EXPECT_EQ(loaded.GetVolume().GetDimensions(), Vector(2.0f, 4.0f, 4.0f));
    EXPECT_EQ(loaded.GetLoopCount(), 5);
    EXPECT_EQ(loaded.GetEffectID(), EffectsSystem::INVALID_HANDLE);
    // Nothing sets the local matrix.
    Matrix local;
    loaded.GetLocalMatrix(&local);
    EXPECT_EQ(local, Math::IdentityMatrix);
    // The asset's LOD distance (none) and the box's radius: half of |(2, 4, 4)|.
    loaded.Bind();
    // |(2, 4, 4)| = sqrt(4 + 16 + 16) = 6, half of it is 3, and the asset adds 0.
    EXPECT_EQ(loaded.GetLODRadius(), 3.0f);
    loaded.Unbind();
    EXPECT_EQ(loaded.GetEffectAsset(), nullptr);
}
} // namespace
