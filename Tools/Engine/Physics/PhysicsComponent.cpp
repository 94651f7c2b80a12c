/*
 * Turns the stored settings of an entity's physics into a live body and, for a rendered volume, up
 * to three debug models. Either Init fills the fields and settles m_Type; Bind then builds the
 * body class that type selects, welds its mesh if asked and makes the models. StateChanged moves
 * the body in and out of the world together with its models, while UpdateRenderableModels carries
 * the models along when the body moves. Unbind frees what Bind built but keeps the settings and
 * asset handles, which Uninit releases. m_Type is shared by Bind, FreeBody and the typed getters,
 * and must keep matching the object behind m_pPhysicsBase.
 */
#include "Tools/Engine/Physics/PhysicsComponent.h"

#include "Platform/Havok/Physics/hkpMeshShapes.h"
#include "Platform/Havok/Physics/hkpMoppBvTreeShape.h"
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"
#include "Tools/Engine/Physics/PhysicsModel.h"
#include "Tools/Engine/Physics/RigidBody.h"
#include "Tools/Engine/Physics/ShapeBodies.h"
#include "Tools/Engine/Render/RenderSystem.h"

#include <cstring>

Component::DefaultSerializer<PhysicsComponent> PhysicsComponent::s_Serializer("QN.Data.Level.PhysicsComponentData");

VQ_DEFINE_COMPONENT_TYPE(PhysicsComponent, "PhysicsComponent", "Component", &PhysicsComponent::s_Serializer)

PhysicsComponent::~PhysicsComponent()
{
    // Normally unbound first; a component freed while bound still frees its body and models.
    FreeBody();
    FreeModels();
}

// Shared by Unbind and the destructor. The pointer is cleared at the end, so a second call returns
// at once and the usual Unbind followed by destruction frees the body a single time.
void PhysicsComponent::FreeBody()
{
    if (!m_pPhysicsBase)
        return;
    m_pPhysicsBase->Uninit();
    // The bodies have no virtual destructor: free each as the class it was made as (which is its
    // complete type, so the compiler's warning about deleting through a base does not apply).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdelete-non-virtual-dtor"
    switch (m_Type)
    {
    // Each case must name the class that Bind created for the same type, because the delete runs
    // that class's destructor with no virtual dispatch to correct a mismatch. A new body type
    // needs a case both here and in Bind.
    case TypeShapePhantom:
        delete static_cast<ShapePhantom*>(m_pPhysicsBase);
        break;
    case TypeShapeRigidBody:
        delete static_cast<ShapeRigidBody*>(m_pPhysicsBase);
        break;
    case TypeCharacterProxy:
        delete static_cast<CharacterProxy*>(m_pPhysicsBase);
        break;
    // Covers TypeRigidBody, which Bind stores once it has built a body from an asset.
    default:
        delete static_cast<RigidBody*>(m_pPhysicsBase);
        break;
    }
#pragma GCC diagnostic pop
    m_pPhysicsBase = nullptr;
    // Dropped only after the body is gone, because the welded shape reads its vertices and indices
    // straight from this mesh's arrays.
    if (m_pWeldedMesh)
    {
        m_pWeldedMesh->removeReference();
        m_pWeldedMesh = nullptr;
    }
}

// Setting the count back to zero makes a repeated call do nothing, which the destructor relies on
// after Unbind. The handle is fetched before Uninit and released after the delete, so the model
// has its handle for its whole life.
void PhysicsComponent::FreeModels()
{
    RenderSystem* pRenderSystem = RenderSystem::Instance();
    for (int i = 0; i < m_NumModels; ++i)
    {
        PhysicsModel* pModel = m_pModelsArray[i];
        // A component unbound while shown must not leave a freed renderable registered.
        if (pRenderSystem)
            pRenderSystem->RemoveRenderable(pModel);
        // The model only borrows its handle; the reference CreateModels took is let go here.
        ResourceHandle* pModelHandle = pModel->GetModelResourceHandle();
        pModel->Unbind();
        pModel->Uninit();
        delete pModel;
        if (pModelHandle)
            pModelHandle->Release();
        m_pModelsArray[i] = nullptr;
    }
    m_NumModels = 0;
}

