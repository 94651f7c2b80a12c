#pragma once
// A kit pack made by the tools (bodies, shapes, constraints and actions of one or more physics
// systems), arriving in a package like any other asset. Assets of one name, without regard to case,
// share one loaded copy through `g_PhysicsLoader`; bodies copy its first system (RigidBody).
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Physics/HavokSharedPacks.h"

typedef HavokRootContainerTable PhysicsLoaderTable;

/// The shared packs by asset name, without regard to case. Each entry's key is a copy of the name
/// that the entry owns (heap "Engine"). Used only under HavokWorldScopedWriteLock; made on first
/// use with room for 256 names.
extern PhysicsLoaderTable g_PhysicsLoader;

class PhysicsAsset : public Asset
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    PhysicsAsset();
    ~PhysicsAsset() override;

    /// Loads the pack, or shares the loaded one of the same name; an asset pushed by the tools
    /// (package id -1) reloads the shared entry in place. A pack that does not load asserts "Could
    /// not load rig for %s" and leaves the asset without a root. Package loader thread, under the
    /// world lock, in the heap "Havok".
    void Init(ObjectSerializer* pSerializer) override;
    using Asset::Init;
    /// Gives back the share; the last one frees the loaded pack. Takes the world lock, since a
    /// loader thread may be adding to the table.
    void Uninit() override;

    /// The loaded pack's root, or null.
    hkRootLevelContainer* GetRootContainer() const { return m_pRootContainer; }

    /// Test control: the entry of a name (null when there is none). Under the world lock.
    static const HavokRootContainer* FindShared(const char* pName);
    /// Test control: entries in the table.
    static int GetNumShared();

private:
    static Resource::DefaultSerializer<PhysicsAsset> s_Serializer;

    hkRootLevelContainer* m_pRootContainer;
};
