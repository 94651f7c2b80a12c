#pragma once
// What a shader reads from the surface it draws: vertex arrays with their descriptions, the
// sub-surfaces and their culling hierarchy, and the vertex descriptor and format lists. Model
// surfaces, icons, debug graphics and 2-D particles implement it; the base answers "nothing".
#include "Platform/Console/GX/GX.h"

class SearchHierarchy;
class ShaderSubSurface;

class ShaderSurface
{
public:
    /// One vertex array as the surface records it.
    struct VertexDesc
    {
        /// Bytes of the array; 0 marks an array the model file left out.
        u32 bufferSize;
        GXAttr attr;
        u32 indexSize;
        u32 fractionBits;
        /// Component type.
        u32 vertexType;
        u32 stride;
    };

    virtual ~ShaderSurface() {}
    virtual void GetNormals(const VertexDesc** ppDesc, const void** ppData) const { Nothing(ppDesc, ppData); }
    virtual void GetPositions(const VertexDesc** ppDesc, const void** ppData) const { Nothing(ppDesc, ppData); }
    virtual void GetUV0s(const VertexDesc** ppDesc, const void** ppData) const { Nothing(ppDesc, ppData); }
    virtual void GetUV1s(const VertexDesc** ppDesc, const void** ppData) const { Nothing(ppDesc, ppData); }
    virtual void GetColor0(const VertexDesc** ppDesc, const void** ppData) const { Nothing(ppDesc, ppData); }
    virtual void GetColor1(const VertexDesc** ppDesc, const void** ppData) const { Nothing(ppDesc, ppData); }
    virtual unsigned int GetNumSubSurfaces() const { return 0; }
    virtual ShaderSubSurface* GetWriteableSubSurface(unsigned int index) { return nullptr; }
    virtual const ShaderSubSurface* GetSubSurface(unsigned int index) const { return nullptr; }
    /// The bounding-box hierarchy over the sub-surfaces, which the vertex manager culls with.
    virtual SearchHierarchy* GetSearchHierarchy() const { return nullptr; }
    virtual const GXVtxDescList* GetVertexDesc() const { return nullptr; }
    virtual const GXVtxAttrFmtList* GetVertexFormat() const { return nullptr; }
    /// Bytes.
    virtual unsigned int GetVertexDescSize() const { return 0; }
    virtual unsigned int GetVertexFormatSize() const { return 0; }

protected:
    static void Nothing(const VertexDesc** ppDesc, const void** ppData)
    {
        *ppDesc = nullptr;
        *ppData = nullptr;
    }
};
