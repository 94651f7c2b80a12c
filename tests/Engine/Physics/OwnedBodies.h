#pragma once
// Entities in the resource system and kit bodies owned by their components, for tests that map kit
// objects back to entities. Bodies are not added to a world.
#include "Platform/Havok/Physics/hkpPrimitiveShapes.h"
#include "Platform/Havok/Physics/hkpRigidBody.h"
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Physics/PhysicsSystem.h"

#include <deque>
#include <memory>

template <class TEntity> class OwnedBodies
{
public:
    ~OwnedBodies() { Clear(); }

    /// Bodies go first: they may name components of the entities.
    void Clear()
    {
        m_Bodies.clear();
        for (TEntity& entity : m_Entities)
        {
            ResourceSystem::Instance()->RemoveResource(&entity);
            entity.Uninit();
        }
        m_Entities.clear();
    }

    TEntity* MakeEntity(const char* pName)
    {
        m_Entities.emplace_back();
        m_Entities.back().Init(pName, false);
        ResourceSystem::Instance()->AddResource(&m_Entities.back());
        return &m_Entities.back();
    }

    /// A unit box owned by `pComponent` (by none when null), kept until `Clear`.
    hkpRigidBody* MakeBody(Component* pComponent)
    {
        hkVector4 halfExtents;
        halfExtents.set(0.5f, 0.5f, 0.5f);
        hkpShape* pShape = new hkpBoxShape(halfExtents, 0.0f);
        hkpRigidBodyCinfo info;
        info.m_shape = pShape;
        hkpRigidBody* pBody = new hkpRigidBody(info);
        pShape->removeReference();
        if (pComponent)
            pBody->addProperty(PhysicsSystem::kComponentProperty, hkpPropertyValue(pComponent));
        m_Bodies.emplace_back(pBody, [](hkpRigidBody* p) { p->removeReference(); });
        return pBody;
    }

    /// The entity's handle, which the entity itself keeps alive (`GetHandle` adds a reference).
    static ResourceHandle* Handle(Resource* pEntity)
    {
        ResourceHandle* pHandle = pEntity->GetHandle();
        pHandle->Release();
        return pHandle;
    }

private:
    std::deque<TEntity> m_Entities;
    std::deque<std::unique_ptr<hkpRigidBody, void (*)(hkpRigidBody*)>> m_Bodies;
};
