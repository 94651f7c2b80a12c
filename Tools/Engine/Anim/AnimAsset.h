#pragma once
// One animation file from a package: either kit data (a pack with a skeleton, its clips and their
// bindings, played by HavokBlendedAnim) or a keyframe animation of named value controllers (played
// by KeyframeBlendedAnim). Kit data of one asset name, without regard to case, is loaded once and
// shared through `g_HavokAnimLoader`.
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Physics/HavokSharedPacks.h"

class AnimKeyframe;
class hkRootLevelContainer;
class hkaAnimatedSkeleton;

/// The header at the start of every animation file (big-endian on disc).
struct AnimHeader
{
    static constexpr unsigned int kFileId = 0xFEEDBEEFu;
    static constexpr int kVersion = 2;
    static constexpr int kSize = 52;
    static constexpr int kTypeLength = 32;

    unsigned int fileId;
    int version;
    int mySize;
    unsigned int numControllers;
    unsigned int keyBlockSize;
    char type[kTypeLength];
};
static_assert(sizeof(AnimHeader) == AnimHeader::kSize, "AnimHeader is 52 bytes on disc");

typedef HavokRootContainerTable HavokAnimLoaderTable;

/// The shared kit data by asset name, without regard to case; each entry owns a copy of its key.
/// Used only under HavokWorldScopedWriteLock; made on first use with room for 256 names.
extern HavokAnimLoaderTable g_HavokAnimLoader;

/// The kit side of an animation asset: one animated skeleton on the pack's first skeleton, with one
/// enabled, endlessly looping control on its first binding.
class AnimHavok
{
public:
    AnimHavok();
    /// Gives back its reference to the animated skeleton.
    ~AnimHavok();
    AnimHavok(const AnimHavok&) = delete;
    AnimHavok& operator=(const AnimHavok&) = delete;

    /// Asserts on a pack without an animation container, skeleton, clip or binding; then no
    /// animated skeleton is made.
    void Load(hkRootLevelContainer* pRootContainer);
    /// Null when the pack lacked something `Load` needs.
    hkaAnimatedSkeleton* GetAnimSkeleton() const { return m_pAnimSkeleton; }

private:
    hkaAnimatedSkeleton* m_pAnimSkeleton;
};

class AnimAsset : public Asset
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    AnimAsset();
    ~AnimAsset() override;

    /// Reads the header and then the kit pack or the keyframe controllers. A wrong magic, version
    /// or header size asserts and loading goes on. Kit data that does not load asserts "Could not
    /// load rig for %s" and the asset keeps no kit data.
    void Init(ObjectSerializer* pSerializer) override;
    using Asset::Init;
    /// Frees what `Init` made; the last asset of a name frees the shared kit data.
    void Uninit() override;

    /// Null for a keyframe file (or kit data that did not load).
    AnimHavok* GetAnimHavok() const { return m_pAnimHavok; }
    /// Null for a kit file.
    AnimKeyframe* GetAnimKeyframe() const { return m_pAnimKeyframe; }

    /// Test control: the shared entry of a name, or null. Under the world lock.
    static const HavokRootContainer* FindShared(const char* pName);
    /// Test control: entries in the shared table.
    static int GetNumShared();

private:
    static Resource::DefaultSerializer<AnimAsset> s_Serializer;

    AnimHavok* m_pAnimHavok;
    AnimKeyframe* m_pAnimKeyframe;
    /// Counted in the shared entry of its name (kit data that loaded).
    bool m_HoldsShare;
};
