/*
 * Loads a material from a big-endian stream and keeps it as one memory block, which starts with a
 * MaterialBlend and goes on with its samplers, blend stages, UV modifiers and parameters. Load
 * checks the header, ParseBlock converts the records and fetches a texture handle per sampler, and
 * CheckEnumFields then replaces values outside their ranges. Drawing calls are forwarded to the
 * shader that Load picks by name, so a load must come first. The UV modifiers are the part that
 * changes afterwards: GetUVModifierAt turns one into a texture matrix and advances its animation
 * as it does so.
 */
#include "Tools/Engine/Model/MaterialAsset.h"

#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Stream.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Render/WiiBaseShader.h"
#include "Tools/Engine/Render/WiiShaderManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

// Stands before the macro that takes its address: objects of one source file are constructed in
// the order they are defined.
static Resource::DefaultSerializer<MaterialAsset> s_MaterialSerializer("MaterialAsset");

VQ_DEFINE_RESOURCE_TYPE(MaterialAsset, "MaterialAsset", "Asset", &s_MaterialSerializer)

namespace
{
// Neither this nor the parsers below check bounds. ParseBlock compares the data size with what the
// record counts make before it hands them any record.
u32 U32(const u8* p, u32 offset)
{
    return Endian::ReadBigU32(p + offset);
}

float F32(const u8* p, u32 offset)
{
    return Endian::ReadBigF32(p + offset);
}

// Reads by fixed file offsets instead of copying a struct, so the compiler's padding and the
// host's byte order do not matter. Six words fill bytes 0 to 23 and three single-byte fields
// follow.
void ParseRenderStates(const u8* p, MaterialAsset::RenderStates* pOut)
{
    pOut->sourceBlend = U32(p, 0);
    pOut->destinationBlend = U32(p, 4);
    pOut->cullMode = U32(p, 8);
    pOut->zFunction = U32(p, 12);
    pOut->alphaTest = U32(p, 16);
    pOut->alphaBlend = U32(p, 20);
    pOut->zWriteEnable = p[24];
    pOut->zEnable = p[25];
    pOut->alphaRef = p[26];
}

// The enable and lights fields are single bytes, yet the word after each starts at the next
// multiple of four, so three bytes behind each are skipped.
void ParseChannel(const u8* p, MaterialAsset::ChannelDesc* pOut)
{
    pOut->enable = p[0];
    pOut->ambSrc = U32(p, 4);
    pOut->matSrc = U32(p, 8);
    pOut->lights = p[12];
    pOut->diffFn = U32(p, 16);
    pOut->attnFn = U32(p, 20);
}

void ParseSampler(const u8* p, MaterialAsset::SamplerStates* pOut)
{
    pOut->addressU = U32(p, 0);
    pOut->addressV = U32(p, 4);
    pOut->magFilter = U32(p, 8);
    pOut->minFilter = U32(p, 12);
    pOut->texMap = U32(p, 16);
    pOut->mipMapLodBias = F32(p, 20);
    // The field need not end in a NUL: the name is cut to fit.
    std::memcpy(pOut->textureName, p + 24, MaterialAsset::TextureNameSize - 1);
    pOut->textureName[MaterialAsset::TextureNameSize - 1] = '\0';
    // Stays null until ParseBlock has built the texture's id and asked for the handle;
    // ReleaseBlock passes over null handles.
    pOut->pTextureHandle = nullptr;
}

// The colour and alpha halves are not laid out alike: the colour arguments start at 32 and the
// alpha arguments at 56, each followed by its operation and output register. The two clamp bytes
// at 88 and 89 are followed by two unread bytes, so words resume at 92.
void ParseBlendStage(const u8* p, MaterialAsset::Blend* pOut)
{
    pOut->tevStage = U32(p, 0);
    pOut->rasterSwap = U32(p, 4);
    pOut->textureSwap = U32(p, 8);
    pOut->texCoord = U32(p, 12);
    pOut->texMap = U32(p, 16);
    pOut->texMatrix = U32(p, 20);
    pOut->texPtMatrix = U32(p, 24);
    pOut->channel = U32(p, 28);
    for (int i = 0; i < 4; ++i)
        pOut->color[i] = U32(p, 32 + 4 * i);
    pOut->colorOp = U32(p, 48);
    pOut->outputReg = U32(p, 52);
    for (int i = 0; i < 4; ++i)
        pOut->alpha[i] = U32(p, 56 + 4 * i);
    pOut->alphaOp = U32(p, 72);
    pOut->alphaOutputReg = U32(p, 76);
    pOut->kColor = U32(p, 80);
    pOut->kAlpha = U32(p, 84);
    pOut->colorClamp = p[88];
    pOut->alphaClamp = p[89];
    pOut->colorTevBias = U32(p, 92);
    pOut->colorTevScale = U32(p, 96);
    pOut->alphaTevBias = U32(p, 100);
    pOut->alphaTevScale = U32(p, 104);
}

void ParseUVModifier(const u8* p, MaterialAsset::UVModifier* pOut)
{
    // The table's order is the order of the floats in the file, so entry i is read from byte 4 *
    // i: uTileInc, the tenth entry, comes from byte 36. Reordering the table would silently mix up
    // the fields.
    float* floats[] = {&pOut->uTileMin,   &pOut->vTileMin,   &pOut->uTileMax, &pOut->vTileMax,
                       &pOut->uTileSpeed, &pOut->vTileSpeed, &pOut->uSpeed,   &pOut->vSpeed,
                       &pOut->wSpeed,     &pOut->uTileInc,   &pOut->vTileInc};
    for (int i = 0; i < 11; ++i)
        *floats[i] = F32(p, 4 * i);
    // The directions are signed: the word 0xFFFFFFFF becomes -1, which makes the tiling shrink
    // instead of grow in GetUVModifierAt.
    pOut->uTileDirection = static_cast<s32>(U32(p, 44));
    pOut->vTileDirection = static_cast<s32>(U32(p, 48));
    pOut->tileSpeedType = U32(p, 52);
    pOut->texPtMatrix = U32(p, 56);
}

// Four floats take the first 16 bytes and the name follows; it is cut to leave room for the
// terminating NUL.
void ParseParameter(const u8* p, MaterialAsset::ParameterDesc* pOut)
{
    for (int i = 0; i < 4; ++i)
        pOut->value[i] = F32(p, 4 * i);
    std::memcpy(pOut->name, p + 16, MaterialAsset::ParameterNameSize - 1);
    pOut->name[MaterialAsset::ParameterNameSize - 1] = '\0';
}

// The graphics library's value sets of the material's enumerated words.
template <u32 Last> bool AtMost(u32 v)
{
    return v <= Last;
}
// An exclusive bound, for the constants that count the values, such as GX_MAX_TEVSTAGE, where
// AtMost takes the last valid value itself.
template <u32 End> bool Below(u32 v)
{
    return v < End;
}
bool IsTexCoord(u32 v)
{
    return v < GX_MAX_TEXCOORD;
}
bool IsTexCoordOrNull(u32 v)
{
    return v < GX_MAX_TEXCOORD || v == GX_TEXCOORD_NULL;
}
// Matrix ids advance by three, one matrix being three rows of matrix memory. GX_TEXMTX0 + 3
// therefore passes, while GX_TEXMTX0 + 1 points into the middle of a matrix and fails.
bool IsTexMtx(u32 v)
{
    return v >= GX_TEXMTX0 && v <= GX_IDENTITY && (v - GX_TEXMTX0) % 3 == 0;
}
// The identity is tested separately because it lies outside the run of numbered matrices.
bool IsPTTexMtx(u32 v)
{
    return (v >= GX_PTTEXMTX0 && v <= GX_PTTEXMTX19 && (v - GX_PTTEXMTX0) % 3 == 0) || v == GX_PTIDENTITY;
}
bool IsAnyTexMtx(u32 v)
{
    return IsTexMtx(v) || IsPTTexMtx(v);
}
bool IsTexMap(u32 v)
{
    return v < GX_MAX_TEXMAP;
}
/// A stage's map may carry GX_TEX_DISABLE (its coordinates without the texture).
bool IsStageTexMap(u32 v)
{
    // The flag is masked off for the test only; the stored word keeps it. GX_TEXMAP3 |
    // GX_TEX_DISABLE is judged as map 3 and passes.
    u32 map = v & ~u32(GX_TEX_DISABLE);
    return map < GX_MAX_TEXMAP || map == GX_TEXMAP_NULL;
}
bool IsChannelOrNull(u32 v)
{
    return v <= GX_ALPHA_BUMPN || v == GX_COLOR_NULL;
}
bool IsVertexAttrOrNull(u32 v)
{
    return v <= GX_VA_TEX7 || v == GX_VA_NBT || v == GX_VA_NULL;
}
// Zero passes as well and is the fallback CheckEnumFields uses for this field.
bool IsRequiredNormal(u32 v)
{
    return v == 0 || v == GX_VA_NRM || v == GX_VA_NBT;
}
// The compare operations do not follow directly on add and subtract, so the values in the gap must
// be refused. The two constant selectors below have such a gap between the fixed fractions and the
// registers.
bool IsTevOp(u32 v)
{
    return v <= GX_TEV_SUB || (v >= GX_TEV_COMP_R8_GT && v <= GX_TEV_COMP_RGB8_EQ);
}
bool IsKColorSel(u32 v)
{
    return v <= GX_TEV_KCSEL_1_8 || (v >= GX_TEV_KCSEL_K0 && v <= GX_TEV_KCSEL_K3_A);
}
bool IsKAlphaSel(u32 v)
{
    return v <= GX_TEV_KASEL_1_8 || (v >= GX_TEV_KASEL_K0_R && v <= GX_TEV_KASEL_K3_A);
}

/// One enumerated word of a material: its name in messages (a format taking the record's index),
/// the value, its range and the value used when it is outside (the converter's default).
struct EnumField
{
    const char* pFormat;
    unsigned int index;
    // Points into the material's block, so a correction lands in the record itself. The block must
    // stay in place while the list is in use.
    u32* pValue;
    bool (*pValid)(u32);
    u32 fallback;
};

// Rounds up to a multiple of 8: 13 gives 20 & ~7 = 16, and 16 stays 16. ParseBlock uses it so that
// each array in the block starts on an 8-byte offset.
size_t Align8(size_t n)
{
    return (n + 7) & ~size_t(7);
}

// A float truncated to an integer, held inside int's range (NaN gives 0) so the cast stays defined.
int Truncate(float x)
{
    // The bound is 2^31 - 128, the largest float below 2^31. The range test is negated as a whole
    // because comparisons with NaN are false: written as two outside-the-range tests, it would let
    // NaN through to the cast. Thus 7.9 gives 7 and 3e9 gives 2147483520.
    if (!(x > -2147483520.0f && x < 2147483520.0f))
        return x > 0.0f ? 2147483520 : (x < 0.0f ? -2147483520 : 0);
    return static_cast<int>(x);
}
} // namespace