void PhysicsComponent::Init(ObjectSerializer* pSerializer, Resource* pParent)
{
    {
        // The scope covers just the base class's Init, so the base fields are read under
        // Component's namespace and the reads below it are back in this component's own.
        SerializerScope scope(Component::GetNamespace(), pSerializer);
        Component::Init(pSerializer, pParent);
    }
    // Cleared before the reads, so a handle that the data does not supply stays null; Bind,
    // CreateModels and Uninit all test these pointers.
    m_pPhysicsHandle = nullptr;
    m_pVolumeMaterialHandle = nullptr;
    m_pPhysicsBase = nullptr;

    // Enumerations arrive as their names; a missing one converts as empty text.
    const char* pText = pSerializer->GetEnumPointer("CollisionLayer");
    VQASSERT(pText, "An entity has no collision layer, the level must be reexported");
    m_CollisionLayer = CollisionLayerFromString(pText ? pText : "");
    pSerializer->ReadResourceHandle("PhysicsAsset", &m_pPhysicsHandle, false);
    pSerializer->ReadMatrix("LocalMatrix", &m_LocalMatrix);
    pText = pSerializer->GetEnumPointer("TraversableType");
    VQASSERT(pText, "An entity has no traversable type layer, the level must be reexported");
    m_TraversableType = TraversableTypeFromString(pText ? pText : "");
    pSerializer->ReadFloat("SurfaceDamage", &m_SurfaceDamage);
    pSerializer->ReadBool("UseWelding", &m_UseWelding);
    pSerializer->ReadVolume("Volume", &m_Volume);
    pSerializer->ReadBool("UseVolume", &m_UseVolume);
    pSerializer->ReadBool("RenderVolume", &m_RenderVolume);
    pSerializer->ReadBool("DisableCallbackOptimization", &m_DisableCallbackOptimization);
    // Preset to -1, the same value the other Init stores, for data in which the read finds nothing
    // to write.
    m_AllowedPenetrationDepth = -1.0f;
    pSerializer->ReadFloat("AllowedPenetrationDepth", &m_AllowedPenetrationDepth);
    pSerializer->ReadFloat("CrushIncursionThreshold", &m_CrushIncursionThreshold);
    pSerializer->ReadFloat("VolumeMass", &m_VolumeMass);
    pSerializer->ReadFloat("VolumeFriction", &m_VolumeFriction);
    pSerializer->ReadFloat("VolumeRestitution", &m_VolumeRestitution);
    pSerializer->ReadFloat("VolumeLinearDamping", &m_VolumeLinearDamping);
    pSerializer->ReadFloat("VolumeAngularDamping", &m_VolumeAngularDamping);
    // Has to follow the reads of both flags. A volume that is not drawn leaves the handle null.
    if (m_UseVolume && m_RenderVolume)
        pSerializer->ReadResourceHandle("VolumeMaterialAsset", &m_pVolumeMaterialHandle, false);
    // Both Init functions reset these two, so InitMotionType and InitColQualityType take effect
    // only when called after Init and before Bind, where a shape rigid body is given the values.
    m_MotionType = hkpMotion::MOTION_INVALID;
    m_ColQualityType = HK_COLLIDABLE_QUALITY_INVALID;
    // Stays invalid for asset bodies and for a volume whose type text matches none of the three
    // names exactly. Bind then takes its default branch, which builds a RigidBody if there is a
    // physics asset and otherwise leaves the component without a body.
    m_Type = TypeInvalid;
    if (m_UseVolume)
    {
        pText = pSerializer->GetEnumPointer("VolumeType");
        const char* pType = pText ? pText : "";
        if (std::strcmp(pType, "Phantom") == 0)
            m_Type = TypeShapePhantom;
        else if (std::strcmp(pType, "RigidBody") == 0)
            m_Type = TypeShapeRigidBody;
        else if (std::strcmp(pType, "CharacterProxy") == 0)
            m_Type = TypeCharacterProxy;
    }
}

