#pragma once
// Icons: the engine's 2-D screen renderables. An icon is a textured polygon list placed in
// back-buffer pixels (origin at the top-left corner, y down) with a position, scale, rotation,
// colour, depth and render order, drawn in the UI stage through a material with the icon shader.
// `Icon` holds the platform-independent state; `PlatformIcon` the console side: the transform, the
// vertex array as an `IconSurface`, the material and the draw. Main thread only; property changes
// take effect at the next frame's set-up.
#include "Tools/Engine/Model/ShaderSurface.h"
#include "Tools/Engine/Render/Renderable.h"

class Icon;
class ResourceHandle;

enum IconPrimitive
{
    IconPrimitive_QuadList = 0,
    IconPrimitive_TriangleList = 1,
    IconPrimitive_LineStrip = 2,
};

/// One vertex as the icon's owner writes it: back-buffer pixels and texture coordinates.
struct IconVertex
{
    IconVertex() : x(0.0f), y(0.0f), s(0.0f), t(0.0f), update(0) {}

    void SetXY(float xIn, float yIn)
    {
        x = xIn;
        y = yIn;
        update = 1;
    }
    void SetST(float sIn, float tIn)
    {
        s = sIn;
        t = tIn;
        update = 1;
    }
    void Set(float xIn, float yIn, float sIn, float tIn)
    {
        SetXY(xIn, yIn);
        SetST(sIn, tIn);
    }
    /// Writes (x, y, s, t).
    void SetVector(Vector* pOut) const { pOut->Set(x, y, s, t); }

    float x;
    float y;
    float s;
    float t;
    /// Non-zero when the vertex has new values.
    int update;
};

/// The icon's vertices as the icon shader reads them: one 16-byte vector (x, y, s, t) per vertex,
/// positions and texture coordinates read from the same array.
class IconSurface : public ShaderSurface
{
public:
    IconSurface();
    /// Frees the vertices.
    ~IconSurface() override;
    IconSurface(const IconSurface&) = delete;
    IconSurface& operator=(const IconSurface&) = delete;

    void GetPositions(const VertexDesc** ppDesc, const void** ppData) const override;
    /// The texture coordinates: the vertex array 8 bytes in, with the same stride.
    void GetUVs(const VertexDesc** ppDesc, const void** ppData) const;

    /// Vertices drawn.
    u16 m_VertexCount;
    /// An `IconPrimitive`.
    u8 m_PrimitiveType;
    VertexDesc m_PositionDesc;
    VertexDesc m_UVDesc;
    /// 32-byte aligned.
    Vector* m_pVertices;
};

class PlatformIcon
{
public:
    PlatformIcon();
    /// Releases the material.
    virtual ~PlatformIcon();
    PlatformIcon(const PlatformIcon&) = delete;
    PlatformIcon& operator=(const PlatformIcon&) = delete;

    /// Room for `count` vertices, all drawn. A later call with a larger count reallocates (the old
    /// vertices are lost), so the limit always equals the allocated count.
    void Create(int count, Icon* pIcon);
    void SetTransform(const Matrix* pTransform) { m_Transform = *pTransform; }
    const Matrix& GetTransform() const { return m_Transform; }
    /// Vertices drawn, 0 to the maximum − 1; asserts otherwise.
    void SetVertexCount(int vertexCount);
    /// Writes the vertex when its `update` is set; an index outside the array asserts and writes nothing.
    void UpdateVertex(int vertexIndex, IconVertex* pVertex);
    /// Takes one reference; the previous material is released. Null keeps none.
    void SetMaterialResourceHandle(ResourceHandle* pMaterial);
    ResourceHandle* GetMaterialResourceHandle() const { return m_pMaterialResourceHandle; }
    /// Draws with the material: icon-space matrices and the icon parameters, then the surface.
    void Render();

    const IconSurface& GetIconSurface() const { return m_IconSurface; }
    int GetMaxVertexCount() const { return m_MaxVertexCount; }

private:
    Matrix m_Transform;
    IconSurface m_IconSurface;
    Icon* m_pIcon;
    ResourceHandle* m_pMaterialResourceHandle;
    u16 m_MaxVertexCount;
};

class Icon : public Renderable
{
public:
    enum UpdateFlag : u8
    {
        UpdateFlag_Geometry = 1 << 0,
        UpdateFlag_Transform = 1 << 1,
        UpdateFlag_Depth = 1 << 2,
        UpdateFlag_Color = 1 << 3,
        UpdateFlag_RenderOrder = 1 << 4,
    };

    /// Always visible; opaque white, scale 1, no rotation, depth 0, order 0.
    explicit Icon(Resource* pOwner);
    /// Deletes the platform icon (and with it its vertices and material reference).
    ~Icon() override;
    Icon(const Icon&) = delete;
    Icon& operator=(const Icon&) = delete;

    /// Room for `vertexCount` vertices drawn with the material (one reference held).
    void Create(ResourceHandle* pMaterial, int vertexCount);

    /// Pixels of the back buffer; each coordinate is truncated towards zero.
    void SetPosition(float x, float y);
    float GetPositionX() const { return m_TranslateX; }
    float GetPositionY() const { return m_TranslateY; }
    void SetScale(float scale);
    float GetScale() const { return m_Scale; }
    /// ARGB.
    void SetColor(unsigned int argb);
    unsigned int GetColor() const { return m_Color; }
    void SetDepth(float depth);
    float GetDepth() const { return m_Depth; }
    /// The sort key within the UI stage.
    void SetRenderOrder(int order);
    int GetRenderOrder() const { return m_RenderOrder; }
    u8 GetUpdateFlags() const { return m_UpdateFlags; }

    /// Rebuilds what the flags ask for (geometry, then transform) and clears them.
    void Update();

    /// Updates, then inserts one event into the UI stage at the render order.
    void SetupRenderEvent() override;
    /// Draws at once.
    void PerformRenderEvent(ResourceHandle* pMaterial) override;
    virtual void SetWidth(float width) {}
    virtual float GetWidth() { return 0.0f; }
    virtual void SetHeight(float height) {}
    virtual float GetHeight() { return 0.0f; }
    virtual IconPrimitive GetIconPrimitiveType() = 0;
    /// The transform from the position, pivot (the box's centre), angle and scale.
    virtual void UpdateTransform(PlatformIcon* pPlatformIcon);
    virtual void UpdateGeometry() = 0;

    PlatformIcon* GetPlatformIcon() const { return m_pPlatformIcon; }

protected:
    /// Update and the UI stage's event, without the renderable's own step.
    void InsertRenderEvent();

    PlatformIcon* m_pPlatformIcon;
    u8 m_UpdateFlags;
    float m_TranslateX;
    float m_TranslateY;
    float m_PivotX;
    float m_PivotY;
    float m_Scale;
    float m_Angle;
    unsigned int m_Color;
    unsigned int m_StrokeColor;
    float m_Depth;
    int m_RenderOrder;
    Vector m_ObjectColorScale;
    int m_StencilTestValue;
    Vector m_ShaderData;
    char* m_pIconComponentName;
};
