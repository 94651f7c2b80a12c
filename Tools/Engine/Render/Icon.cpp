/*
 * Turns an icon's properties into a 2-D draw. Setters store a value and raise a flag, and the
 * frame's set-up rebuilds geometry and transform as flagged, then queues one event in the UI
 * stage. When that event is performed, the platform side reads colour, depth and primitive type
 * back from the icon, computes the pixel-to-screen mapping and draws through the material. Create
 * must run first, because it allocates the vertices, stores the link back to the icon and takes
 * the material reference.
 */
#include "Tools/Engine/Render/Icon.h"

#include "Tools/Engine/Core/IViewport.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Model/MaterialAsset.h"
#include "Tools/Engine/Render/RenderHooks.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"

#include <cstdint>

namespace
{
// Four 4-byte floats, x, y, s and t. Both vertex descriptors step by this amount, and the texture
// coordinates start after the first two floats, at byte 8.
const u32 kIconVertexStride = 16;
} // namespace

IconSurface::IconSurface()
    : m_VertexCount(0), m_PrimitiveType(IconPrimitive_QuadList), m_PositionDesc(), m_UVDesc(), m_pVertices(nullptr)
{
}

IconSurface::~IconSurface()
{
    // The array is allocated by PlatformIcon::Create but belongs to the surface, which is why
    // copying a surface is disabled.
    VQfree(m_pVertices);
}

void IconSurface::GetPositions(const VertexDesc** ppDesc, const void** ppData) const
{
    *ppDesc = &m_PositionDesc;
    *ppData = m_pVertices;
}

// Without the null test a missing array would come back as address 8 and pass a caller's null
// check.
void IconSurface::GetUVs(const VertexDesc** ppDesc, const void** ppData) const
{
    *ppDesc = &m_UVDesc;
    *ppData = m_pVertices ? reinterpret_cast<const u8*>(m_pVertices) + 8 : nullptr;
}

PlatformIcon::PlatformIcon()
    : m_Transform(Math::IdentityMatrix), m_pIcon(nullptr), m_pMaterialResourceHandle(nullptr), m_MaxVertexCount(0)
{
}

PlatformIcon::~PlatformIcon()
{
    SetMaterialResourceHandle(nullptr);
}

// Example: Create(4) and then Create(8) gives a new array with a limit of 8, and the four old
// vertices are gone; a following Create(3) keeps that array and its limit of 8 but draws 3.
void PlatformIcon::Create(int count, Icon* pIcon)
{
    if (count < 0)
        count = 0;
    m_pIcon = pIcon;
    // A later Create asking for more vertices than the array holds gets a new array, so the limit
    // never exceeds what was allocated; a smaller count keeps the array and its limit.
    if (m_IconSurface.m_pVertices && count > m_MaxVertexCount)
    {
        VQfree(m_IconSurface.m_pVertices);
        m_IconSurface.m_pVertices = nullptr;
        m_MaxVertexCount = 0;
    }
    if (!m_IconSurface.m_pVertices)
    {
        // A count of 0 still allocates one vertex, so the array exists while the limit stays 0 and
        // UpdateVertex accepts no index.
        unsigned long bytes = static_cast<unsigned long>(count > 0 ? count : 1) * kIconVertexStride;
        m_IconSurface.m_pVertices = static_cast<Vector*>(VQmalloc(bytes, __FILE__, __LINE__));
        VQASSERT((((uintptr_t)m_IconSurface.m_pVertices) % 32) == 0,
                 "vertices must be allocated on a 32 byte boundary");
        // A failed allocation leaves the limit at 0, which also brings the drawn count below to 0.
        m_MaxVertexCount = static_cast<u16>(m_IconSurface.m_pVertices ? count : 0);
    }
    m_IconSurface.m_VertexCount = static_cast<u16>(count < m_MaxVertexCount ? count : m_MaxVertexCount);
    u32 size = static_cast<u32>(count) * kIconVertexStride;
    m_IconSurface.m_PositionDesc = {size, GX_VA_POS, GX_INDEX16, 0, GX_F32, kIconVertexStride};
    m_IconSurface.m_UVDesc = {size, GX_VA_TEX0, GX_INDEX16, 0, GX_F32, kIconVertexStride};
}