// Both block pointers must start null because Load begins with ReleaseBlock, which reads them. The
// shader stays null until Load assigns it.
MaterialAsset::MaterialAsset()
    : m_RenderStage(Renderer::RenderStage_Opaque), m_RenderPosition(0.0f), m_pDataBlock(nullptr),
      m_pMaterialBlend(nullptr), m_pShader(nullptr)
{
}

// Works after Uninit too: ReleaseBlock clears its pointers, so no texture handle is released
// twice.
MaterialAsset::~MaterialAsset()
{
    ReleaseBlock();
}

void MaterialAsset::Init(ObjectSerializer* pSerializer)
{
    Asset::Init(pSerializer);
    Load(pSerializer->GetInputStream());
}

// Can be called again on a loaded material, since the old block and its texture handles go first.
// Whatever the stream holds, a shader is requested and the render stage is set; when the data is
// refused, m_pMaterialBlend stays null and the other methods test for that.
void MaterialAsset::Load(IInputStream* pStream)
{
    ReleaseBlock();
    u8 header[HeaderSize] = {};
    // A missing stream counts as zero bytes read and so takes the same path as a header that is
    // too short.
    int got = pStream ? pStream->Read(header, HeaderSize) : 0;
    VQASSERT(got == HeaderSize, "Material header needs %d bytes but the stream holds %d", int(HeaderSize), got);
    if (got != HeaderSize)
    {
        m_pShader = WiiShaderManager::Instance()->GetShader("Default");
        m_RenderStage = Renderer::RenderStage_Opaque;
        return;
    }
    // The size in the first word counts the data after the header, not the header itself.
    u32 totalSize = Endian::ReadBigU32(header);
    u32 blendSize = Endian::ReadBigU16(header + 4);
    VQASSERT(header[6] == FileId, "Invalid material file");
    VQASSERT(header[7] == FileVersion, "Invalid material version: %u when %u was expected", unsigned(header[7]),
             unsigned(FileVersion));
    // Bytes 8 to 15 and the 16-bit word at 4 carry the record sizes the converter wrote. The
    // parsers' offsets assume exactly these sizes, so a change to a record has to be made in the
    // converter, the size constant and the parser together.
    VQASSERT(header[8] == HeaderSize,
             "MaterialHeader struct size (%d) does not match what was written in the converter (%d)", int(HeaderSize),
             int(header[8]));
    VQASSERT(header[9] == RenderStatesSize,
             "RenderStates struct size (%d) does not match what was written in the converter (%d)",
             int(RenderStatesSize), int(header[9]));
    VQASSERT(header[10] == ParameterDescSize,
             "ParameterDesc struct size (%d) does not match what was written in the converter (%d)",
             int(ParameterDescSize), int(header[10]));
    VQASSERT(header[11] == BlendSize,
             "BlendBlock struct size (%d) does not match what was written in the converter (%d)", int(BlendSize),
             int(header[11]));
    VQASSERT(header[12] == ChannelDescSize,
             "ChannelDesc struct size (%d) does not match what was written in the converter (%d)", int(ChannelDescSize),
             int(header[12]));
    VQASSERT(header[13] == TexCoordGenSize,
             "TexCoordGen struct size (%d) does not match what was written in the converter (%d)", int(TexCoordGenSize),
             int(header[13]));
    VQASSERT(header[14] == SamplerStatesSize,
             "SamplerStates struct size (%d) does not match what was written in the converter (%d)",
             int(SamplerStatesSize), int(header[14]));
    VQASSERT(header[15] == UVModifierSize,
             "UVModifier struct size (%d) does not match what was written in the converter (%d)", int(UVModifierSize),
             int(header[15]));
    VQASSERT(blendSize == MaterialBlendSize,
             "MaterialBlend struct size (%d) does not match what was written in the converter (%d)",
             int(MaterialBlendSize), int(blendSize));
    char shaderName[ShaderNameSize];
    std::memcpy(shaderName, header + 16, ShaderNameSize - 1);
    shaderName[ShaderNameSize - 1] = '\0';

    {
        // The data size comes from the file: it must lie within the stream before it is read.
        int length = pStream->GetLength();
        // A negative length means the stream cannot tell its size; the count returned by Read is
        // then the check. The sum is made in 64 bits because in 32 bits a size close to 4294967295
        // would wrap to a small number and pass.
        bool inStream = length < 0 || static_cast<u64>(totalSize) + HeaderSize <= static_cast<u64>(length);
        VQASSERT(inStream, "Material data size %u is more than the %d bytes of its stream (%s)", unsigned(totalSize),
                 length - int(HeaderSize), GetName());
        // ParseBlock reads the counts at bytes 340 to 345 before it can work out the exact size,
        // so the fixed part has to be there in full.
        bool bigEnough = totalSize >= MaterialBlendSize;
        VQASSERT(!inStream || bigEnough, "Material data size %u is less than the %d bytes of its MaterialBlend (%s)",
                 unsigned(totalSize), int(MaterialBlendSize), GetName());
        if (inStream && bigEnough)
        {
            // A temporary copy: ParseBlock converts everything into the material's own block, and
            // nothing there points back into this buffer.
            std::vector<u8> data(totalSize);
            int read = pStream->Read(data.data(), static_cast<int>(totalSize));
            VQASSERT(read == static_cast<int>(totalSize), "Material data needs %u bytes but only %d were read (%s)",
                     unsigned(totalSize), read, GetName());
            if (read == static_cast<int>(totalSize))
                ParseBlock(data.data(), totalSize);
        }
    }

    m_pShader = WiiShaderManager::Instance()->GetShader(shaderName);
    // Comes after ParseBlock because CheckEnumFields may have replaced alphaBlend. Only
    // GX_BM_BLEND selects the transparency stage.
    m_RenderStage = m_pMaterialBlend && m_pMaterialBlend->renderStates.alphaBlend == GX_BM_BLEND
                        ? Renderer::RenderStage_Transparency
                        : Renderer::RenderStage_Opaque;
}

