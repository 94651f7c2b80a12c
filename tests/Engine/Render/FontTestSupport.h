#pragma once
// Fonts for the text tests: loaded from a record MkData made, or built cell by cell.
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Render/FontAsset.h"
#include "tests/Engine/Render/AssetFixture.h"

/// Reads the fixture as a package would, under the resource id `pId`.
inline void LoadFont(FontAsset* pFont, const char* pFixture, const char* pId)
{
    std::vector<char> bytes = ReadFixture(pFixture);
    BytesStream stream(bytes);
    pFont->Resource::Init(ResourceID(pId), pId, false);
    ObjectSerializer serializer;
    serializer.Wrap(stream.Get());
    pFont->Init(&serializer);
}

/// A cell `width` x `height` pixels with the given spaces before and after and a texture box.
inline CharacterCell* MakeCell(int code, int width, int height, int before = 0, int after = 0)
{
    CharacterCell* pCell = new CharacterCell;
    pCell->m_AsciiCode = code;
    pCell->m_Left = static_cast<float>(code & 0xF) / 16.0f;
    pCell->m_Right = pCell->m_Left + 1.0f / 16.0f;
    pCell->m_Top = 0.25f;
    pCell->m_Bottom = 0.5f;
    pCell->m_KerningData.m_Width = static_cast<s16>(width);
    pCell->m_KerningData.m_Height = static_cast<s16>(height);
    pCell->m_KerningData.m_Before = static_cast<s16>(before);
    pCell->m_KerningData.m_After = static_cast<s16>(after);
    return pCell;
}
