/*
 * Makes a list of entities follow one source entity, or one of its bones. Init reads ids and
 * settings, and Bind starts listening for load events; on such an event RebuildList turns the ids
 * of loaded entities into attach points, each with a counted handle and an offset from the source.
 * PostResolve then reads the source matrix once per frame and places the attached entities by the
 * attach type. Source and attached entities can load late or go away, so handles are tested at
 * each use, and a list capacity of zero stands for a list that is not set up.
 */
#include "VorpGame/AttachEntity.h"

#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/GameSystem.h"
#include "Tools/Engine/Core/IViewport.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"
#include "VorpGame/AnimatedModelEntity.h"
#include "VorpGame/CharacterEntity.h"

#include <cstring>

Resource::DefaultSerializer<AttachEntity> AttachEntity::s_Serializer("QN.Data.Level.AttachEntityData");

VQ_DEFINE_RESOURCE_TYPE(AttachEntity, "AttachEntity", "Entity", &AttachEntity::s_Serializer)

namespace
{
/// Nearer than this (squared, unit: m²) a pointing entity keeps its own orientation: the direction
/// to the source means nothing.
const float kMinPointDistanceSquared = 0.01f;
/// Above this the look is almost straight up, and the world's up would make a degenerate frame.
const float kMaxLookUp = 0.975f;

ArgSig PackageLoadedSig()
{
    ArgSig sig("PackageLoaded");
    sig.AddString();
    sig.AddString();
    return sig;
}

// These signatures are built anew for adding and for removing a listener, so both calls describe
// the same event.
ArgSig LevelLoadedSig()
{
    return ArgSig("LevelLoaded");
}

ArgSig EntityReloadedSig()
{
    ArgSig sig("EntityReloaded");
    sig.AddResourceHandle();
    return sig;
}

/// The game system's channel; none in programs without a game system.
Channel* LevelChannel()
{
    GameSystem* pGame = GameSystem::Instance();
    return pGame ? pGame->GetChannel() : nullptr;
}

/// The tools link's channel; none before the link has joined the resource system.
Channel* ToolsChannel()
{
    RealtimePreviewSystem* pLink = RealtimePreviewSystem::Instance();
    return pLink->IsAdded() ? pLink->GetChannel() : nullptr;
}

/// The entity a handle holds, tested without an assert.
Entity* LoadedEntity(ResourceHandle* pHandle)
{
    // Null for a null handle, for a resource that is not loaded and for one that is not an entity,
    // so callers need a single test.
    return pHandle ? dynamic_cast<Entity*>(pHandle->m_pResource) : nullptr;
}

// Returns a copy, which callers may change freely; the entity itself moves only through
// ResetWorldMatrix.
Matrix WorldMatrixOf(Entity* pEntity)
{
    const Matrix* pWorld = pEntity->GetWorldMatrix();
    return pWorld ? *pWorld : Math::IdentityMatrix;
}

/// The camera of "MainViewport"; the identity while there is none.
Matrix MainCameraMatrix()
{
    RenderSystem* pRender = RenderSystem::Instance();
    IViewport* pViewport = pRender ? pRender->GetViewport("MainViewport") : nullptr;
    Camera* pCamera = pViewport ? pViewport->GetCamera() : nullptr;
    return pCamera ? pCamera->GetWorldMatrix() : Math::IdentityMatrix;
}
} // namespace

AttachType AttachEntity::AttachTypeFromString(const char* pText)
{
    // The index found is cast to AttachType, so this order must match the enum's values: "PointAt"
    // is at index 2 and gives the type with value 2. Case matters in the comparison, and null or
    // unknown text asserts and falls back to FullTransform.
    const char* const kNames[] = {"PositionOnly", "FullTransform", "PointAt"};
    for (int type = 0; type < 3; ++type)
        if (pText && std::strcmp(pText, kNames[type]) == 0)
            return static_cast<AttachType>(type);
    VQASSERT(FALSE, "Invalid attach type %s, defaulting to FullTransform", pText ? pText : "(null)");
    return AttachType_FullTransform;
}