void PhysicsComponent::Init(const char* pName, Resource* pParent, ResourceHandle* pPhysicsAsset, const Volume& volume,
                            CollisionLayer collisionLayer, Type type, const char* pTraversableType,
                            const Matrix& localMatrix, float surfaceDamage, float volumeMass, float volumeFriction,
                            float volumeRestitution, float volumeLinearDamping, float volumeAngularDamping,
                            float crushIncursionThreshold, bool disableCallbackOptimization)
{
    Component::Init(pName, pParent, true);
    // No reference is added here, yet Uninit releases the handle, so the caller hands over one
    // reference of its own.
    m_pPhysicsHandle = pPhysicsAsset;
    m_pVolumeMaterialHandle = nullptr;
    m_pPhysicsBase = nullptr;
    m_LocalMatrix = localMatrix;
    m_Volume = volume;
    m_CollisionLayer = collisionLayer;
    m_TraversableType = TraversableTypeFromString(pTraversableType);
    m_SurfaceDamage = surfaceDamage;
    m_VolumeMass = volumeMass;
    m_VolumeFriction = volumeFriction;
    m_VolumeRestitution = volumeRestitution;
    m_VolumeLinearDamping = volumeLinearDamping;
    m_VolumeAngularDamping = volumeAngularDamping;
    m_CrushIncursionThreshold = crushIncursionThreshold;
    m_DisableCallbackOptimization = disableCallbackOptimization;
    // The asset alone decides: a null asset means the body comes from the volume and `type`
    // counts, while any asset turns the volume off and leaves m_Type invalid until Bind.
    m_UseVolume = pPhysicsAsset == nullptr;
    m_UseWelding = false;
    m_RenderVolume = false;
    m_MotionType = hkpMotion::MOTION_INVALID;
    m_ColQualityType = HK_COLLIDABLE_QUALITY_INVALID;
    m_AllowedPenetrationDepth = -1.0f;
    m_Type = m_UseVolume ? type : TypeInvalid;
}

// The body is built from the stored fields but not put into the world here; that is left to
// StateChanged. Since Unbind keeps those fields, the component can be bound again and gets a fresh
// body.
void PhysicsComponent::Bind()
{
    Component::Bind();
    switch (m_Type)
    {
    case TypeShapePhantom:
    {
        VQSetMemoryInfo(__FILE__, __LINE__);
        ShapePhantom* pPhantom = new ShapePhantom;
        pPhantom->Init(m_Volume, m_pPhysicsHandle, m_CollisionLayer, m_SurfaceDamage, this, m_LocalMatrix);
        m_pPhysicsBase = pPhantom;
        break;
    }
    case TypeShapeRigidBody:
    {
        VQSetMemoryInfo(__FILE__, __LINE__);
        ShapeRigidBody* pBody = new ShapeRigidBody;
        // GetCallbackDelay passes 65535 normally and 0 when the callback optimization is disabled.
        pBody->Init(m_Volume, m_pPhysicsHandle, m_CollisionLayer, m_SurfaceDamage, this, m_LocalMatrix, m_VolumeMass,
                    m_VolumeFriction, m_VolumeRestitution, m_VolumeLinearDamping, m_VolumeAngularDamping,
                    m_MotionType, m_ColQualityType, m_AllowedPenetrationDepth, GetCallbackDelay());
        m_pPhysicsBase = pBody;
        break;
    }
    case TypeCharacterProxy:
    {
        VQSetMemoryInfo(__FILE__, __LINE__);
        CharacterProxy* pProxy = new CharacterProxy;
        pProxy->Init(m_Volume, m_pPhysicsHandle, m_CollisionLayer, m_SurfaceDamage, this, m_LocalMatrix,
                     m_VolumeFriction, 1.0f, nullptr);
        m_pPhysicsBase = pProxy;
        break;
    }
    default:
        if (m_pPhysicsHandle)
        {
            VQSetMemoryInfo(__FILE__, __LINE__);
            RigidBody* pBody = new RigidBody;
            pBody->Init(m_pPhysicsHandle, m_CollisionLayer, m_SurfaceDamage, this, m_LocalMatrix);
            m_pPhysicsBase = pBody;
            // Recorded so that GetRigidBody, and through it ApplyWelding below, recognises the new
            // body. The value survives Unbind, and a later Bind reaches this default branch again
            // because TypeRigidBody has no case of its own.
            m_Type = TypeRigidBody;
        }
        break;
    }
    if (m_UseWelding)
        ApplyWelding();
    // Welding and models both come after the switch because they need the finished body: one
    // replaces its shape, the other reads its placement.
    m_NumModels = 0;
    if (m_UseVolume && m_RenderVolume)
        CreateModels();
}

