/*
 * Lays out text in a bitmap font as one textured quad per character and hands the vertices to the
 * platform icon. Create must come first: it takes the font, allocates the text buffer and reserves
 * four vertices per character. SetText then stores the characters and marks the geometry as
 * outdated without rebuilding it; UpdateGeometry turns the stored text into vertices and measures
 * width and height. The icon holds a reference to its font and owns the text buffer.
 */
#include "Tools/Engine/Render/TextIcon.h"

#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Render/FontAsset.h"

#include <cfloat>
#include <cstdio>
#include <cstring>

namespace
{
/// The resource named like `pHandle`'s id with its extension replaced (one reference), or null.
ResourceHandle* GetSiblingHandle(ResourceHandle* pHandle, const char* pFormat)
{
    if (!pHandle)
        return nullptr;
    char stem[ResourceID::GuidSize];
    std::snprintf(stem, sizeof(stem), "%s", pHandle->GetResourceID().ToString());
    // Cuts at the last dot, so "Console.font" with the format "%s.material" becomes
    // "Console.material"; an id without a dot is used whole.
    if (char* pDot = std::strrchr(stem, '.'))
        *pDot = '\0';
    char id[ResourceID::GuidSize];
    std::snprintf(id, sizeof(id), pFormat, stem);
    return ResourceSystem::Instance()->GetHandle(ResourceID(id));
}
} // namespace

TextIcon::TextIcon(Resource* pOwner)
    : Icon(pOwner), m_pFontHandle(nullptr), m_pText(nullptr), m_TextLength(0), m_MaxTextLength(0), m_Height(0.0f),
      m_Width(0.0f), m_LineSpacing(0.0f), m_NumberOfLines(0.0f), m_KerningSpacing(0.0f)
{
}

TextIcon::TextIcon() : TextIcon(nullptr) {}

TextIcon::~TextIcon()
{
    if (m_pFontHandle)
        m_pFontHandle->Release();
    VQfree(m_pText);
}

void TextIcon::Create(ResourceHandle* pMaterial, ResourceHandle* pFont, int maxTextLength, float kerningSpacing)
{
    // SetFont may pick a material by the font's name, so it runs before Icon::Create receives the
    // material the caller chose.
    SetFont(pFont);
    m_KerningSpacing = kerningSpacing;
    VQASSERT(maxTextLength > 0, "maxTextLength must be > 0");
    // Past the assert a negative maximum counts as 0: -3 gives a one-byte buffer for the
    // terminator alone, and no vertices.
    if (maxTextLength < 0)
        maxTextLength = 0;
    m_MaxTextLength = maxTextLength;
    VQfree(m_pText);
    m_pText = static_cast<char*>(VQmalloc(static_cast<unsigned long>(maxTextLength) + 1, __FILE__, __LINE__));
    if (m_pText)
        m_pText[0] = '\0';
    m_TextLength = 0;
    Icon::Create(pMaterial, 4 * maxTextLength);
    UpdateGeometry();
}

void TextIcon::Create(ResourceHandle* pMaterial, int maxTextLength, float kerningSpacing)
{
    ResourceHandle* pFont = GetSiblingHandle(pMaterial, "%s.font");
    Create(pMaterial, pFont, maxTextLength, kerningSpacing);
    // SetFont has taken its own reference by now, so the one from the lookup is given back.
    if (pFont)
        pFont->Release();
}

void TextIcon::SetFont(ResourceHandle* pFont)
{
    // The new font gains its reference before the old one loses its own, so setting the font
    // already held cannot drop its last reference in between.
    if (pFont)
        pFont->AddRef();
    if (m_pFontHandle)
        m_pFontHandle->Release();
    m_pFontHandle = pFont;
    ResourceHandle* pMaterial = GetSiblingHandle(pFont, "%s.material");
    if (pMaterial)
    {
        m_pPlatformIcon->SetMaterialResourceHandle(pMaterial);
        pMaterial->Release();
    }
    m_UpdateFlags |= UpdateFlag_Geometry | UpdateFlag_Transform;
}

FontAsset* TextIcon::GetFont() const
{
    if (!m_pFontHandle || !m_pFontHandle->m_pResource)
        return nullptr;
    return GetResourceAs<FontAsset>(m_pFontHandle, __FILE__, __LINE__);
}

