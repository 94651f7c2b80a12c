#pragma once
// A designer asset: one event project of the sound designers' tool with the sound bank its events
// play. Loading reads both images; binding hands the project to the kit's event system and
// registers the bank under its file name, after which the project's events play by name. The
// data leaves the kit at uninit, or earlier when the tools send a newer version of the asset.
// A bound asset keeps its two images aside: when the sound system restarts, the kit's objects go
// with the old event system, and the asset loads its project and bank into the new one.
#include "Platform/FMOD/FMODEvent.h"
#include "Tools/Engine/Core/Asset.h"

/// The header as read, host order.
struct DesignerAssetHeader
{
    enum : unsigned int
    {
        ID = 0x44455349, // 'DESI'
        Version = 2,
        /// Bytes on disc; the event project's image follows, then the sound bank's.
        Size = 92,
        FSBNameSize = 71,
    };

    unsigned int id;
    unsigned int version;
    unsigned int fevSize;
    unsigned int fsbSize;
    /// Always terminated.
    char fsbName[FSBNameSize + 1];
    unsigned int flags;

    /// Parses the 92 stored bytes.
    static void Read(const unsigned char* pBytes, DesignerAssetHeader* pHeader);
};

class DesignerAsset : public Asset
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    DesignerAsset();
    ~DesignerAsset() override;

    /// Reads the header and both images (no kit call for a packaged asset). An asset sent again by
    /// the tools first takes the previous version's project and bank out of the kit.
    void Init(ObjectSerializer* pSerializer) override;
    using Asset::Init;
    void Uninit() override;
    /// Main thread: loads the project, makes the bank and registers it under `fsbName`; the images
    /// are freed (the kit keeps its own copies).
    void Bind() override;
    /// Frees the images still held (and those kept for a restart) and takes the project and bank
    /// out of the kit; a second call does nothing.
    void ReleaseData();

    /// The sound system is stopping: every bound asset's project and bank go with its event system.
    static void ForgetKitObjects();
    /// The sound system has started again: every asset whose objects went with a stopped event
    /// system loads its kept images into the new one, so its events and categories are there again.
    static void BindAgain();

    const DesignerAssetHeader& GetHeader() const { return m_AssetHeader; }
    FMOD::EventProject* GetProject() const { return m_pProject; }
    FMOD::Sound* GetBank() const { return m_pFSBHandle; }
    bool HasImages() const { return m_pFEVBuffer != nullptr; }

private:
    static Resource::DefaultSerializer<DesignerAsset> s_Serializer;

    /// The kit calls of binding, on the images in the two buffers.
    void LoadIntoKit();
    void LinkBound();
    void UnlinkBound();
    void FreeKeptImages();

    FMOD::EventProject* m_pProject;
    FMOD::Sound* m_pFSBHandle;
    DesignerAssetHeader m_AssetHeader;
    char* m_pFSBBuffer;
    char* m_pFEVBuffer;
    /// The images after binding, kept for a restart of the sound system.
    char* m_pKeptFSB;
    char* m_pKeptFEV;
    /// The bound assets, for a restart of the sound system (main thread).
    DesignerAsset* m_pPrevBound;
    DesignerAsset* m_pNextBound;
    static DesignerAsset* s_pFirstBound;
};