void PhysicsComponent::CreateModels()
{
    for (PhysicsModel*& pModel : m_pModelsArray)
        pModel = nullptr;
    // Models are placed by the body; without one they could never be shown.
    if (!m_pPhysicsBase)
        return;
    struct Piece
    {
        const char* pModel;
        Vector scale;
        Vector position;
    };
    // The extents are half sizes, hence the doubling. For a capsule, x is the radius and y half
    // the length of the straight part: extents (0.5, 1, 0.5) give a cylinder scaled (1, 2, 1) and
    // two spheres scaled (1, 1, 1), centred at y = 1 and y = -1.
    const Vector e = m_Volume.GetExtents();
    const Vector size(2.0f * e.vector.x, 2.0f * e.vector.y, 2.0f * e.vector.z);
    const Vector cap(2.0f * e.vector.x, 2.0f * e.vector.x, 2.0f * e.vector.z);
    const Vector origin(0.0f, 0.0f, 0.0f);
    Piece pieces[kMaxModels];
    int count = 0;
    switch (m_Volume.GetShape())
    {
    case ShapeType_Cube:
    case ShapeType_Box:
        pieces[count++] = {"Unit_Cube.model", size, origin};
        break;
    case ShapeType_Sphere:
        pieces[count++] = {"Unit_Sphere.model", size, origin};
        break;
    case ShapeType_Cylinder:
        pieces[count++] = {"Unit_Cylinder.model", size, origin};
        break;
    // The capsule uses all kMaxModels entries; a shape with more pieces needs that constant
    // raised, as it sizes both `pieces` and m_pModelsArray.
    case ShapeType_Capsule:
        pieces[count++] = {"Unit_Cylinder.model", size, origin};
        pieces[count++] = {"Unit_Sphere.model", cap, Vector(0.0f, e.vector.y, 0.0f)};
        pieces[count++] = {"Unit_Sphere.model", cap, Vector(0.0f, -e.vector.y, 0.0f)};
        break;
    default:
        break;
    }

    ResourceSystem* pResources = ResourceSystem::Instance();
    // Either branch leaves one local reference to the material, which the Release at the end
    // balances. With no pieces and no material of its own, the pointer stays null and nothing is
    // released.
    ResourceHandle* pMaterial = m_pVolumeMaterialHandle;
    if (pMaterial)
        pMaterial->AddRef();
    else if (count > 0)
        pMaterial = pResources->GetHandle(ResourceID("default.material"));
    Matrix physicsMatrix;
    m_pPhysicsBase->GetPhysicsMatrix(&physicsMatrix);
    for (int i = 0; i < count; ++i)
    {
        VQSetMemoryInfo(__FILE__, __LINE__);
        PhysicsModel* pModel = new PhysicsModel(GetParentResource(), pieces[i].scale, pieces[i].position);
        // Unlike the material's, this handle's reference is not dropped at the end of the
        // function; it lasts until FreeModels reads the handle back from the model.
        pModel->Init(pResources->GetHandle(ResourceID(pieces[i].pModel)));
        pModel->SetMaterialResourceHandle(0, pMaterial);
        pModel->SetCameraFace(Model::CameraFace_None);
        pModel->SetRenderType(Renderable::RenderType_Dynamic);
        pModel->Update(physicsMatrix);
        pModel->SetCastShadow(1);
        pModel->SetReceiveShadow(1);
        pModel->SetReceiveLight(1);
        pModel->Bind();
        m_pModelsArray[i] = pModel;
    }
    m_NumModels = count;
    if (pMaterial)
        pMaterial->Release();
}

