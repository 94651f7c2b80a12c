#pragma once
// The engine's binary model: drawing bounds, a bone rig and surfaces whose vertex arrays and display
// lists the graphics processor reads in place. The file is big-endian and read strictly in order.
// Vertex arrays are swapped to host order as they load (the GX stand-in reads host order); colour
// bytes and display lists stay as in the file. Every record with a layout of its own (bones,
// descriptions, GPU bones, global bones, GX list entries) is parsed field by field. Models also
// arrive by live reload, so every count and size is held to the stream and to the tables it
// indexes: a model that fails asserts naming the values and keeps no surfaces.
#include "Platform/Console/GX/GX.h"
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Foundation/ContainerHashTable.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Model/CPUModel.h"
#include "Tools/Engine/Model/ShaderSubSurface.h"
#include "Tools/Engine/Model/ShaderSurface.h"

class CPUModel;
class IInputStream;
struct GpuSurfaceSkin;

/// The model stream with the bytes it still holds; a read past them fails and asserts.
class ModelStream
{
public:
    explicit ModelStream(IInputStream* pStream);
    /// False (after an assert naming both sizes) when the bytes are not there.
    bool Read(void* pBuffer, u64 size, const char* pWhat);
    /// False without reading when fewer than `size` bytes remain (for sizing allocations).
    bool Holds(u64 size, const char* pWhat) const;

private:
    IInputStream* m_pStream;
    /// -1: unknown, the stream's own count decides.
    s64 m_Remaining;
};

/// One sub-surface: a display list, its groups and the GPU bones it loads.
class SubSurface : public ShaderSubSurface
{
public:
    SubSurface() : m_NumGpuBones(0) {}
    u8 m_NumGpuBones;
};

class ModelSurface : public ShaderSurface
{
public:
    enum
    {
        DescSize = 108,
        SubSurfaceDescSize = 40,
        GpuBoneSize = 8,
        VtxDescEntrySize = 8,
        VtxFmtEntrySize = 16,
        MaxListEntries = 27,
    };

    struct SurfaceDesc
    {
        VertexDesc positionDesc, nbtDesc, color0Desc, color1Desc, uv0Desc, uv1Desc;
        Vector center;
        Vector extents;
        u16 numSubSurfaces;
        u16 vertexFormatSize;
        u16 vertexDescSize;
        u16 numGpuBones;
        u8 mySize;
    };

    /// Up to four indices into the model's global GPU bone table; the list ends at the first -1.
    struct GpuBone
    {
        s16 index[4];
    };

    ModelSurface();
    ~ModelSurface() override;

    /// Parses a 108-byte description.
    static void ParseDesc(const u8* pBytes, SurfaceDesc* pOut);

    /// Reads the surface's data. False (after an assert) when a count or size does not fit the
    /// stream or the global bone table; what was read is then unloaded.
    bool Load(ModelStream* pStream, const SurfaceDesc& desc, unsigned int numGlobalGpuBones);
    void Unload();

    void GetBoundingBox(Vector* pCenter, Vector* pHalf) const;
    float GetRadius() const { return m_Radius; }
    u16 GetNumGpuBones() const { return m_NumGpuBones; }
    const GpuBone* GetGpuBones() const { return m_pGpuBones; }

    /// Sums each GPU bone's global matrices into the skin's position and normal matrices.
    void ComputeGpuMatrices(GpuSurfaceSkin* pSkin, const Matrix* pGlobalGpuBones) const;
    /// The same with the sums multiplied by `normalTransform` before their normal matrices are taken.
    void ComputeGpuMatrices(GpuSurfaceSkin* pSkin, const Matrix& normalTransform, const Matrix* pGlobalGpuBones) const;

    void GetNormals(const VertexDesc** ppDesc, const void** ppData) const override;
    void GetPositions(const VertexDesc** ppDesc, const void** ppData) const override;
    void GetUV0s(const VertexDesc** ppDesc, const void** ppData) const override;
    /// The first coordinates when the surface has no second set.
    void GetUV1s(const VertexDesc** ppDesc, const void** ppData) const override;
    void GetColor0(const VertexDesc** ppDesc, const void** ppData) const override;
    void GetColor1(const VertexDesc** ppDesc, const void** ppData) const override;
    unsigned int GetNumSubSurfaces() const override { return m_NumSubSurfaces; }
    ShaderSubSurface* GetWriteableSubSurface(unsigned int index) override;
    const ShaderSubSurface* GetSubSurface(unsigned int index) const override;
    SearchHierarchy* GetSearchHierarchy() const override { return m_pSearchHierarchy; }
    const GXVtxDescList* GetVertexDesc() const override { return m_pVertexDesc; }
    const GXVtxAttrFmtList* GetVertexFormat() const override { return m_pVertexFormat; }
    /// Bytes of the file's list (8 an entry).
    unsigned int GetVertexDescSize() const override { return m_VertexDescSize; }
    /// Bytes of the file's list (16 an entry).
    unsigned int GetVertexFormatSize() const override { return m_VertexFormatSize; }