// Changes how many vertices are drawn without touching their contents. Before Create the limit is
// 0, so every count fails one of the two assertions.
void PlatformIcon::SetVertexCount(int vertexCount)
{
    VQASSERT(vertexCount >= 0, "Vertex Count must be greater or equal to 0");
    VQASSERT(vertexCount < m_MaxVertexCount, "Vertex Count must less than %d", static_cast<int>(m_MaxVertexCount));
    m_IconSurface.m_VertexCount = static_cast<u16>(vertexCount);
}

void PlatformIcon::UpdateVertex(int vertexIndex, IconVertex* pVertex)
{
    VQASSERT(vertexIndex >= 0, "Vertex Count must be greater or equal to 0");
    VQASSERT(vertexIndex < m_MaxVertexCount, "Vertex Count must less than %d", static_cast<int>(m_MaxVertexCount));
    // The range is tested again so that a bad index writes nothing even where execution goes on
    // past the assertions.
    if (vertexIndex < 0 || vertexIndex >= m_MaxVertexCount || !m_IconSurface.m_pVertices)
        return;
    // The update flag is not cleared here; a caller that wants later passes to skip the vertex
    // clears it itself.
    if (pVertex->update)
        pVertex->SetVector(&m_IconSurface.m_pVertices[vertexIndex]);
}

void PlatformIcon::SetMaterialResourceHandle(ResourceHandle* pMaterial)
{
    // The new reference first, so handing in the handle already held never frees it.
    if (pMaterial)
        pMaterial->AddRef();
    if (m_pMaterialResourceHandle)
        m_pMaterialResourceHandle->Release();
    m_pMaterialResourceHandle = pMaterial;
}

void PlatformIcon::Render()
{
    ShortRect rect;
    ActiveRenderer::GetBackBufferRect(&rect);
    float w = static_cast<float>(rect.m_Right - rect.m_Left);
    float h = static_cast<float>(rect.m_Bottom - rect.m_Top);
    // Back-buffer pixels (origin top-left, y down) to -1..1 with y up.
    Vector scale(1.0f / (0.5f * w), -1.0f / (0.5f * h), 1.0f, 1.0f);
    // For a 640 by 480 buffer the offset is (-320, -240) and the scale (1/320, -1/240). Adding the
    // offset and then scaling takes pixel (0, 0) to (-1, 1) and pixel (640, 480) to (1, -1).
    Vector offset(-0.5f * w, -0.5f * h, 0.0f, 0.0f);
    Vector color;
    color.FromARGB(m_pIcon ? m_pIcon->GetColor() : 0xFFFFFFFFu);
    float depth = m_pIcon ? m_pIcon->GetDepth() : 0.0f;

    MaterialAsset* pMaterial = GetResourceAs<MaterialAsset>(m_pMaterialResourceHandle, __FILE__, __LINE__);
    if (!pMaterial)
        return;
    pMaterial->SetMatrices(&m_Transform);
    pMaterial->SetStates(nullptr, m_pMaterialResourceHandle);
    pMaterial->SetParameter("g_IconColor", &color, 16);
    pMaterial->SetParameter("g_IconDepth", &depth, 4);
    pMaterial->SetParameter("g_IconScale", &scale, 16);
    pMaterial->SetParameter("g_IconOffset", &offset, 16);
    // The type is asked for at every draw, so a derived icon can change it without calling Create
    // again.
    if (m_pIcon)
        m_IconSurface.m_PrimitiveType = static_cast<u8>(m_pIcon->GetIconPrimitiveType());
    pMaterial->Draw(&m_IconSurface, 1);
}

Icon::Icon(Resource* pOwner)
    : Renderable(pOwner), m_pPlatformIcon(nullptr), m_UpdateFlags(0), m_TranslateX(0.0f), m_TranslateY(0.0f),
      m_PivotX(0.0f), m_PivotY(0.0f), m_Scale(1.0f), m_Angle(0.0f), m_Color(0xFFFFFFFFu), m_StrokeColor(0),
      m_Depth(0.0f), m_RenderOrder(0), m_StencilTestValue(0), m_pIconComponentName(nullptr)
{
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pPlatformIcon = new PlatformIcon;
    SetRenderType(RenderType_AlwaysVisible);
}