void PhysicsComponent::UpdateRenderableModels()
{
    if (!m_pPhysicsBase || m_NumModels == 0)
        return;
    Matrix physicsMatrix;
    m_pPhysicsBase->GetPhysicsMatrix(&physicsMatrix);
    // The pieces share one matrix because each model received its own scale and offset when it was
    // constructed.
    for (int i = 0; i < m_NumModels; ++i)
        m_pModelsArray[i]->Update(physicsMatrix);
}

void PhysicsComponent::ApplyWelding()
{
    // Only an asset body whose root collides through a tree over a plain triangle mesh is welded:
    // the tree is rebuilt over an extended mesh that reads the same triangles, and that mesh is
    // given clockwise edge welding.
    RigidBody* pBody = GetRigidBody();
    hkpRigidBody* pRoot = pBody ? pBody->GetRootRigidBody() : nullptr;
    const hkpShape* pShape = pRoot ? pRoot->getCollidable()->getShape() : nullptr;
    // The type checks here and on the collection must come before the casts, which are unchecked.
    // A body of any other shape is left as it is.
    if (!pShape || pShape->getType() != HK_SHAPE_MOPP)
        return;
    const hkpShapeCollection* pCollection = static_cast<const hkpMoppBvTreeShape*>(pShape)->getShapeCollection();
    if (!pCollection || pCollection->getType() != HK_SHAPE_TRIANGLE_COLLECTION)
        return;
    const hkpSimpleMeshShape* pMesh = static_cast<const hkpSimpleMeshShape*>(pCollection);
    // The subpart below takes the addresses of element 0 of both arrays, so neither may be empty.
    if (pMesh->m_triangles.getSize() == 0 || pMesh->m_vertices.getSize() == 0)
        return;

    AllocationScope scope("Havok", "PhysicsComponent::ApplyWelding");
    // Held to the end of the function, so the shape swap and the welding computation happen under
    // one lock.
    HavokWorldScopedWriteLock lock;
    hkpExtendedMeshShape* pExtended = new hkpExtendedMeshShape(hkConvexShapeDefaultRadius, 12);
    // Describes the asset mesh's arrays by pointer and stride instead of copying them: a vertex
    // every 16 bytes (four floats), and a triangle every 16 bytes starting at its first 32-bit
    // index.
    hkpExtendedMeshShape::TrianglesSubpart part;
    part.m_numTriangleShapes = pMesh->m_triangles.getSize();
    part.m_vertexBase = pMesh->m_vertices[0].m_quad;
    part.m_vertexStriding = 16;
    part.m_numVertices = pMesh->m_vertices.getSize();
    part.m_extrusion.setZero4();
    part.m_indexBase = &pMesh->m_triangles[0].m_a;
    part.m_stridingType = hkpExtendedMeshShape::INDICES_INT32;
    part.m_indexStriding = 16;
    pExtended->addTrianglesSubpart(part);

    hkpMoppCompilerInput input;
    input.m_enableChunkSubdivision = true;
    hkpMoppCode* pCode = hkpMoppUtility::buildCode(pExtended, input);
    // Nothing on the body has changed yet, so giving up only means dropping the new mesh; the body
    // keeps the asset's shape and m_pWeldedMesh stays unset.
    if (!pCode)
    {
        pExtended->removeReference();
        return;
    }
    hkpMoppBvTreeShape* pTree = new hkpMoppBvTreeShape(pExtended, pCode);
    // The extended mesh reads the asset mesh's arrays: keep that mesh alive as long as the body.
    pMesh->addReference();
    m_pWeldedMesh = pMesh;
    pRoot->setShape(pTree);
    // These drop the references from creation. The objects live on through the body, which holds
    // the tree, which in turn holds the mesh and the code, so the lines below can still use them.
    pExtended->removeReference();
    pCode->removeReference();
    pTree->removeReference();

    // The tree was built while the mesh still had the default convex radius; the radius becomes
    // zero only afterwards. The welding type is set before computeWeldingInfo, which works from
    // it.
    pExtended->setRadius(0.0f);
    pExtended->m_weldingType = hkpWeldingUtility::WELDING_TYPE_CLOCKWISE;
    hkTransform identity;
    identity.setIdentity();
    hkpMeshWeldingUtility::computeWeldingInfo(identity, pTree, true, false);
}

