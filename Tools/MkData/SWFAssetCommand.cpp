/*
 * Builds one binary record from a movie description: the movie first, then a texture for each
 * bitmap it imports. MakeSWFAsset gets the movie's bytes from MakeMovie, parses them again to
 * learn the import names, and turns each named PNG into RGBA8 texture data. MakeMovie has to run
 * before the imports are loaded, because it writes the font atlas that an import may name.
 */
#include "Tools/MkData/SWFAssetCommand.h"

#include "Platform/Console/GX/GXCapture.h"
#include "Platform/Console/GX/GXTexEnums.h"
#include "Platform/Scaleform/GFxMovieData.h"
#include "Tools/MkData/MovieCommand.h"
#include "Tools/MkData/TextureFile.h"
#include "Tools/MkData/XmlText.h"

#include <vector>

namespace MkData
{
namespace
{
// Writes the high byte first, so 258 is appended as 00 00 01 02.
void AppendInt(std::string* pOut, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        pOut->push_back(static_cast<char>((value >> shift) & 0xFF));
}

/// The stem of a path's last component: "a/b/fonts_en.swf" gives "fonts_en".
std::string Stem(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only the last dot counts: "a.b.swf" gives "a.b", while ".gfx" is kept whole instead of
    // giving an empty stem.
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string Beside(const std::string& path, const std::string& name)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

std::string TextureFromPng(const std::string& path, const std::string& importName)
{
    std::vector<u8> rgba;
    u32 width = 0, height = 0;
    if (!GXCaptureReadPng(path.c_str(), &rgba, &width, &height))
        throw Error(path + ": cannot read the PNG of the import '" + importName + "'");
    if (width == 0 || height == 0 || width > 1024 || height > 1024)
        throw Error(path + ": the import '" + importName + "' is not 1 to 1024 pixels a side");
    std::vector<uint8_t> data =
        EncodeTextureLevel(reinterpret_cast<const Rgba*>(rgba.data()), nullptr, width, height, GX_TF_RGBA8);
    return TextureFileBytes(width, height, GX_TF_RGBA8, 0, 0, data);
}
} // namespace

std::string MakeSWFAsset(const std::string& text, const std::string& fileName, const std::string& folder,
                         const std::string& outPath, int level)
{
    const std::string stem = Stem(outPath);
    const std::string movieName = stem + ".gfx";
    // The movie's own command writes the font atlas as "<stem>_fonts.png" beside the record.
    const std::string movie = MakeMovie(text, fileName, folder, Beside(outPath, movieName), level);
    const std::string atlasName = stem + "_fonts.png";

    GFxMovieData data;
    const char* pError = nullptr;
    if (!GFxMovieFormat::Read(reinterpret_cast<const UByte*>(movie.data()), movie.size(), &data, &pError))
        throw Error(fileName + ": the movie does not read back: " + pError);

    std::string record;
    // The count includes the movie itself, so a movie with two imports writes 3.
    AppendInt(&record, static_cast<uint32_t>(data.Imports.size() + 1));
    AppendInt(&record, static_cast<uint32_t>(movieName.size()));
    record += movieName;
    AppendInt(&record, static_cast<uint32_t>(movie.size()));
    record += movie;
    for (const GFxImport& import : data.Imports)
    {
        const std::string name(import.Name.c_str());
        // The atlas is an output and lies beside the record; other bitmaps are sources and lie in
        // the description's folder.
        const std::string png =
            name == atlasName ? Beside(outPath, atlasName) : (folder.empty() ? name : folder + "/" + name);
        AppendInt(&record, static_cast<uint32_t>(name.size()));
        record += name;
        // Unlike the movie, a texture has no byte size written before it.
        record += TextureFromPng(png, name);
    }
    return record;
}
} // namespace MkData