// Returns false before touching any member if the counts, the size or the allocation fail.
// m_pMaterialBlend is set only when all records are in place, so other methods do not see a
// half-filled block.
bool MaterialAsset::ParseBlock(const u8* p, u32 size)
{
    u32 numTexGens = p[340], numChans = p[341], numBlends = p[342], numParameters = p[343], numSamplers = p[344],
        numUVModifiers = p[345];
    struct Limit
    {
        const char* pName;
        u32 value;
        u32 max;
    };
    // The parameter count is absent because it indexes no fixed table: its array is sized from it,
    // and the exact size check below ties it to the data.
    const Limit limits[] = {{"numTexGens", numTexGens, MaxTexGens},
                            {"numChans", numChans, MaxChans},
                            {"numBlends", numBlends, MaxBlends},
                            {"numSamplers", numSamplers, MaxSamplers},
                            {"numUVModifiers", numUVModifiers, NumUVModifierSlots}};
    for (const Limit& limit : limits)
    {
        VQASSERT(limit.value <= limit.max, "Material %s is %u, more than %u (%s)", limit.pName, unsigned(limit.value),
                 unsigned(limit.max), GetName());
        if (limit.value > limit.max)
            return false;
    }
    // The graphics processor draws with 1 to 16 stages: a material without one cannot be drawn.
    VQASSERT(numBlends != 0, "Material %s has no texture-environment stage and is not loaded", GetName());
    if (numBlends == 0)
        return false;
    // Only these three counts change the size. Texture coordinate generators, channels and UV
    // modifiers take the same space in the file however many are used. An exact match keeps the
    // record loops below inside the data.
    u32 expected = ExpectedDataSize(numSamplers, numBlends, numParameters);
    VQASSERT(size == expected, "Material data size %u does not match the %u bytes its counts make (%s)", unsigned(size),
             unsigned(expected), GetName());
    if (size != expected)
        return false;

    // Offsets in the block come from sizeof, not from the file's record sizes, because the records
    // in memory differ from those in the file: a sampler, for one, also holds a handle pointer.
    // One allocation serves all arrays, so one free releases them.
    size_t samplersAt = Align8(sizeof(MaterialBlend));
    size_t blendsAt = samplersAt + Align8(sizeof(SamplerStates) * numSamplers);
    size_t modifiersAt = blendsAt + Align8(sizeof(Blend) * numBlends);
    size_t parametersAt = modifiersAt + Align8(sizeof(UVModifier) * NumUVModifierSlots);
    size_t total = parametersAt + sizeof(ParameterDesc) * numParameters;
    u8* pBlock = static_cast<u8*>(VQmalloc(static_cast<unsigned long>(total), __FILE__, __LINE__));
    VQASSERT(pBlock, "Material of %u bytes could not be allocated (%s)", unsigned(total), GetName());
    if (!pBlock)
        return false;
    std::memset(pBlock, 0, total);
    m_pDataBlock = pBlock;
    MaterialBlend* pBlend = new (pBlock) MaterialBlend();
    ParseRenderStates(p, &pBlend->renderStates);
    // Reads every slot, used or not, since the file's array has a fixed length: bytes 28 to 187
    // are 160 bytes, room for eight records of five words. The channels follow at 188, each 24
    // bytes long.
    for (int i = 0; i < MaxTexGens; ++i)
    {
        const u8* q = p + 28 + i * TexCoordGenSize;
        pBlend->texCoordGen[i] = TexCoordGen{U32(q, 0), U32(q, 4), U32(q, 8), U32(q, 12), U32(q, 16)};
    }
    ParseChannel(p + 188, &pBlend->color0);
    ParseChannel(p + 212, &pBlend->alpha0);
    ParseChannel(p + 236, &pBlend->color1);
    ParseChannel(p + 260, &pBlend->alpha1);
    pBlend->rimLightMatrix = U32(p, 300);
    pBlend->rimLightAttr = U32(p, 304);
    pBlend->rimLightColorIndex = U32(p, 308);
    pBlend->normalScale = F32(p, 312);
    pBlend->shininess = F32(p, 316);
    // Colours are four separate bytes and need no byte swapping; colour 2 comes from bytes 328 to
    // 331.
    for (int i = 0; i < 4; ++i)
        pBlend->kColor[i] = GXColor{p[320 + 4 * i], p[321 + 4 * i], p[322 + 4 * i], p[323 + 4 * i]};
    pBlend->requiredNormal = U32(p, 336);
    pBlend->numTexGens = static_cast<u8>(numTexGens);
    pBlend->numChans = static_cast<u8>(numChans);
    pBlend->numBlends = static_cast<u8>(numBlends);
    pBlend->numParameterDescs = static_cast<u8>(numParameters);
    pBlend->numSamplers = static_cast<u8>(numSamplers);
    pBlend->numUVModifiers = static_cast<u8>(numUVModifiers);
    pBlend->needLights = p[346];
    pBlend->wantSpecular = p[347];
    pBlend->wantTextureLighting = p[348];
    pBlend->textureLightingRampIndex = p[349];
    pBlend->globalTextureLightingSamplerId = p[350];

    pBlend->pSamplerStates = reinterpret_cast<SamplerStates*>(pBlock + samplersAt);
    pBlend->pBlends = reinterpret_cast<Blend*>(pBlock + blendsAt);
    pBlend->pUVModifiers = reinterpret_cast<UVModifier*>(pBlock + modifiersAt);
    pBlend->pParameterDescs = reinterpret_cast<ParameterDesc*>(pBlock + parametersAt);
    // One running offset serves all four loops, so their order must be the file's: samplers,
    // blends, UV modifiers, parameters.
    u32 at = MaterialBlendSize;
    for (u32 i = 0; i < numSamplers; ++i, at += SamplerStatesSize)
    {
        SamplerStates* pSampler = new (&pBlend->pSamplerStates[i]) SamplerStates();
        ParseSampler(p + at, pSampler);
        // The id buffer holds 36 characters: longer names are cut, extension and all.
        char full[TextureNameSize + 9] = {};
        // The suffix adds eight characters and a NUL, the nine bytes by which the buffer exceeds
        // the name's, so nothing is cut here. "rock" becomes "rock.texture".
        std::snprintf(full, sizeof(full), "%s.%s", pSampler->textureName, "texture");
        char id[TextureIdSize];
        // Copies a fixed count even for short names; the buffer was zeroed, so the bytes after the
        // name are NULs.
        std::memcpy(id, full, TextureIdSize - 1);
        id[TextureIdSize - 1] = '\0';
        // Each sampler holds its own handle request, matched by one ReleaseHandle in ReleaseBlock,
        // even when two samplers name the same texture.
        pSampler->pTextureHandle = ResourceSystem::Instance()->GetHandle(ResourceID(id));
    }
    for (u32 i = 0; i < numBlends; ++i, at += BlendSize)
        ParseBlendStage(p + at, new (&pBlend->pBlends[i]) Blend());
    // Every slot is present in the file and must be read to move the offset on to the parameters;
    // numUVModifiers only says how many are in use.
    for (u32 i = 0; i < NumUVModifierSlots; ++i, at += UVModifierSize)
        ParseUVModifier(p + at, new (&pBlend->pUVModifiers[i]) UVModifier());
    for (u32 i = 0; i < numParameters; ++i, at += ParameterDescSize)
        ParseParameter(p + at, new (&pBlend->pParameterDescs[i]) ParameterDesc());
    m_pMaterialBlend = pBlend;
    CheckEnumFields(pBlend);
    return true;
}