Icon::~Icon()
{
    delete m_pPlatformIcon;
}

// The vertex array must exist before UpdateGeometry, where the derived class can fill it. The
// geometry bit is not raised because that step has just run; the transform waits for the next
// Update.
void Icon::Create(ResourceHandle* pMaterial, int vertexCount)
{
    m_pPlatformIcon->Create(vertexCount, this);
    m_pPlatformIcon->SetMaterialResourceHandle(pMaterial);
    UpdateGeometry();
    m_UpdateFlags |= UpdateFlag_Transform | UpdateFlag_Depth | UpdateFlag_Color;
}

void Icon::SetPosition(float x, float y)
{
    // Whole pixels are kept, so 10.9 is stored, and returned by the getter, as 10.
    m_TranslateX = static_cast<float>(Math::FloatToInt(x));
    m_TranslateY = static_cast<float>(Math::FloatToInt(y));
    m_UpdateFlags |= UpdateFlag_Transform;
}

void Icon::SetScale(float scale)
{
    m_Scale = scale;
    m_UpdateFlags |= UpdateFlag_Transform;
}

void Icon::SetColor(unsigned int argb)
{
    m_Color = argb;
    m_UpdateFlags |= UpdateFlag_Color;
}

void Icon::SetDepth(float depth)
{
    m_Depth = depth;
    m_UpdateFlags |= UpdateFlag_Depth;
}

void Icon::SetRenderOrder(int order)
{
    m_RenderOrder = order;
    m_UpdateFlags |= UpdateFlag_RenderOrder;
}

// Geometry goes first because the transform reads the width and height, which a derived
// UpdateGeometry may change. A transform bit raised during that step is still honoured in this
// pass, while any bit raised by UpdateTransform is cleared at the end.
void Icon::Update()
{
    if (m_UpdateFlags & UpdateFlag_Geometry)
        UpdateGeometry();
    if (m_UpdateFlags & UpdateFlag_Transform)
        UpdateTransform(m_pPlatformIcon);
    // Depth, colour and order are read at draw time: their bits only mark them changed.
    m_UpdateFlags = 0;
}

void Icon::InsertRenderEvent()
{
    Update();
    RenderSystem* pRenderSystem = RenderSystem::Instance();
    Renderer* pRenderer = pRenderSystem ? pRenderSystem->GetRenderer() : nullptr;
    if (pRenderer)
        pRenderer->Insert(Renderer::RenderStage_UI,
                          Renderer::RenderEventDesc(this, nullptr, static_cast<float>(m_RenderOrder)));
}

void Icon::SetupRenderEvent()
{
    Renderable::SetupRenderEvent();
    InsertRenderEvent();
}

void Icon::PerformRenderEvent(ResourceHandle*)
{
    // The material passed with the event is ignored; the icon draws with the one given to Create.
    m_pPlatformIcon->Render();
}

// Example: a 100 by 40 box at (10, 20) gets its centre at (60, 40). Rotation and scale act about
// that centre, so at scale 2 the left edge moves from 10 to -40 and the top from 20 to 0. With y
// pointing down, a positive angle turns the icon clockwise on screen.
void Icon::UpdateTransform(PlatformIcon* pPlatformIcon)
{
    Matrix transform = Math::IdentityMatrix;
    Vector right = transform.GetRight();
    Vector up = transform.GetUp();
    if (m_Angle != 0.0f)
    {
        float s = Math::Sin(m_Angle);
        float c = Math::Cos(m_Angle);
        right = Vector(c, s, 0.0f);
        up = Vector(-s, c, 0.0f);
    }
    transform.SetRight(right * m_Scale);
    transform.SetUp(up * m_Scale);
    // The geometry is centred on the origin, so the position is the top-left corner of the box.
    transform.SetTranslation(Vector(0.5f * GetWidth() + m_TranslateX, 0.5f * GetHeight() + m_TranslateY, 0.0f));
    pPlatformIcon->SetTransform(&transform);
}
