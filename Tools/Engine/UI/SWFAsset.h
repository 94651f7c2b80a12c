#pragma once
// A Flash movie as one asset of a package: the movie file followed by the textures of every bitmap
// it imports as a file. The record (32-bit big-endian signed integers): the file count (the movie
// and its textures, at least 1), the movie name's length (0 to 295) and bytes (no terminator; it
// must contain ".gfx"), the movie's size and bytes, then for each texture its name's length and
// bytes and one texture in the engine's texture format.
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Foundation/ContainerList.h"

#include "Platform/Scaleform/GFxLoader.h"

class ArgList;
class PlatformGFXTexture;
class TextureAsset;

class SWFAsset : public Asset
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<SWFAsset> s_Serializer;

    enum
    {
        /// Bytes of the longest movie name the record may hold.
        MaxMovieNameLength = 295,
    };

    /// One embedded texture, in file order.
    struct SWFAsset_TextureAsset
    {
        /// The bitmap's file name as the movie imports it; owned.
        char* m_pFilename;
        /// Owned.
        TextureAsset* m_pTextureAsset;
        /// The kit texture made when the kit asked for the bitmap; the record keeps a reference of
        /// its own, so a reload that frees the movie's images leaves nothing dangling.
        PlatformGFXTexture* m_pGFXTexture;
        /// Nonzero once the kit has asked for this bitmap.
        int m_Requested;
    };

    SWFAsset();
    ~SWFAsset() override;

    /// Reads the record and loads the movie, under the heap "UI", on a loader thread. The input
    /// must be a BoundedInputStream over the asset's bytes. A record outside the format (a count
    /// below 1, a name length outside 0 to 295, a length or size past the asset's bytes) asserts
    /// and leaves no definition and no textures; before ScaleformSystem::Init the textures are read
    /// and the movie is not loaded (asserted). One load at a time in the process: the kit's file
    /// opener and image creator point at this asset for the whole of it.
    void Init(ObjectSerializer* pSerializer) override;
    using Asset::Init;
    void Uninit() override;
    /// Binds the textures, re-initialises the kit textures of the requested ones, and listens to
    /// "PreAssetReloaded" on the resource system's channel. Main thread.
    void Bind() override;
    void Unbind() override;

    /// Null when the movie did not load, and after a reload of this asset started.
    GFxMovieDef* GetMovieDef() const { return m_pMovieDef; }
    /// The first record named `pName` regardless of case, marked requested; null when none.
    SWFAsset_TextureAsset* GetTextureAsset(const char* pName);
    int GetNumTextureAssets() const { return m_SWFTextureAssets.GetSize(); }
    const SWFAsset_TextureAsset& GetTextureRecord(int index) const { return m_SWFTextureAssets[index]; }

    /// "PreAssetReloaded" (a ResourceHandle): naming this asset, drops the definition.
    void OnPreAssetReloaded(const ArgList& list);

private:
    void ReleaseTextures();

    GPtr<GFxMovieDef> m_pMovieDef;
    ContainerList<SWFAsset_TextureAsset> m_SWFTextureAssets;
    bool m_Listening;
};
