#pragma once
// Makes a group of level entities follow another entity (the source) or one bone of it: after
// every entity has resolved its movement, each attached entity is placed relative to the source,
// keeping the full transform, only the position, or (pointing) placed relative to the main camera
// and turned to look at the source. Offsets are taken when an entity joins the list, from where it
// stands relative to the source then (or from one override matrix). The list is rebuilt when a
// package or the level finishes loading and when the tools reload this attach entity. Main thread
// only.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/VQMath.h"

class Channel;

enum AttachType
{
    AttachType_PositionOnly = 0,
    AttachType_FullTransform = 1,
    AttachType_PointAt = 2,
};

class AttachEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    /// One attached entity: its placement in the source's frame and its handle, on which the list
    /// holds one counted reference (so an entity unloaded between rebuilds is seen as not loaded
    /// rather than as a freed handle).
    struct AttachPoint
    {
        Matrix offsetMatrix;
        ResourceHandle* pHandle;
    };

    static DefaultSerializer<AttachEntity> s_Serializer;

    /// "PositionOnly", "FullTransform" or "PointAt" (exactly); anything else asserts and gives
    /// `AttachType_FullTransform`.
    static AttachType AttachTypeFromString(const char* pText);

    AttachEntity();
    ~AttachEntity() override;
    /// The entity part, the ids to attach, the source (one counted reference on its handle), the
    /// bone, the placement mode (a missing one asserts and gives `AttachType_FullTransform`) and the
    /// override offset.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    void Uninit() override;
    /// Listens for "PackageLoaded" (resource system), "LevelLoaded" (the game system, when there is
    /// one) and "EntityReloaded" (the tools link, once its proxy is added); the list stays empty
    /// until the first of them.
    void Bind() override;
    /// Stops listening, lets go of the source and of every attach point.
    void Unbind() override;
    /// Places every loaded attached entity by the mode; the base entity's post-resolve is not run.
    void PostResolve() override;

    /// The source's bone matrix (an animated model or a character, with a bone name), else its world
    /// matrix; the identity while the source is not loaded.
    Matrix GetSourceMatrix();
    /// Drops attach points whose entity is no longer loaded, then (with the source loaded) adds every
    /// loaded listed entity not yet attached with its offset now; an id that is not loaded asserts
    /// and is tried again at the next rebuild. Existing points keep their offsets.
    void RebuildList();

    AttachType GetAttachType() const { return m_AttachType; }
    int GetNumAttached() const { return m_AttachList.GetCapacity() ? m_AttachList.GetSize() : 0; }
    const AttachPoint& GetAttachPoint(int index) const { return m_AttachList[index]; }
    const char* GetBoneName() const { return m_BoneName; }

private:
    void Listen(bool on);
    void ReleaseAttachPoints();
    void PlaceFullTransform(const AttachPoint& point, Entity* pEntity, const Matrix& source);
    void PlacePositionOnly(const AttachPoint& point, Entity* pEntity, const Matrix& source);
    void PlacePointAt(const AttachPoint& point, Entity* pEntity, const Matrix& source, const Matrix& camera);
    void OnPackageLoaded(const ArgList& list);
    void OnLevelLoaded(const ArgList& list);
    void OnEntityReloaded(const ArgList& list);

    ContainerList<ResourceID> m_AttachIdList;
    ResourceID m_SourceEntityId;
    AttachType m_AttachType;
    ContainerList<AttachPoint> m_AttachList;
    ResourceHandle* m_pSourceEntityHandle;
    char m_BoneName[32];
    bool m_OverrideOffset;
    Matrix m_OverrideOffsetMatrix;
    /// The channels listened on since Bind, so Unbind leaves exactly those.
    Channel* m_pLevelChannel;
    Channel* m_pToolsChannel;
};