    const SubSurface* GetModelSubSurface(unsigned int index) const { return &m_pSubSurfaces[index]; }

private:
    void ComputeSums(GpuSurfaceSkin* pSkin, const Matrix* pNormalTransform, const Matrix* pGlobalGpuBones) const;
    bool LoadLists(ModelStream* pStream);
    void SwapArraysToHost();

    Vector m_Center;
    Vector m_Half;
    float m_Radius;
    Vector m_RealCenter;
    Vector m_RealHalf;
    float m_RealRadius;
    SubSurface* m_pSubSurfaces;
    GpuBone* m_pGpuBones;
    u8* m_pDisplayListBlock;
    u16 m_NumSubSurfaces;
    u16 m_NumGpuBones;
    SearchHierarchy* m_pSearchHierarchy;
    VertexDesc m_PositionDesc, m_NBTDesc, m_UV0Desc, m_UV1Desc, m_Color0Desc, m_Color1Desc;
    GXVtxDescList* m_pVertexDesc;
    GXVtxAttrFmtList* m_pVertexFormat;
    unsigned int m_VertexDescSize;
    unsigned int m_VertexFormatSize;
    void* m_pNBTs;
    void* m_pColors;
    void* m_pPositions;
    void* m_pUV0s;
    void* m_pUV1s;
};

class ModelAsset : public Asset
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    enum
    {
        FileId = 0xAB,
        FileVersion = 19,
        HeaderSize = 56,
        BoneSize = 128,
        BoneNameSize = 64,
        GlobalGpuBoneSize = 56,
    };

    struct Bone
    {
        Matrix matrix;
        /// Negative for a root.
        s16 parentIndex;
        char name[BoneNameSize];
    };

    struct GlobalGpuBone
    {
        Matrix matrix;
        float boneWeight;
        /// The rig bone it follows.
        s16 boneIndex;
    };

    /// One decoded vertex of a display list.
    struct Vertex
    {
        Vector3D position;
        Vector3D normal;
        Vector2D uv;
    };

    class Rig
    {
    public:
        Rig() : m_pBones(nullptr), m_NumBones(0) {}
        ~Rig() { Destroy(); }
        void Create(u16 numBones);
        void CreateBoneLookup();
        /// -1 when there is no bone of that exact name.
        s16 GetBoneIndex(const char* pName) const;
        Bone* GetBones() const { return m_pBones; }
        u16 GetNumBones() const { return m_NumBones; }
        void Destroy();

    private:
        ContainerHashTable<const char*, s16> m_BoneLookup;
        Bone* m_pBones;
        u16 m_NumBones;
    };

    ModelAsset();
    ~ModelAsset() override;

    void Init(ObjectSerializer* pSerializer) override;
    using Asset::Init;
    /// Reads a model file from the stream (the body of `Init`).
    void Load(IInputStream* pStream);
    void Uninit() override;

    const Vector& GetBoundingBoxCenter() const { return m_BoundingBoxCenter; }
    const Vector& GetBoundingBoxHalf() const { return m_BoundingBoxHalf; }
    float GetBoundingRadius() const { return m_BoundingRadius; }
    const Vector& GetRealBoundingBoxCenter() const { return m_RealBoundingBoxCenter; }
    const Vector& GetRealBoundingBoxHalf() const { return m_RealBoundingBoxHalf; }
    float GetRealBoundingRadius() const { return m_RealBoundingRadius; }
    unsigned int GetNumSurfaces() const { return m_NumSurfaces; }
    ModelSurface* GetSurface(unsigned int index) const { return &m_pSurfaces[index]; }
    const Rig& GetRig() const { return m_Rig; }
    unsigned int GetNumGlobalGpuBones() const { return m_NumGlobalGpuBones; }
    const GlobalGpuBone* GetGlobalGpuBones() const { return m_pGlobalGpuBones; }

    /// Builds the CPU copy of the triangles unless there is one (flags: `CPUModel::ALLOCATE_*`).
    void GenerateCPUModel(int flags);
    CPUModel* GetCPUModel() const { return m_pCPUModel; }

private:
    void Clear();
    /// Walks every group of every display list: counts triangles, or (with a model) decodes them.
    int WalkDisplayLists(CPUModel* pModel, bool wantNormals);
    bool LoadBody(ModelStream* pStream, u8 numBones, u8 numSurfaces, u16 numGlobalGpuBones);

    Vector m_BoundingBoxCenter;
    Vector m_BoundingBoxHalf;
    float m_BoundingRadius;
    Vector m_RealBoundingBoxCenter;
    Vector m_RealBoundingBoxHalf;
    float m_RealBoundingRadius;
    unsigned int m_NumSurfaces;
    Rig m_Rig;
    ModelSurface* m_pSurfaces;
    unsigned int m_NumGlobalGpuBones;
    GlobalGpuBone* m_pGlobalGpuBones;
    CPUModel* m_pCPUModel;
};
