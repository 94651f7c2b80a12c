#include "Tools/Engine/Physics/PhysicsModel.h"

#include "Tools/Engine/Core/ResourceHandle.h"

#include <cmath>

namespace
{
const Vector kUnitCenter(0.0f, 0.0f, 0.0f);
const Vector kUnitHalf(0.5f, 0.5f, 0.5f);
} // namespace

PhysicsModel::PhysicsModel(Resource* pParentResource, const Vector& scale, const Vector& position)
    : Renderable(pParentResource), m_WorldMatrix(Math::IdentityMatrix), m_Scale(scale), m_Position(position)
{
}

PhysicsModel::~PhysicsModel()
{
    Uninit();
}

void PhysicsModel::Init(ResourceHandle* pModelHandle)
{
    m_pModelResourceHandle = pModelHandle;
    m_WorldMatrix = Math::IdentityMatrix;
}

void PhysicsModel::Uninit()
{
    for (ResourceHandle*& pHandle : m_pMaterialResourceHandle)
        if (pHandle)
        {
            pHandle->Release();
            pHandle = nullptr;
        }
    if (m_pModelResourceHandle)
    {
        m_pModelResourceHandle->Release();
        m_pModelResourceHandle = nullptr;
    }
}

void PhysicsModel::SetMaterialResourceHandle(unsigned int index, ResourceHandle* pHandle)
{
    if (index >= kMaxMaterials)
        return;
    if (pHandle)
        pHandle->AddRef();
    if (m_pMaterialResourceHandle[index])
        m_pMaterialResourceHandle[index]->Release();
    m_pMaterialResourceHandle[index] = pHandle;
}

ResourceHandle* PhysicsModel::GetMaterialResourceHandle(unsigned int index) const
{
    return index < kMaxMaterials ? m_pMaterialResourceHandle[index] : nullptr;
}

float PhysicsModel::GetBoundingBox(const Vector** ppCenter, const Vector** ppExtents)
{
    *ppCenter = &kUnitCenter;
    *ppExtents = &kUnitHalf;
    return std::sqrt(0.75f);
}

void PhysicsModel::Update(const Matrix& physicsMatrix)
{
    Matrix local;
    Math::Scale(&local, m_Scale);
    local.SetTranslation(m_Position);
    Math::Multiply(&m_WorldMatrix, local, physicsMatrix);
}