// Lists each enumerated word with its test and fallback, then walks the list once. It needs the
// arrays parsed and their pointers set. A cullMode of 9, for instance, is reported and becomes
// GX_CULL_BACK, and the material still loads.
void MaterialAsset::CheckEnumFields(MaterialBlend* pBlend)
{
    std::vector<EnumField> fields;
    auto add = [&fields](const char* pFormat, unsigned int index, u32* pValue, bool (*pValid)(u32), u32 fallback) {
        fields.push_back(EnumField{pFormat, index, pValue, pValid, fallback});
    };
    RenderStates& rs = pBlend->renderStates;
    add("sourceBlend", 0, &rs.sourceBlend, AtMost<GX_BL_INVDSTALPHA>, GX_BL_ONE);
    add("destinationBlend", 0, &rs.destinationBlend, AtMost<GX_BL_INVDSTALPHA>, GX_BL_ZERO);
    add("cullMode", 0, &rs.cullMode, AtMost<GX_CULL_ALL>, GX_CULL_BACK);
    add("zFunction", 0, &rs.zFunction, AtMost<GX_ALWAYS>, GX_LEQUAL);
    add("alphaTest", 0, &rs.alphaTest, AtMost<GX_ALWAYS>, GX_ALWAYS);
    add("alphaBlend", 0, &rs.alphaBlend, AtMost<GX_BM_SUBTRACT>, GX_BM_NONE);
    for (unsigned int i = 0; i < pBlend->numTexGens; ++i)
    {
        TexCoordGen& gen = pBlend->texCoordGen[i];
        // The fallback follows the index, so that generator 2 falls back to GX_TEXCOORD2 and not
        // to a coordinate shared with the others.
        add("texCoordGen %u texCoord", i, &gen.texCoord, IsTexCoord, GX_TEXCOORD0 + i);
        add("texCoordGen %u texGenType", i, &gen.texGenType, AtMost<GX_TG_SRTG>, GX_TG_MTX2x4);
        add("texCoordGen %u sourceTexCoord", i, &gen.sourceTexCoord, AtMost<GX_TG_COLOR1>, GX_TG_TEX0);
        add("texCoordGen %u texMatrix", i, &gen.texMatrix, IsTexMtx, GX_IDENTITY);
        add("texCoordGen %u texPtMatrix", i, &gen.texPtMatrix, IsPTTexMtx, GX_PTIDENTITY);
    }
    // The names are written out because an index would not tell colour from alpha. Rows must stay
    // in the order of the channels array below. All four channels are checked, whatever numChans
    // says.
    static const char* const kChannelFields[4][4] = {
        {"color0 ambSrc", "color0 matSrc", "color0 diffFn", "color0 attnFn"},
        {"alpha0 ambSrc", "alpha0 matSrc", "alpha0 diffFn", "alpha0 attnFn"},
        {"color1 ambSrc", "color1 matSrc", "color1 diffFn", "color1 attnFn"},
        {"alpha1 ambSrc", "alpha1 matSrc", "alpha1 diffFn", "alpha1 attnFn"}};
    ChannelDesc* channels[] = {&pBlend->color0, &pBlend->alpha0, &pBlend->color1, &pBlend->alpha1};
    for (unsigned int i = 0; i < 4; ++i)
    {
        add(kChannelFields[i][0], 0, &channels[i]->ambSrc, AtMost<GX_SRC_VTX>, GX_SRC_REG);
        add(kChannelFields[i][1], 0, &channels[i]->matSrc, AtMost<GX_SRC_VTX>, GX_SRC_REG);
        add(kChannelFields[i][2], 0, &channels[i]->diffFn, AtMost<GX_DF_CLAMP>, GX_DF_NONE);
        add(kChannelFields[i][3], 0, &channels[i]->attnFn, AtMost<GX_AF_NONE>, GX_AF_NONE);
    }
    add("rimLightMatrix", 0, &pBlend->rimLightMatrix, IsAnyTexMtx, GX_IDENTITY);
    add("rimLightAttr", 0, &pBlend->rimLightAttr, IsVertexAttrOrNull, GX_VA_NULL);
    // GX_MAX_KCOLOR itself, one past the last constant colour, is allowed here and doubles as the
    // fallback.
    add("rimLightColorIndex", 0, &pBlend->rimLightColorIndex, AtMost<GX_MAX_KCOLOR>, GX_MAX_KCOLOR);
    add("requiredNormal", 0, &pBlend->requiredNormal, IsRequiredNormal, 0);
    for (unsigned int i = 0; i < pBlend->numSamplers; ++i)
    {
        SamplerStates& sampler = pBlend->pSamplerStates[i];
        add("sampler %u addressU", i, &sampler.addressU, AtMost<GX_MIRROR>, GX_REPEAT);
        add("sampler %u addressV", i, &sampler.addressV, AtMost<GX_MIRROR>, GX_REPEAT);
        add("sampler %u magFilter", i, &sampler.magFilter, AtMost<GX_LINEAR>, GX_LINEAR);
        add("sampler %u minFilter", i, &sampler.minFilter, AtMost<GX_LIN_MIP_LIN>, GX_LINEAR);
        add("sampler %u texMap", i, &sampler.texMap, IsTexMap, GX_TEXMAP0);
    }
    static const char* const kColorArgs[4] = {"blend %u colorA", "blend %u colorB", "blend %u colorC",
                                              "blend %u colorD"};
    static const char* const kAlphaArgs[4] = {"blend %u alphaA", "blend %u alphaB", "blend %u alphaC",
                                              "blend %u alphaD"};
    // A stage computes d plus a blend of a and b by c. With a, b and c zero and d the rasterized
    // value, a stage made only of defaults passes the lit vertex colour and alpha through.
    const u32 colorDefaults[4] = {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC};
    const u32 alphaDefaults[4] = {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA};
    for (unsigned int i = 0; i < pBlend->numBlends; ++i)
    {
        Blend& b = pBlend->pBlends[i];
        add("blend %u tevStage", i, &b.tevStage, Below<GX_MAX_TEVSTAGE>, GX_TEVSTAGE0 + i);
        add("blend %u rasterSwap", i, &b.rasterSwap, Below<GX_MAX_TEVSWAP>, GX_TEV_SWAP0);
        add("blend %u textureSwap", i, &b.textureSwap, Below<GX_MAX_TEVSWAP>, GX_TEV_SWAP0);
        add("blend %u texCoord", i, &b.texCoord, IsTexCoordOrNull, GX_TEXCOORD_NULL);
        add("blend %u texMap", i, &b.texMap, IsStageTexMap, GX_TEXMAP_NULL);
        add("blend %u texMatrix", i, &b.texMatrix, IsTexMtx, GX_IDENTITY);
        add("blend %u texPtMatrix", i, &b.texPtMatrix, IsPTTexMtx, GX_PTIDENTITY);
        add("blend %u channel", i, &b.channel, IsChannelOrNull, GX_COLOR0A0);
        for (int k = 0; k < 4; ++k)
        {
            add(kColorArgs[k], i, &b.color[k], AtMost<GX_CC_ZERO>, colorDefaults[k]);
            add(kAlphaArgs[k], i, &b.alpha[k], AtMost<GX_CA_ZERO>, alphaDefaults[k]);
        }
        add("blend %u colorOp", i, &b.colorOp, IsTevOp, GX_TEV_ADD);
        add("blend %u alphaOp", i, &b.alphaOp, IsTevOp, GX_TEV_ADD);
        add("blend %u outputReg", i, &b.outputReg, AtMost<GX_TEVREG2>, GX_TEVPREV);
        add("blend %u alphaOutputReg", i, &b.alphaOutputReg, AtMost<GX_TEVREG2>, GX_TEVPREV);
        add("blend %u kColor", i, &b.kColor, IsKColorSel, GX_TEV_KCSEL_1);
        add("blend %u kAlpha", i, &b.kAlpha, IsKAlphaSel, GX_TEV_KASEL_1);
        add("blend %u colorTevBias", i, &b.colorTevBias, AtMost<GX_TB_SUBHALF>, GX_TB_ZERO);
        add("blend %u colorTevScale", i, &b.colorTevScale, AtMost<GX_CS_DIVIDE_2>, GX_CS_SCALE_1);
        add("blend %u alphaTevBias", i, &b.alphaTevBias, AtMost<GX_TB_SUBHALF>, GX_TB_ZERO);
        add("blend %u alphaTevScale", i, &b.alphaTevScale, AtMost<GX_CS_DIVIDE_2>, GX_CS_SCALE_1);
    }
    for (unsigned int i = 0; i < pBlend->numUVModifiers; ++i)
    {
        UVModifier& m = pBlend->pUVModifiers[i];
        add("uvModifier %u tileSpeedType", i, &m.tileSpeedType, AtMost<UVModifier::Flipbook>, UVModifier::Loop);
        add("uvModifier %u texPtMatrix", i, &m.texPtMatrix, IsPTTexMtx, GX_PTIDENTITY);
    }
    for (const EnumField& field : fields)
    {
        if (field.pValid(*field.pValue))
            continue;
        // Formats without %u simply ignore the index argument. Long names such as "texCoordGen 7
        // sourceTexCoord", 28 characters, fit with room to spare.
        char name[48];
        std::snprintf(name, sizeof(name), field.pFormat, field.index);
        // Reports before the assignment below, while the refused value is still there to print.
        VQASSERT(false, "Material %s: %s is %u, which the graphics processor has no value for; %u is used", GetName(),
                 name, unsigned(*field.pValue), unsigned(field.fallback));
        *field.pValue = field.fallback;
    }
}

