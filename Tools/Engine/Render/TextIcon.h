#pragma once
// An icon showing a line or lines of single-byte text in a bitmap font: one textured quad per
// character, each line centred on the icon's origin, so the icon's position is the top-left corner
// of the text's box. The font and its material name each other ("Console.font",
// "Console.material"). The assert window, the debug overlay pages and the frame-rate display are
// built from text icons. Main thread only.
#include "Tools/Engine/Render/Icon.h"

class FontAsset;

class TextIcon : public Icon
{
public:
    /// Every text member zero; usable after Create.
    explicit TextIcon(Resource* pOwner);
    TextIcon();
    /// Releases the font and frees the text.
    ~TextIcon() override;

    /// Room for `maxTextLength` − 1 characters (asserts "maxTextLength must be > 0" otherwise) in
    /// the font, drawn with the material; `kerningSpacing` pixels between characters.
    void Create(ResourceHandle* pMaterial, ResourceHandle* pFont, int maxTextLength, float kerningSpacing);
    /// The font is the resource named like the material with ".font" for its extension.
    void Create(ResourceHandle* pMaterial, int maxTextLength, float kerningSpacing);
    /// Keeps the font (one reference); the material becomes the one named like it with ".material".
    void SetFont(ResourceHandle* pFont);
    ResourceHandle* GetFontHandle() const { return m_pFontHandle; }
    /// Stores at most the maximum − 1 characters; characters the font lacks become spaces. Null
    /// gives an empty text.
    void SetText(const char* pText);
    const char* GetText() const { return m_pText ? m_pText : ""; }
    int GetTextLength() const { return m_TextLength; }
    float GetNumberOfLines() const { return m_NumberOfLines; }

    /// Null keeps the material; either way the geometry is laid out again.
    virtual void SetMaterialResourceHandle(ResourceHandle* pMaterial);
    virtual ResourceHandle* GetMaterialResourceHandle();

    /// The renderable's step; the icon's event only when there is text.
    void SetupRenderEvent() override;
    float GetWidth() override { return m_Width; }
    float GetHeight() override { return m_Height; }
    IconPrimitive GetIconPrimitiveType() override { return IconPrimitive_QuadList; }
    /// Lays the text out; nothing while the font is not loaded.
    void UpdateGeometry() override;

private:
    /// The loaded font, or null.
    FontAsset* GetFont() const;

    ResourceHandle* m_pFontHandle;
    char* m_pText;
    int m_TextLength;
    /// Capacity in characters, including room for the terminator.
    int m_MaxTextLength;
    float m_Height;
    float m_Width;
    float m_LineSpacing;
    /// 1 + the line feeds in the text.
    float m_NumberOfLines;
    float m_KerningSpacing;
};
