/*
 * Turns what triggers report into lists of strings that a test can compare. SetUp starts the
 * physics world, registers the types and creates the owner, with a listener for each name in
 * kEvents. MakeWalker and MakeTrigger add the participants and MoveWalker shifts them; Tick then
 * runs one component and flushes the channel queue, which fills EventLog, and returns what Take
 * hands over. TearDown must keep its order, because bodies and listeners hold plain pointers into
 * the fixture's objects.
 */
#pragma once
// A running world with an owner entity for triggers and "walkers": entities of registered types
// with a place in the world and a small box body that moves with them. Every event queued on the
// owner's channel is recorded as "Event(first,second)" with the resource names of both handles.
#include "tests/Engine/Physics/PhysicsTestSupport.h"

#include "Platform/Havok/Physics/hkpShapePhantom.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Input/Player.h"
#include "Tools/Engine/Physics/CollisionLayer.h"
#include "Tools/Engine/Physics/TriggerComponent.h"
#include "Tools/Engine/Physics/TriggerGateComponent.h"

#include <deque>
#include <string>
#include <vector>

class Walker : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    const Matrix* GetWorldMatrix() override { return &m_World; }
    // Argument 0 is the address of a Player pointer, which receives m_pPlayer.
    void OnPlayer(const ArgList& list) { *static_cast<Player**>(list.GetPointer(0)) = m_pPlayer; }

    // The walker's place is kept twice, here and in m_pBody, so it should be changed through
    // MoveWalker, which sets both.
    Matrix m_World = Math::IdentityMatrix;
    Component m_Body;
    // Holds the reference that came with new; RemoveWalker gives it back.
    hkpRigidBody* m_pBody = nullptr;
    Player* m_pPlayer = nullptr;
};

// Differs from Walker only in its registered type, for tests in which the type matters.
class Runner : public Walker
{
    VQ_DECLARE_RESOURCE_TYPE()
};

// The returned reference stays valid because a deque does not move its elements when one is added
// at the end, as a vector might. Each call adds another signature, kept until the program ends.
inline const ArgSig& PairSig(const char* pName)
{
    static std::deque<ArgSig> s_Sigs;
    s_Sigs.emplace_back(pName, typeid(ResourceHandle*), typeid(ResourceHandle*));
    return s_Sigs.back();
}

class EventLog
{
public:
    void OnEvent(const ArgList& list)
    {
        m_Events.push_back(std::string(list.GetName()) + "(" + Name(list.GetResourceHandle(0)) + "," +
                           Name(list.GetResourceHandle(1)) + ")");
    }
    static std::string Name(ResourceHandle* pHandle)
    {
        return pHandle && pHandle->m_pResource ? pHandle->m_pResource->GetName() : "?";
    }
    std::vector<std::string> Take()
    {
        // The swap leaves the log empty, so each call returns just the events since the previous
        // one.
        std::vector<std::string> events;
        events.swap(m_Events);
        return events;
    }

    std::vector<std::string> m_Events;
};

typedef std::vector<std::string> Events;

class TriggerTest : public PhysicsTest
{
protected:
    // Events with other names are not logged, so a new one has to be added here before a test can
    // expect it.
    static constexpr const char* kEvents[] = {"Entered", "Exited", "EnteredA", "ExitedA", "EnteredB", "ExitedB"};

    void SetUp() override
    {
        PhysicsTest::SetUp();
        InitWorld();
        Entity::Register();
        Walker::Register();
        Runner::Register();
        Component::Register();
        TriggerComponent::Register();
        TriggerGateComponent::Register();
        m_pOwner = new Entity;
        m_pOwner->Init("Owner", false);
        ResourceSystem::Instance()->AddResource(m_pOwner);
        m_pOwner->SetState(ObjectState::Activate());
        for (const char* pEvent : kEvents)
            m_pOwner->GetChannel()->AddEventListener(EventMap<EventLog>(PairSig(pEvent), &m_Log, &EventLog::OnEvent));
    }

    void TearDown() override
    {
        // The listeners go first, so the exits caused by disabling the owner are not logged and
        // its channel keeps no pointer to m_Log.
        for (const char* pEvent : kEvents)
            m_pOwner->GetChannel()->RemoveEventListener(
                EventMap<EventLog>(PairSig(pEvent), &m_Log, &EventLog::OnEvent));
        // Switched off first, as unbinding would: the triggers let go of their members.
        m_pOwner->Enable(false);
        ResourceSystem::Instance()->RemoveResource(m_pOwner);
        m_pOwner->Uninit();
        delete m_pOwner;
        for (Walker* pWalker : m_Walkers)
            RemoveWalker(pWalker);
        m_Walkers.clear();
        ResourceSystem::Instance()->FlushChannelQueue();
        PhysicsTest::TearDown();
    }