void TextIcon::SetText(const char* pText)
{
    if (!pText)
        pText = "";
    int length = static_cast<int>(std::strlen(pText));
    // One place less than the maximum: 16 leaves room for 15 characters, and longer text is cut
    // there.
    int room = m_MaxTextLength > 0 ? m_MaxTextLength - 1 : 0;
    m_TextLength = length < room ? length : room;
    if (m_pText)
    {
        std::memcpy(m_pText, pText, static_cast<size_t>(m_TextLength));
        m_pText[m_TextLength] = '\0';
    }
    else
        m_TextLength = 0;
    m_NumberOfLines = 1.0f;
    const FontAsset* pFont = GetFont();
    for (int i = 0; i < m_TextLength; ++i)
    {
        if (m_pText[i] == '\n')
            m_NumberOfLines += 1.0f;
        // The cast keeps character codes from 128 up positive where char is signed. The space
        // replaces the character in the buffer itself, so GetText returns it too; without a loaded
        // font nothing is replaced.
        if (pFont && !pFont->GetCell(static_cast<unsigned char>(m_pText[i])))
            m_pText[i] = ' ';
    }
    m_UpdateFlags |= UpdateFlag_Geometry | UpdateFlag_Transform;
}

void TextIcon::SetMaterialResourceHandle(ResourceHandle* pMaterial)
{
    if (pMaterial)
        m_pPlatformIcon->SetMaterialResourceHandle(pMaterial);
    m_UpdateFlags |= UpdateFlag_Geometry | UpdateFlag_Transform;
}

ResourceHandle* TextIcon::GetMaterialResourceHandle()
{
    return m_pPlatformIcon->GetMaterialResourceHandle();
}

void TextIcon::SetupRenderEvent()
{
    Renderable::SetupRenderEvent();
    if (m_TextLength > 0)
        InsertRenderEvent();
}

void TextIcon::UpdateGeometry()
{
    const FontAsset* pFont = GetFont();
    if (!pFont)
        return;
    float lines = m_NumberOfLines > 1.0f ? m_NumberOfLines : 1.0f;
    m_Height = (pFont->GetMaximumHeight() + m_LineSpacing) * lines;
    if (m_TextLength == 0 || !m_pText)
    {
        if (m_pPlatformIcon->GetMaxVertexCount() > 0)
            m_pPlatformIcon->SetVertexCount(0);
        m_Width = 0.0f;
        return;
    }
    m_pPlatformIcon->SetVertexCount(4 * m_TextLength);

    // Each line starts at minus half its own width: the text is centred on the origin.
    auto lineStart = [pFont](const char* pLine) { return -0.5f * pFont->CalculateWidthOfNewlinedString(pLine); };
    float minX = FLT_MAX;
    float maxX = 0.0f;
    // The loop adds the kerning spacing before each character, so it is taken off once here to put
    // the first one exactly at the line's start.
    float x = lineStart(m_pText) - m_KerningSpacing;
    float y = -0.5f * m_Height;
    for (int i = 0; i < m_TextLength; ++i)
    {
        char c = m_pText[i];
        char next = m_pText[i + 1];
        x += m_KerningSpacing;
        float width, height, advance, left, right, top, bottom;
        pFont->GetKerningDataEx(c, next, &width, &height, &advance, &left, &right, &top, &bottom);
        float x0 = x, x1 = x + width, y0 = y, y1 = y + height;
        minX = x0 < minX ? x0 : minX;
        maxX = x1 > maxX ? x1 : maxX;
        x += width + advance;
        // The line break's own quad keeps the corners computed before this move. It still takes
        // four vertices, so that character i owns vertices 4i to 4i + 3.
        if (c == '\n' || c == '\r')
        {
            x = lineStart(m_pText + i + 1);
            y += m_LineSpacing != 0.0f ? m_LineSpacing : height;
        }
        IconVertex corners[4];
        corners[0].Set(x0, y1, left, bottom);
        corners[1].Set(x0, y0, left, top);
        corners[2].Set(x1, y0, right, top);
        corners[3].Set(x1, y1, right, bottom);
        for (int k = 0; k < 4; ++k)
            m_pPlatformIcon->UpdateVertex(4 * i + k, &corners[k]);
    }
    m_Width = maxX - minX;
}