AttachEntity::AttachEntity()
    : m_AttachType(AttachType_FullTransform), m_pSourceEntityHandle(nullptr), m_BoneName{}, m_OverrideOffset(false),
      m_OverrideOffsetMatrix(Math::IdentityMatrix), m_pLevelChannel(nullptr), m_pToolsChannel(nullptr)
{
}

AttachEntity::~AttachEntity() {}

void AttachEntity::Init(ObjectSerializer* pSerializer)
{
    {
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    m_AttachIdList.Init(4, 4);
    pSerializer->ReadResourceIDArray("AttachedEntities", &m_AttachIdList);
    const int count = m_AttachIdList.GetSize();
    // At least one slot even without ids, because zero capacity would read as a list that is not
    // set up.
    m_AttachList.Init(count > 0 ? count : 1);
    m_SourceEntityId.Empty();
    pSerializer->ReadResourceID("SourceEntity", &m_SourceEntityId);
    // This reference is given back in Unbind or Uninit, whichever comes first; both null the
    // pointer, so it is released once.
    m_pSourceEntityHandle =
        m_SourceEntityId.IsEmpty() ? nullptr : ResourceSystem::Instance()->GetHandle(m_SourceEntityId);
    m_BoneName[0] = '\0';
    pSerializer->ReadString("BoneName", m_BoneName, sizeof(m_BoneName));
    const char* pAttachType = pSerializer->GetEnumPointer("AttachType");
    VQASSERT(pAttachType, "An attach entity has no attach parameter, the level must be reexported");
    m_AttachType = pAttachType ? AttachTypeFromString(pAttachType) : AttachType_FullTransform;
    m_OverrideOffset = false;
    pSerializer->ReadBool("OverrideOffset", &m_OverrideOffset);
    m_OverrideOffsetMatrix = Math::IdentityMatrix;
    pSerializer->ReadMatrix("OverrideOffsetMatrix", &m_OverrideOffsetMatrix);
}

void AttachEntity::Uninit()
{
    ReleaseAttachPoints();
    m_AttachList.UnInit();
    m_AttachIdList.UnInit();
    if (m_pSourceEntityHandle)
        m_pSourceEntityHandle->Release();
    m_pSourceEntityHandle = nullptr;
    Entity::Uninit();
}

void AttachEntity::Bind()
{
    Entity::Bind();
    Listen(true);
}

void AttachEntity::Unbind()
{
    // Listening stops first, so no load event can rebuild the list while it is being taken down.
    Listen(false);
    if (m_pSourceEntityHandle)
        m_pSourceEntityHandle->Release();
    m_pSourceEntityHandle = nullptr;
    ReleaseAttachPoints();
    m_AttachList.UnInit();
    if (m_AttachIdList.GetCapacity())
        m_AttachIdList.Clear();
    Entity::Unbind();
}

void AttachEntity::Listen(bool on)
{
    Channel* pResources = ResourceSystem::Instance()->GetChannel();
    const EventMap<AttachEntity> package(PackageLoadedSig(), this, &AttachEntity::OnPackageLoaded);
    const EventMap<AttachEntity> level(LevelLoadedSig(), this, &AttachEntity::OnLevelLoaded);
    const EventMap<AttachEntity> reloaded(EntityReloadedSig(), this, &AttachEntity::OnEntityReloaded);
    if (on)
    {
        pResources->AddEventListener(package);
        // The channels found now are remembered, so that removal goes to the very channels that
        // were listened to, even if the lookup would give another answer by then.
        m_pLevelChannel = LevelChannel();
        if (m_pLevelChannel)
            m_pLevelChannel->AddEventListener(level);
        m_pToolsChannel = ToolsChannel();
        if (m_pToolsChannel)
            m_pToolsChannel->AddEventListener(reloaded);
        return;
    }
    pResources->RemoveEventListener(package);
    if (m_pLevelChannel)
        m_pLevelChannel->RemoveEventListener(level);
    if (m_pToolsChannel)
        m_pToolsChannel->RemoveEventListener(reloaded);
    m_pLevelChannel = nullptr;
    m_pToolsChannel = nullptr;
}

void AttachEntity::ReleaseAttachPoints()
{
    // Uninit can arrive here after Unbind has already taken the list down, so a list without
    // capacity is not touched.
    if (!m_AttachList.GetCapacity())
        return;
    for (int i = 0; i < m_AttachList.GetSize(); ++i)
        m_AttachList[i].pHandle->Release();
    m_AttachList.Clear();
}

void AttachEntity::OnPackageLoaded(const ArgList&)
{
    RebuildList();
}

void AttachEntity::OnLevelLoaded(const ArgList&)
{
    RebuildList();
}

void AttachEntity::OnEntityReloaded(const ArgList& list)
{
    ResourceHandle* pEntity = list.GetResourceHandle(0);
    // The event is sent for any entity; only a reload of this one matters, since the other cases
    // come through the load events.
    if (pEntity && pEntity->GetResourceID() == GetResourceID())
        RebuildList();
}

// Gives the bone's world matrix when a bone is named and the source is one of the two types that
// have bones here. Any other source falls back to its own world matrix, and a source that is not
// loaded to the identity.
Matrix AttachEntity::GetSourceMatrix()
{
    Entity* pSource = LoadedEntity(m_pSourceEntityHandle);
    if (!pSource)
        return Math::IdentityMatrix;
    Matrix matrix;
    if (m_BoneName[0])
    {
        if (AnimatedModelEntity* pModel = dynamic_cast<AnimatedModelEntity*>(pSource))
        {
            pModel->GetBoneMatrix(&matrix, m_BoneName);
            return matrix;
        }
        if (CharacterEntity* pCharacter = dynamic_cast<CharacterEntity*>(pSource))
        {
            pCharacter->GetBoneMatrix(&matrix, m_BoneName, nullptr);
            return matrix;
        }
    }
    return WorldMatrixOf(pSource);
}

// Can run many times: it drops points whose entity is gone, then adds those that are missing. A
// point that survives keeps the offset taken when it was first attached, so later movement does
// not change it.
void AttachEntity::RebuildList()
{
    if (!m_AttachList.GetCapacity())
        m_AttachList.Init(m_AttachIdList.GetCapacity() && m_AttachIdList.GetSize() > 0 ? m_AttachIdList.GetSize() : 1);
    // Goes backwards, so removing a point does not shift one that is still to be tested.
    for (int i = m_AttachList.GetSize() - 1; i >= 0; --i)
    {
        if (LoadedEntity(m_AttachList[i].pHandle))
            continue;
        m_AttachList[i].pHandle->Release();
        m_AttachList.Remove(i);
    }
    // Without the source no offset can be measured. The ids are kept, and a later load event tries
    // again.
    if (!LoadedEntity(m_pSourceEntityHandle))
        return;
    ResourceSystem* pResources = ResourceSystem::Instance();
    {
        ResourceHandleScope self(this);
        pResources->CreateDependency(m_pSourceEntityHandle, self.GetHandle());
    }
    Matrix inverse;
    // The offset is the entity's world matrix times this inverse, so offset times source gives
    // back the entity's place. With unrotated matrices, an entity at x = 5 and a source at x = 2
    // give an offset of 3.
    Math::Inverse(&inverse, GetSourceMatrix());
    const int numIds = m_AttachIdList.GetCapacity() ? m_AttachIdList.GetSize() : 0;
    for (int i = 0; i < numIds; ++i)
    {
        const ResourceID id = m_AttachIdList[i];
        ResourceHandle* pHandle = pResources->GetHandle(id);
        if (!pHandle)
            continue;
        bool attached = false;
        for (int k = 0; k < m_AttachList.GetSize() && !attached; ++k)
            attached = m_AttachList[k].pHandle == pHandle;
        Entity* pEntity = attached ? nullptr : LoadedEntity(pHandle);
        if (attached || !pEntity)
        {
            VQASSERT(attached, "Attach Entity is trying to use Resource %s, which is not loaded", id.ToString());
            // GetHandle gave a reference that no point takes over, both for an id already attached
            // (a repeated id as well) and for an entity that is not loaded, so it is returned
            // here.
            pHandle->Release();
            continue;
        }
        AttachPoint point;
        if (m_OverrideOffset)
            point.offsetMatrix = m_OverrideOffsetMatrix;
        else
            Math::Multiply(&point.offsetMatrix, WorldMatrixOf(pEntity), inverse);
        // The point keeps the reference GetHandle gave.
        point.pHandle = pHandle;
        m_AttachList.Add(point);
    }
}

void AttachEntity::PostResolve()
{
    if (!m_AttachList.GetCapacity() || m_AttachList.GetSize() == 0)
        return;
    // Read once, so all attached entities follow the same source pose in this frame.
    const Matrix source = GetSourceMatrix();
    const Matrix camera = m_AttachType == AttachType_PointAt ? MainCameraMatrix() : Math::IdentityMatrix;
    for (int i = 0; i < m_AttachList.GetSize(); ++i)
    {
        const AttachPoint& point = m_AttachList[i];
        // An entity unloaded since the last rebuild is skipped; the next rebuild drops it.
        Entity* pEntity = LoadedEntity(point.pHandle);
        if (!pEntity)
            continue;
        switch (m_AttachType)
        {
        case AttachType_PositionOnly:
            PlacePositionOnly(point, pEntity, source);
            break;
        case AttachType_PointAt:
            PlacePointAt(point, pEntity, source, camera);
            break;
        default:
            PlaceFullTransform(point, pEntity, source);
            break;
        }
    }
}

void AttachEntity::PlaceFullTransform(const AttachPoint& point, Entity* pEntity, const Matrix& source)
{
    Matrix placed;
    Math::Multiply(&placed, point.offsetMatrix, source);
    pEntity->ResetWorldMatrix(placed);
}

// Moves the entity but keeps its rotation. The offset is added along the world axes and is not
// turned with the source: an offset of 3 along x and a source at x = 4 put the entity at x = 7.
void AttachEntity::PlacePositionOnly(const AttachPoint& point, Entity* pEntity, const Matrix& source)
{
    Matrix placed = WorldMatrixOf(pEntity);
    Vector translation;
    Math::Add(&translation, point.offsetMatrix.GetTranslation(), source.GetTranslation());
    placed.SetTranslation(translation);
    pEntity->ResetWorldMatrix(placed);
}

void AttachEntity::PlacePointAt(const AttachPoint& point, Entity* pEntity, const Matrix& source, const Matrix& camera)
{
    const Matrix current = WorldMatrixOf(pEntity);
    Vector toSource;
    Math::Subtract(&toSource, source.GetTranslation(), current.GetTranslation());
    toSource.constant = 0.0f;
    // The limit is a squared length, so it stands for 0.1 m: at 0.05 m the square is 0.0025 and
    // the entity stays as it is, at 0.2 m it is 0.04 and the entity turns.
    if (Math::DotProduct(toSource, toSource) <= kMinPointDistanceSquared)
    {
        pEntity->ResetWorldMatrix(current);
        return;
    }
    Matrix placed;
    // Only the position of this product lasts, as the three axes are overwritten below. The entity
    // thus sits at its offset from the camera, while the look direction was measured from where it
    // stood before.
    Math::Multiply(&placed, point.offsetMatrix, camera);
    Vector look, up, right;
    Math::Normalize(&look, toSource);
    if (look.GetY() < kMaxLookUp)
        up = Vector(0.0f, 1.0f, 0.0f);
    else
        Math::Normalize(&up, Vector(0.0f, 1.0f, -1.0f));
    Vector cross;
    Math::CrossProduct(&cross, up, look);
    Math::Normalize(&right, cross);
    // The first up was just a hint; crossing look with right makes the three axes perpendicular to
    // each other.
    Math::CrossProduct(&cross, look, right);
    Math::Normalize(&up, cross);
    placed.SetRight(right);
    placed.SetUp(up);
    placed.SetLook(look);
    pEntity->ResetWorldMatrix(placed);
}