// Handles are released before the block is freed because the sampler records that hold them lie
// inside it. Clearing the pointers makes a repeated call find no handles.
void MaterialAsset::ReleaseBlock()
{
    if (m_pMaterialBlend)
    {
        for (u32 i = 0; i < m_pMaterialBlend->numSamplers; ++i)
        {
            SamplerStates& sampler = m_pMaterialBlend->pSamplerStates[i];
            if (sampler.pTextureHandle)
                ResourceSystem::Instance()->ReleaseHandle(sampler.pTextureHandle);
            sampler.pTextureHandle = nullptr;
        }
    }
    VQfree(m_pDataBlock);
    m_pDataBlock = nullptr;
    m_pMaterialBlend = nullptr;
}

void MaterialAsset::Uninit()
{
    ReleaseBlock();
    Resource::Uninit();
}

// A material without data has no textures to wait for and counts as ready; otherwise whoever waits
// on it would never go on. With data, one unloaded texture is enough to say no.
bool MaterialAsset::HasAllDependencies()
{
    if (!m_pMaterialBlend)
        return true;
    for (u32 i = 0; i < m_pMaterialBlend->numSamplers; ++i)
        if (!ResourceHandle::CheckResourceLoaded(m_pMaterialBlend->pSamplerStates[i].pTextureHandle, __FILE__,
                                                 __LINE__))
            return false;
    return true;
}

