/*
 * Builds a working render system for each test and takes it down again in an order that leaves no
 * pointer to a deleted object in use. A test draws through m_pRenderer, then looks at the frame
 * buffer or counts calls in the GX trace. Textures and raw blocks made by the helpers belong to
 * the fixture until TearDown. TestSurface stands apart: it encodes triangles into display lists
 * that it owns and serves them through the ShaderSurface interface.
 */
#pragma once
// A default render system made active over a fresh resource system, the GX call trace, a square
// camera, a hand-made surface of triangles in display lists, and RGBA8 textures built from pixels.
#include "Platform/Console/GX/GX.h"
#include "Platform/Console/GX/GXEfb.h"
#include "Platform/Console/GX/GXState.h"
#include "Platform/Console/GX/VI.h"
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Model/MaterialAsset.h"
#include "Tools/Engine/Model/ShaderSubSurface.h"
#include "Tools/Engine/Model/ShaderSurface.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/Render/DefaultRenderSystem.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/WiiVertexManager.h"
#include "tests/Engine/Render/RenderTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

class RenderSystemTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        // The base class has just installed its square aspect ratio and its frame number hook.
        // Both are dropped here, so s_FrameNumber does not steer the renderer in these tests.
        g_CameraHooks.m_pGetAspectRatio = nullptr;
        g_RenderHooks = RenderHooks();
        ResourceSystem::Instance()->Init();
        Asset::Register();
        TextureAsset::Register();
        MaterialAsset::Register();
        RenderSystem::Register();
        DefaultRenderSystem::Register();
        VITestReset();
        m_pSystem = new DefaultRenderSystem;
        RenderSystem::SetActiveRenderSystem(m_pSystem);
        m_pSystem->Init();
        m_pRenderer = m_pSystem->GetRenderer();
        // The vertex manager outlives the test, so formats it remembers from an earlier one are
        // dropped.
        WiiVertexManager::Instance()->InvalidateVertexFormats();
        WiiVertexManager::Instance()->Done();
        // Cleared last, so that the calls made by this setup are not counted.
        GXTraceClear();
    }
    void TearDown() override
    {
        GXTraceEnable(false);
        GXTraceClear();
        WiiVertexManager::Instance()->Done();
        for (TextureAsset* pTexture : m_Textures)
        {
            // Taken out of the resource system before deletion, which would otherwise leave it a
            // pointer to freed memory. The blocks go afterwards, because the textures' texels lie
            // in them.
            ResourceSystem::Instance()->RemoveResource(pTexture);
            pTexture->Uninit();
            delete pTexture;
        }
        for (void* p : m_Blocks)
            std::free(p);
        RenderSystem::SetActiveRenderSystem(nullptr);
        m_pSystem->Uninit();
        delete m_pSystem;
        ResourceSystem::Instance()->Uninit();
        RenderTest::TearDown();
    }

    /// A 640 x 456 frame of exact colours filled with `background`, seen by a camera at the origin
    /// looking along +z; returns that camera (also copied into the frame camera).
    void StartPictureFrame(GXColor background, Camera* pCamera)
    {
        GXSetDither(FALSE);
        // Eight bits a channel without dithering keep the colours exact; this format has no alpha
        // to hold ids.
        GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
        GXEfbFill(0, 0, 640, 456, background, 0xFFFFFF);
        MakeCamera(pCamera, Math::ZeroVector, Vector(0.0f, 0.0f, 1.0f));
        // MakeCamera has set a square picture, so this has to follow it.
        pCamera->SetAspectRatio(640.0f / 456.0f);
        m_pRenderer->GetFrameCamera()->Copy(*pCamera);
    }

    /// The calls of that name in the trace since the last clear.
    static int CountCalls(const char* pName)
    {
        int count = 0;
        for (u32 i = 0; i < GXTraceGetCount(); ++i)
            count += std::strcmp(GXTraceGetCall(i), pName) == 0 ? 1 : 0;
        return count;
    }

    void* Aligned(size_t size)
    {
        // Texture data for GX needs 32-byte alignment, and aligned_alloc wants a size that is a
        // multiple of it: 33 bytes become 64.
        void* p = std::aligned_alloc(32, (size + 31) & ~size_t(31));
        std::memset(p, 0, (size + 31) & ~size_t(31));
        m_Blocks.push_back(p);
        return p;
    }

    /// An RGBA8 texture resource "pName" of `w` x `h` texels from rows of r, g, b, a bytes.
    ResourceHandle* MakeRgbaTexture(const char* pName, u16 w, u16 h, const std::vector<u8>& rgba)
    {
        u8* pData = static_cast<u8*>(Aligned(GXGetTexBufferSize(w, h, GX_TF_RGBA8, FALSE, 0)));
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x)
            {
                // RGBA8 is stored in 4 x 4 tiles of 64 bytes, with alpha and red pairs in the
                // first half and green and blue pairs in the second. In a texture 8 wide, texel
                // (5, 6) is in tile 1 x 2 + 1 = 3 at place 2 x 4 + 1 = 9, so its alpha is at byte
                // 3 x 64 + 18 = 210 and its green at 242.
                u32 tile = (y / 4) * ((w + 3) / 4) + x / 4;
                u32 texel = (y % 4) * 4 + x % 4;
                const u8* p = &rgba[(y * w + x) * 4];
                u8* pTile = pData + tile * 64;
                pTile[texel * 2] = p[3];
                pTile[texel * 2 + 1] = p[0];
                pTile[32 + texel * 2] = p[1];
                pTile[32 + texel * 2 + 1] = p[2];
            }
        TextureAsset* pTexture = new TextureAsset;
        pTexture->Init(w, h, GX_TF_RGBA8, pData, false, pName);
        ResourceSystem::Instance()->AddResource(pTexture);
        m_Textures.push_back(pTexture);
        ResourceHandleScope handle{ResourceID(pName)};
        return handle.GetHandle();
    }

    DefaultRenderSystem* m_pSystem = nullptr;
    Renderer* m_pRenderer = nullptr;
    std::vector<TextureAsset*> m_Textures;
    std::vector<void*> m_Blocks;
};