// The body is in the world only if four flags agree: entity enabled, entity visible, component
// enabled and component visible. A visible component on a hidden entity is therefore taken out.
// Without a body, before Bind or after Unbind, the call does nothing.
void PhysicsComponent::StateChanged()
{
    if (!m_pPhysicsBase)
        return;
    Resource* pParent = GetParentResource();
    // A component with no parent resource is treated as if its entity were activated.
    ObjectState entity = pParent ? pParent->GetState() : ObjectState::Activate();
    RenderSystem* pRenderSystem = RenderSystem::Instance();
    if (entity.IsEnabled() && entity.IsVisible() && m_State.IsEnabled() && m_State.IsVisible())
    {
        // May be reached again while the body is already in the world; AddPhysicsSystemToWorld
        // then does nothing.
        m_pPhysicsBase->AddPhysicsSystemToWorld();
        for (int i = 0; pRenderSystem && i < m_NumModels; ++i)
            pRenderSystem->AddRenderable(m_pModelsArray[i]);
    }
    else
    {
        m_pPhysicsBase->RemovePhysicsSystemFromWorld();
        for (int i = 0; pRenderSystem && i < m_NumModels; ++i)
            pRenderSystem->RemoveRenderable(m_pModelsArray[i]);
    }
}

void PhysicsComponent::Unbind()
{
    FreeBody();
    FreeModels();
    Component::Unbind();
}

// The handles are released here and not in Unbind, so that the component can be bound again. The
// body holds no reference to the physics asset's handle, so Unbind should come first.
void PhysicsComponent::Uninit()
{
    SetState(ObjectState::Deactivate());
    if (m_pPhysicsHandle)
    {
        m_pPhysicsHandle->Release();
        m_pPhysicsHandle = nullptr;
    }
    // Level data gave the material handle a reference too.
    if (m_pVolumeMaterialHandle)
    {
        m_pVolumeMaterialHandle->Release();
        m_pVolumeMaterialHandle = nullptr;
    }
    Component::Uninit();
}

// Also returns a shape rigid body, as its base class. A volume's type is known from Init on, so
// before Bind the type can match while the result is still null; callers must check it.
RigidBody* PhysicsComponent::GetRigidBody() const
{
    if (m_Type == TypeRigidBodyHierarchy || m_Type == TypeRigidBody || m_Type == TypeShapeRigidBody)
        return static_cast<RigidBody*>(m_pPhysicsBase);
    return nullptr;
}

ShapeRigidBody* PhysicsComponent::GetShapeRigidBody() const
{
    return m_Type == TypeShapeRigidBody ? static_cast<ShapeRigidBody*>(m_pPhysicsBase) : nullptr;
}

CharacterProxy* PhysicsComponent::GetCharacterProxy() const
{
    return m_Type == TypeCharacterProxy ? static_cast<CharacterProxy*>(m_pPhysicsBase) : nullptr;
}

RigidBody* PhysicsComponent::GetRigidBodyHierarchy() const
{
    return nullptr;
}

void PhysicsComponent::Render()
{
    if (m_pPhysicsBase)
        m_pPhysicsBase->Render();
}