// Wider than the test for the render stage in Load: any blend mode other than 0 counts, so
// GX_BM_SUBTRACT is semi-transparent here though its stage is opaque.
bool MaterialAsset::IsSemiTransparent() const
{
    return m_pMaterialBlend && m_pMaterialBlend->renderStates.alphaBlend != 0;
}

// This and the calls down to Draw pass their arguments to the shader unchanged and use m_pShader
// directly, so Load must have run before them.
void MaterialAsset::SetStates(ResourceHandle* pModelHandle, ResourceHandle* pMaterialHandle)
{
    m_pShader->SetMaterial(pModelHandle, pMaterialHandle);
}

void MaterialAsset::SetSkinning(GpuSurfaceSkin* pSkin)
{
    m_pShader->SetSkinning(pSkin);
}

void MaterialAsset::SetMatrices(const Matrix* pWorldMatrix)
{
    m_pShader->SetMatrices(pWorldMatrix);
}

void MaterialAsset::SetLights(LightContainer* pLights, const Matrix* pWorldMatrix)
{
    m_pShader->SetLights(pLights, pWorldMatrix);
}

void MaterialAsset::SetObjectId(int id)
{
    m_pShader->SetObjectId(id);
}

// The name is not looked up in the material's parameter descriptions here; that is left to the
// shader.
void MaterialAsset::SetParameter(const char* pName, const void* pValue, unsigned int size)
{
    m_pShader->SetParameter(pName, pValue, size);
}