    // T must be Walker or derive from it. The walker goes into m_Walkers and is deleted in
    // TearDown, so a test only borrows the pointer.
    template <class T = Walker> T* MakeWalker(const char* pName, float x, float y, float z)
    {
        T* pWalker = new T;
        pWalker->Init(pName, false);
        ResourceSystem::Instance()->AddResource(pWalker);
        pWalker->SetState(ObjectState::Activate());
        pWalker->m_Body.Init("Body", pWalker, true);
        hkVector4 halfExtents;
        // These are half extents: the body is a cube 0.2 wide.
        halfExtents.set(0.1f, 0.1f, 0.1f);
        hkpShape* pShape = new hkpBoxShape(halfExtents, 0.0f);
        hkpRigidBodyCinfo info;
        info.m_shape = pShape;
        // A keyframed body is not moved by gravity or contacts, so it stays where MoveWalker puts
        // it.
        info.m_motionType = hkpMotion::MOTION_KEYFRAMED;
        info.m_collisionFilterInfo = hkpGroupFilter::calcFilterInfo(CollisionLayer_CharacterProxy);
        pWalker->m_pBody = new hkpRigidBody(info);
        // The body holds its own reference to the shape by now; this drops the one from new.
        pShape->removeReference();
        // The body stores the address of m_Body, so the walker has to outlive it.
        pWalker->m_pBody->addProperty(PhysicsSystem::kComponentProperty, hkpPropertyValue(&pWalker->m_Body));
        GetWorld()->addEntity(pWalker->m_pBody);
        MoveWalker(pWalker, x, y, z);
        m_Walkers.push_back(pWalker);
        return pWalker;
    }

    static void MoveWalker(Walker* pWalker, float x, float y, float z)
    {
        pWalker->m_World.SetTranslation(Vector(x, y, z));
        hkVector4 position;
        position.set(x, y, z);
        pWalker->m_pBody->setPosition(position);
    }

    /// Answers the "Player" property of the walker's channel with the player.
    static void GivePlayer(Walker* pWalker, Player* pPlayer)
    {
        // Pass a player that is not null: RemoveWalker takes a set m_pPlayer as the sign that the
        // property was added and must be removed.
        pWalker->m_pPlayer = pPlayer;
        pWalker->GetChannel()->AddGetProperty(
            PropertyMap<Walker>(ArgSig("Player", typeid(Player**)), pWalker, &Walker::OnPlayer));
    }

    // Leaves m_Walkers alone, since TearDown calls it while looping over that list. A test that
    // calls it directly must erase the entry itself, or the walker would be deleted twice.
    void RemoveWalker(Walker* pWalker)
    {
        if (pWalker->m_pPlayer)
            pWalker->GetChannel()->RemoveGetProperty(
                PropertyMap<Walker>(ArgSig("Player", typeid(Player**)), pWalker, &Walker::OnPlayer));
        // The body leaves the world before the walker is deleted, because its property points at
        // the walker's m_Body.
        if (pWalker->m_pBody->getWorld())
            pWalker->m_pBody->getWorld()->removeEntity(pWalker->m_pBody);
        pWalker->m_pBody->removeReference();
        ResourceSystem::Instance()->RemoveResource(pWalker);
        pWalker->Uninit();
        delete pWalker;
    }

    /// A code-made trigger owned by the owner entity, placed at the owner (identity) and in the world.
    TriggerComponent* MakeTrigger(const Volume& volume, const char* pPlayerFilter = "None",
                                  const char* pEntityFilter = "None")
    {
        Trigger trigger;
        trigger.SetVolume(volume);
        TriggerComponent* pTrigger = new TriggerComponent;
        pTrigger->Init(trigger, m_pOwner, TriggerComponent::PlayerFilterTypeFromString(pPlayerFilter), pEntityFilter);
        m_pOwner->AddComponent(pTrigger);
        pTrigger->SetWorldMatrix(&Math::IdentityMatrix);
        pTrigger->StateChanged();
        return pTrigger;
    }

    /// Ticks the component, then delivers what was queued.
    template <class T> Events Tick(T* pComponent)
    {
        pComponent->Tick(1.0f / 60.0f);
        return Flush();
    }

    Events Flush()
    {
        ResourceSystem::Instance()->FlushChannelQueue();
        return m_Log.Take();
    }

    // Returns a borrowed handle: the reference is released at once, so the caller must not release
    // it again and may use it only while something else keeps the handle alive.
    static ResourceHandle* Handle(Resource* pResource)
    {
        ResourceHandle* pHandle = pResource->GetHandle();
        pHandle->Release();
        return pHandle;
    }

    Entity* m_pOwner = nullptr;
    std::vector<Walker*> m_Walkers;
    EventLog m_Log;
};

inline constexpr const char* TriggerTest::kEvents[];
