/*
 * Entities leaving the broad phase are only queued in the callback, each with one reference, and
 * Flush later changes them inside a write mark on the world and gives the references back.
 * Whatever is still queued at destruction is released there.
 */
#include "Tools/Engine/Physics/BroadphaseBorder.h"

#include "Platform/Havok/Physics/hkpWorld.h"
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Physics/PhysicsSystem.h"

BroadphaseBorder::BroadphaseBorder(hkpWorld* pWorld)
    : hkpBroadPhaseBorder(pWorld, hkpWorldCinfo::BROADPHASE_BORDER_ASSERT), m_pWorld(pWorld)
{
    m_OutOfBounds.Init(MAX_OUT_OF_BOUNDS, 0, 0x7FFFFFFF);
}

BroadphaseBorder::~BroadphaseBorder()
{
    for (int i = 0; i < m_OutOfBounds.GetSize(); ++i)
        m_OutOfBounds.Get(i)->removeReference();
    m_OutOfBounds.UnInit();
}

void BroadphaseBorder::maxPositionExceededCallback(hkpEntity* pEntity)
{
    // The duplicate test keeps it at one reference per queued entity, which the single
    // removeReference in Flush or the destructor balances.
    if (m_OutOfBounds.GetSize() >= MAX_OUT_OF_BOUNDS || m_OutOfBounds.Contains(pEntity))
        return;
    pEntity->addReference();
    m_OutOfBounds.Add(pEntity);
}

void BroadphaseBorder::Flush()
{
    if (m_OutOfBounds.GetSize() == 0)
        return;
    m_pWorld->markForWrite();
    for (int i = 0; i < m_OutOfBounds.GetSize(); ++i)
    {
        hkpEntity* pEntity = m_OutOfBounds.Get(i);
        pEntity->setMotionType(hkpMotion::MOTION_FIXED, HK_ENTITY_ACTIVATION_DO_ACTIVATE,
                               HK_UPDATE_FILTER_ON_ENTITY_FULL_CHECK);
        Component* pComponent =
            static_cast<Component*>(pEntity->getProperty(PhysicsSystem::kComponentProperty).getPtr());
        if (pComponent)
        {
            char identifier[260];
            VQASSERT(false, "Component (%s) left broad phase border",
                     pComponent->GetIdentifier(identifier, sizeof(identifier)));
        }
        // Last use of the entity: this may be its final reference, so the property and motion type
        // are dealt with first.
        pEntity->removeReference();
    }
    m_pWorld->unmarkForWrite();
    m_OutOfBounds.Clear();
}