void MaterialAsset::Draw(ShaderSurface* pSurface, int cullSubSurfaces)
{
    m_pShader->Draw(pSurface, cullSubSurfaces);
}

// Gives null without data or for an index not in use. The setters below then do nothing, and the
// getters leave *pOut as it was, so callers should initialize it. The pointer leads into the block
// and ends with it.
MaterialAsset::UVModifier* MaterialAsset::GetModifier(unsigned int index) const
{
    if (!m_pMaterialBlend || index >= m_pMaterialBlend->numUVModifiers)
        return nullptr;
    return &m_pMaterialBlend->pUVModifiers[index];
}

// Supplies the engine's clock. Each call also advances the modifier by the frame's delta, so
// asking twice in a frame moves its tiling twice.
void MaterialAsset::GetUVModifier(Matrix* pMatrix, GXPTTexMtx* pSlot, unsigned int index)
{
    Engine* pEngine = Engine::Instance();
    GetUVModifierAt(pMatrix, pSlot, index, pEngine->GetTimestamp(), pEngine->GetDeltaSeconds());
}

// Scroll and rotation follow from the absolute time t and store nothing, whereas the tiling grows
// step by step with dt and is kept in the modifier. Flipbook mode uses neither time.
void MaterialAsset::GetUVModifierAt(Matrix* pMatrix, GXPTTexMtx* pSlot, unsigned int index, float t, float dt)
{
    // The early returns below write only a few elements and rely on the rest being identity.
    pMatrix->SetIdentity();
    // The vertex manager asks only below numUVModifiers; any other index is the identity.
    if (!m_pMaterialBlend || index >= NumUVModifierSlots)
    {
        *pSlot = GX_PTIDENTITY;
        return;
    }
    UVModifier& m = m_pMaterialBlend->pUVModifiers[index];
    *pSlot = static_cast<GXPTTexMtx>(m.texPtMatrix);
    // Counts elements row by row, four to a row: f[0] and f[5] are the scales of U and V, f[3] and
    // f[7] their offsets.
    float* f = &pMatrix->matrix[0][0];
    if (m.tileSpeedType == UVModifier::Flipbook)
    {
        // A grid has at least one column and row; a speed of 0 leaves that axis at 0.
        int columns = Truncate(m.uSpeed), rows = Truncate(m.vSpeed), frame = Truncate(m.wSpeed);
        // A count such as 0.5 truncates to 0, and the integer division and remainder below would
        // then divide by zero.
        if (columns < 1)
            columns = 1;
        if (rows < 1)
            rows = 1;
        // In this mode the speed fields hold the grid and the frame number. With 4 columns, frame
        // 6 falls in column 6 % 4 = 2, an offset of 2 * 1/4 = 0.5.
        f[3] = m.uSpeed != 0.0f ? static_cast<float>(frame % columns) * (1.0f / m.uSpeed) : 0.0f;
        f[7] = m.vSpeed != 0.0f ? static_cast<float>(frame / rows) * (1.0f / m.vSpeed) : 0.0f;
        return;
    }
    // U runs against time and V with it: at t = 2, speeds of 0.5 give offsets of -1 and 1.
    float su = m.uSpeed * -t;
    float sv = m.vSpeed * t;
    m.uTileInc += static_cast<float>(m.uTileDirection) * m.uTileSpeed * dt;
    m.vTileInc += static_cast<float>(m.vTileDirection) * m.vTileSpeed * dt;
    float tileU = m.uTileMin + m.uTileInc;
    float tileV = m.vTileMin + m.vTileInc;
    if (m.tileSpeedType == UVModifier::Loop)
    {
        // Past the maximum, the excess is carried over to the minimum: with a range of 1 to 2, a
        // tiling of 2.25 is drawn as 1.25. The stored increment restarts at 0.
        if (tileU > m.uTileMax)
        {
            tileU = m.uTileMin + (tileU - m.uTileMax);
            m.uTileInc = 0.0f;
        }
        if (tileV > m.vTileMax)
        {
            tileV = m.vTileMin + (tileV - m.vTileMax);
            m.vTileInc = 0.0f;
        }
    }
    else if (m.tileSpeedType == UVModifier::PingPong)
    {
        // Past the maximum, the tiling is mirrored back and the direction turns: with a range of 1
        // to 2, 2.25 becomes 1.75, the increment 0.75 and the direction -1, so later steps shrink
        // it.
        if (tileU > m.uTileMax)
        {
            tileU = m.uTileMax - (tileU - m.uTileMax);
            m.uTileInc = tileU - m.uTileMin;
            m.uTileDirection = -1;
        }
        else if (tileU < m.uTileMin)
        {
            // The mirror image at the lower end: 0.875 with a minimum of 1 becomes 1.125, and
            // growth starts again from an increment of 0.
            tileU = m.uTileMin + (m.uTileMin - tileU);
            m.uTileInc = 0.0f;
            m.uTileDirection = 1;
        }
        if (tileV > m.vTileMax)
        {
            tileV = m.vTileMax - (tileV - m.vTileMax);
            m.vTileInc = tileV - m.vTileMin;
            m.vTileDirection = -1;
        }
        else if (tileV < m.vTileMin)
        {
            tileV = m.vTileMin + (m.vTileMin - tileV);
            m.vTileInc = 0.0f;
            m.vTileDirection = 1;
        }
    }
    // Without rotation the scales and offsets can be written straight into the identity, and the
    // matrix products below are not needed.
    if (m.wSpeed == 0.0f)
    {
        f[0] = tileU;
        f[3] = su;
        f[5] = tileV;
        f[7] = sv;
        return;
    }
    Matrix r, s, x;
    // File floats may be anything: a rotation that is not a number stays unrotated, and a huge one
    // is brought into range exactly before the wrap converts it to turns.
    float angle = m.wSpeed * t;
    if (!std::isfinite(angle))
        angle = 0.0f;
    else if (std::fabs(angle) > 1.0e6f)
        angle = std::fmod(angle, Math::TwoPI);
    Math::RotationZ(&r, Math::WrapAngle(angle));
    Math::Scale(&s, Vector(tileU, tileV, 1.0f));
    Matrix translate(Vector(su, sv, 0.0f));
    // The input is a copy because the result goes into the same matrix; the product then does not
    // depend on the order in which Multiply reads and writes.
    Math::Multiply(&translate, Matrix(translate), r);
    Matrix p;
    p.SetIdentity();
    // For row vectors this sends (u, v) to (2u - 1, 1 - 2v): the corner (0, 0) goes to (-1, 1) and
    // the centre (0.5, 0.5) to the origin, so the rotation that follows turns about the texture's
    // centre.
    p.SetRow(0, Vector(2.0f, 0.0f, 0.0f));
    p.SetRow(1, Vector(0.0f, -2.0f, 0.0f));
    p.SetRow(2, Vector(0.0f, 0.0f, 0.0f));
    p.SetRow(3, Vector(-1.0f, 1.0f, 0.0f));
    // Matrix products do not commute, so the order of these four steps matters; the tiling scale
    // is multiplied in last.
    Math::Multiply(&x, p, r);
    Math::Multiply(&x, Matrix(x), translate);
    Math::Multiply(&x, Matrix(x), Math::TextureMatrix);
    Math::Multiply(pMatrix, x, s);
}