/// Sub-surfaces of direct f32 triangles (with a leading matrix-index byte per vertex when the surface
/// is drawn skinned: the vertex manager enables that attribute itself), each one
/// display list of one draw group, in a list format slot named by the file (slot 0).
class TestSurface : public ShaderSurface
{
public:
    struct Triangle
    {
        float v[3][3];
    };

    explicit TestSurface(GXAttr matrixIndex = GX_VA_NULL) : m_MatrixIndex(matrixIndex)
    {
        m_Format.push_back({GX_VA_POS, GX_POS_XYZ, GX_F32, 0});
        m_Desc.push_back({GX_VA_POS, GX_DIRECT});
    }

    /// A sub-surface of the triangles with its box; returns its index.
    int AddSubSurface(const std::vector<Triangle>& triangles, const Vector& center, const Vector& extents)
    {
        std::vector<u8> bytes;
        bytes.push_back(static_cast<u8>(GX_TRIANGLES));
        // The count goes out high byte first and has 16 bits, so a sub-surface can hold at most
        // 21845 triangles.
        u16 count = static_cast<u16>(triangles.size() * 3);
        bytes.push_back(static_cast<u8>(count >> 8));
        bytes.push_back(static_cast<u8>(count));
        for (const Triangle& t : triangles)
            for (const auto& v : t.v)
            {
                if (m_MatrixIndex != GX_VA_NULL)
                    bytes.push_back(0);
                for (float f : v)
                {
                    u8 be[4];
                    Endian::WriteBigF32(be, f);
                    bytes.insert(bytes.end(), be, be + 4);
                }
            }
        // The zero padding reads as no-operation commands. One triangle without matrix bytes takes
        // 3 + 36 = 39 bytes and is padded to 64.
        bytes.resize((bytes.size() + 31) & ~size_t(31), 0);
        auto pList = std::unique_ptr<u8, decltype(&std::free)>(static_cast<u8*>(std::aligned_alloc(32, bytes.size())),
                                                               &std::free);
        std::memcpy(pList.get(), bytes.data(), bytes.size());
        auto pSub = std::make_unique<ShaderSubSurface>();
        // Held on the heap by itself, because the sub-surface keeps a raw pointer to it that must
        // survive growth of m_Groups.
        m_Groups.push_back(std::make_unique<unsigned int>(static_cast<unsigned int>(bytes.size())));
        pSub->m_pDisplayList = pList.get();
        pSub->m_DisplayListSize = static_cast<unsigned int>(bytes.size());
        pSub->m_pGroups = m_Groups.back().get();
        pSub->m_NumGroups = 1;
        pSub->m_Center = center;
        pSub->m_Extents = extents;
        // Moving the owner does not move the block, so m_pDisplayList stays valid.
        m_Lists.push_back(std::move(pList));
        m_Subs.push_back(std::move(pSub));
        return static_cast<int>(m_Subs.size()) - 1;
    }
    u8 FirstByte(int sub) const { return static_cast<const u8*>(m_Subs[sub]->m_pDisplayList)[0]; }

    unsigned int GetNumSubSurfaces() const override { return static_cast<unsigned int>(m_Subs.size()); }
    ShaderSubSurface* GetWriteableSubSurface(unsigned int index) override { return m_Subs[index].get(); }
    const ShaderSubSurface* GetSubSurface(unsigned int index) const override { return m_Subs[index].get(); }
    const GXVtxDescList* GetVertexDesc() const override { return m_Desc.data(); }
    const GXVtxAttrFmtList* GetVertexFormat() const override { return m_Format.data(); }
    unsigned int GetVertexDescSize() const override
    {
        return static_cast<unsigned int>(m_Desc.size() * sizeof(GXVtxDescList));
    }
    unsigned int GetVertexFormatSize() const override
    {
        return static_cast<unsigned int>(m_Format.size() * sizeof(GXVtxAttrFmtList));
    }

    // Public so that a test can change the format; adding entries may move the arrays and
    // invalidate pointers handed out earlier.
    std::vector<GXVtxAttrFmtList> m_Format;
    std::vector<GXVtxDescList> m_Desc;

private:
    GXAttr m_MatrixIndex;
    std::vector<std::unique_ptr<u8, decltype(&std::free)>> m_Lists;
    std::vector<std::unique_ptr<unsigned int>> m_Groups;
    std::vector<std::unique_ptr<ShaderSubSurface>> m_Subs;
};