// Affects only the growth from the next GetUVModifierAt on; the tiling reached so far is kept.
void MaterialAsset::SetUVModifierTileSpeed(unsigned int index, float u, float v)
{
    if (UVModifier* pModifier = GetModifier(index))
    {
        pModifier->uTileSpeed = u;
        pModifier->vTileSpeed = v;
    }
}

void MaterialAsset::GetUVModifierTileSpeed(unsigned int index, Vector* pOut) const
{
    if (const UVModifier* pModifier = GetModifier(index))
        *pOut = Vector(pModifier->uTileSpeed, pModifier->vTileSpeed, 0.0f);
}

// The increment is relative to the minimum tiling, so 0 restarts the animation from uTileMin and
// vTileMin.
void MaterialAsset::SetUVModifierTileInc(unsigned int index, float u, float v)
{
    if (UVModifier* pModifier = GetModifier(index))
    {
        pModifier->uTileInc = u;
        pModifier->vTileInc = v;
    }
}

// Returns the increments as the last GetUVModifierAt or setter left them, without the minimum
// tiling added.
void MaterialAsset::GetUVModifierTileInc(unsigned int index, Vector* pOut) const
{
    if (const UVModifier* pModifier = GetModifier(index))
        *pOut = Vector(pModifier->uTileInc, pModifier->vTileInc, 0.0f);
}

// Offsets are speed times absolute time, so a change shows at once as a jump: at t = 10, going
// from speed 1 to 2 moves the offset from 10 to 20. For a Flipbook modifier the three values are
// columns, rows and frame, which makes this the way to choose the frame.
void MaterialAsset::SetUVModifierScrollSpeed(unsigned int index, float u, float v, float w)
{
    if (UVModifier* pModifier = GetModifier(index))
    {
        pModifier->uSpeed = u;
        pModifier->vSpeed = v;
        pModifier->wSpeed = w;
    }
}

void MaterialAsset::GetUVModifierScrollSpeed(unsigned int index, Vector* pOut) const
{
    if (const UVModifier* pModifier = GetModifier(index))
        *pOut = Vector(pModifier->uSpeed, pModifier->vSpeed, pModifier->wSpeed);
}
