/*
 * Turns a line-based texture description into a texture file for the console's graphics processor.
 * MakeTexture reads the lines, gets RGBA pixels from a PNG or a generated pattern, then encodes
 * level after level in tiles, halving the pixels in between when mips are on. For C8 it first maps
 * pixels to palette indices, either a fixed 3-3-2 split or a palette collected across the levels.
 * TextureFileBytes finally puts the header in front of the data.
 */
#include "Tools/MkData/TextureFile.h"

#include "Platform/Console/GX/GX.h"
#include "Tools/MkData/XmlText.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace MkData
{
namespace
{
// Pairs a name used in the description with its GX code; texture formats and palette formats share
// the type.
struct FormatName
{
    const char* pName;
    uint32_t format;
};
// IsEncodableFormat answers from this table as well, so a format added here also needs its tile
// size in TileSize and a case in EncodeTextureLevel.
const FormatName kFormats[] = {{"I4", GX_TF_I4},       {"I8", GX_TF_I8},         {"IA4", GX_TF_IA4},
                               {"IA8", GX_TF_IA8},     {"RGB565", GX_TF_RGB565}, {"RGB5A3", GX_TF_RGB5A3},
                               {"RGBA8", GX_TF_RGBA8}, {"C8", GX_TF_C8}};
const FormatName kPalettes[] = {{"IA8", GX_TL_IA8}, {"RGB565", GX_TL_RGB565}, {"RGB5A3", GX_TL_RGB5A3}};

// Gives 8 x 8 for I4, 8 x 4 for the one-byte formats and 4 x 4 for the rest. A tile is thereby 32
// bytes in each format but RGBA8, where 16 texels of four bytes make 64.
void TileSize(uint32_t format, uint32_t* pWidth, uint32_t* pHeight)
{
    *pWidth = format == GX_TF_I4 ? 8 : (format == GX_TF_I8 || format == GX_TF_IA4 || format == GX_TF_C8) ? 8 : 4;
    *pHeight = format == GX_TF_I4 ? 8 : 4;
}

// A plain average without weights, rounded down: pure red gives 85. Alpha plays no part.
uint8_t Intensity(const Rgba& c)
{
    return uint8_t((uint32_t(c.r) + c.g + c.b) / 3);
}

// High byte first, the console's byte order, whatever the host's: 0x1234 is stored as 12 34.
void Put16(std::vector<uint8_t>* pOut, uint16_t v)
{
    pOut->push_back(uint8_t(v >> 8));
    pOut->push_back(uint8_t(v));
}

// Keeps the top 5, 6 and 5 bits and drops alpha: (255, 128, 0) becomes 0xFC00.
uint16_t Rgb565(const Rgba& c)
{
    return uint16_t(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
}

// The top bit chooses the layout: set, it means opaque with five bits per colour; clear, three
// bits of alpha and four per colour. Even alpha 254 takes the second one and loses colour
// precision. (255, 0, 0, 128) becomes 0x4F00.
uint16_t Rgb5a3(const Rgba& c)
{
    if (c.a == 255)
        return uint16_t(0x8000 | ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
    return uint16_t(((c.a >> 5) << 12) | ((c.r >> 4) << 8) | ((c.g >> 4) << 4) | (c.b >> 4));
}

Rgba ParseColor(const std::string& text, const std::string& where)
{
    unsigned v[4] = {0, 0, 0, 255};
    char extra = 0;
    // The trailing %c catches anything after the fourth number, making the count 5 and the text
    // invalid. With three numbers the alpha keeps its preset 255.
    int n = std::sscanf(text.c_str(), "%u,%u,%u,%u%c", &v[0], &v[1], &v[2], &v[3], &extra);
    if ((n != 3 && n != 4) || v[0] > 255 || v[1] > 255 || v[2] > 255 || v[3] > 255)
        throw Error(where + ": a colour is R,G,B[,A] with each 0 to 255, got '" + text + "'");
    return Rgba{uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3])};
}

Rgba Mix(const Rgba& a, const Rgba& b, double t)
{
    t = std::min(1.0, std::max(0.0, t));
    // Worked out in double so that a falling channel does not wrap, and rounded to nearest:
    // halfway from 0 to 255 gives 128.
    auto lerp = [t](uint8_t x, uint8_t y) { return uint8_t(std::lround(x + (double(y) - x) * t)); };
    return Rgba{lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b), lerp(a.a, b.a)};
}

std::vector<Rgba> ReadPng(const std::string& path, uint32_t width, uint32_t height, const std::string& where)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        throw Error(where + ": cannot read PNG " + path);
    // Set between the two libpng calls, this makes libpng convert whatever the file holds to four
    // bytes per pixel. The buffer is filled directly, so Rgba must be exactly the bytes r, g, b,
    // a.
    image.format = PNG_FORMAT_RGBA;
    std::vector<Rgba> pixels(size_t(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
    {
        png_image_free(&image);
        throw Error(where + ": cannot decode PNG " + path);
    }
    // The picture is never scaled; its size has to match the description's.
    if (image.width != width || image.height != height)
        throw Error(where + ": " + path + " is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                    ", not the texture's size");
    return pixels;
}

// Fills the texture texel by texel from the chosen pattern. The gradient divides by the side minus
// one, and by at least 1, so its first and last texels get the exact end colours and a side of one
// texel does not divide by zero.
std::vector<Rgba> Generate(const std::string& kind, const std::map<std::string, std::string>& keys, uint32_t width,
                           uint32_t height, const std::string& where)
{
    auto color = [&](const char* key, Rgba fallback)
    {
        auto it = keys.find(key);
        return it == keys.end() ? fallback : ParseColor(it->second, where);
    };
    // `from` and `to` take precedence over `color` and `color2`, with white and black as defaults.
    // The inner lookup runs either way, so a malformed `color` throws even when `from` is given.
    Rgba from = color("from", color("color", Rgba{255, 255, 255, 255}));
    Rgba to = color("to", color("color2", Rgba{0, 0, 0, 255}));
    std::vector<Rgba> pixels(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            // Texel centres, 0 to 1 across the texture.
            double u = (x + 0.5) / width, v = (y + 0.5) / height;
            Rgba& out = pixels[size_t(y) * width + x];
            if (kind == "solid")
                out = from;
            else if (kind == "checker")
            {
                // With cell=2, texel (3, 0) lies in cell (1, 0), whose odd sum picks `to`. Text
                // that is not a number reads as 0 and is refused below.
                long cell = keys.count("cell") ? std::strtol(keys.at("cell").c_str(), nullptr, 10) : 1;
                if (cell < 1)
                    throw Error(where + ": cell is a whole number of texels, at least 1");
                out = ((x / cell) + (y / cell)) % 2 ? to : from;
            }
            else if (kind == "gradient")
                out = Mix(from, to,
                          keys.count("axis") && keys.at("axis") == "y" ? (y / std::max(1.0, height - 1.0))
                                                                       : (x / std::max(1.0, width - 1.0)));
            else if (kind == "falloff")
                // Full at the left edge, none at the right, falling off with the square.
                out = Mix(to, from, (1.0 - u) * (1.0 - u));
            else if (kind == "radial")
            {
                // The distance is scaled to reach 1 at the middle of each side, so the corners lie
                // beyond it and are held at pure `to`. Halfway out, k is 0.5 and a quarter of
                // `from` remains.
                double d = std::sqrt((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5)) * 2.0;
                double k = std::max(0.0, 1.0 - d);
                out = Mix(to, from, k * k);
            }
            else
                throw Error(where + ": pixels are png, solid, checker, gradient, falloff or radial, not '" + kind +
                            "'");
        }
    return pixels;
}

// Averages blocks of 2 x 2 texels into one, channel by channel, to make the next mip level. A side
// that is already 1 stays 1.
std::vector<Rgba> HalfSize(const std::vector<Rgba>& pixels, uint32_t width, uint32_t height)
{
    uint32_t w = std::max(1u, width / 2), h = std::max(1u, height / 2);
    std::vector<Rgba> out(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            uint32_t sum[4] = {}, n = 0;
            for (uint32_t dy = 0; dy < 2; ++dy)
                for (uint32_t dx = 0; dx < 2; ++dx)
                {
                    // On a side of one texel the clamp reads the same row or column twice, so four
                    // samples are always summed.
                    uint32_t sx = std::min(width - 1, x * 2 + dx), sy = std::min(height - 1, y * 2 + dy);
                    const Rgba& p = pixels[size_t(sy) * width + sx];
                    sum[0] += p.r, sum[1] += p.g, sum[2] += p.b, sum[3] += p.a, ++n;
                }
            // Adding half of n rounds to nearest: a sum of 6 over 4 samples gives 2, where plain
            // division would give 1.
            out[size_t(y) * w + x] = Rgba{uint8_t((sum[0] + n / 2) / n), uint8_t((sum[1] + n / 2) / n),
                                          uint8_t((sum[2] + n / 2) / n), uint8_t((sum[3] + n / 2) / n)};
        }
    return out;
}
} // namespace

bool IsEncodableFormat(uint32_t format)
{
    for (const FormatName& f : kFormats)
        if (f.format == format)
            return true;
    return false;
}

// Three bits of red, three of green and two of blue, each rounded to the nearest step: (255, 128,
// 0) gives 7, 4 and 0, which is index 240.
uint8_t Index332(const Rgba& c)
{
    return uint8_t((std::lround(c.r * 7 / 255.0) << 5) | (std::lround(c.g * 7 / 255.0) << 2) |
                   std::lround(c.b * 3 / 255.0));
}

// Alpha goes in the high byte for IA8. Any format other than the two tested is packed as RGB5A3.
uint16_t EncodePaletteEntry(const Rgba& c, uint32_t tlutFormat)
{
    if (tlutFormat == GX_TL_IA8)
        return uint16_t((c.a << 8) | Intensity(c));
    if (tlutFormat == GX_TL_RGB565)
        return Rgb565(c);
    return Rgb5a3(c);
}

// Writes one mip level tile by tile, left to right and top to bottom, in whole tiles: a 5 x 5 I8
// image fills two 8 x 4 tiles, 64 bytes. pPixels must hold width times height texels; pIndices
// matters to C8 alone, and null gives index 0 throughout.
std::vector<uint8_t> EncodeTextureLevel(const Rgba* pPixels, const uint8_t* pIndices, uint32_t width, uint32_t height,
                                        uint32_t format)
{
    uint32_t tileW = 0, tileH = 0;
    TileSize(format, &tileW, &tileH);
    std::vector<uint8_t> out;
    // Texels past the image's edge (a partial tile) repeat the edge texel.
    auto at = [&](uint32_t x, uint32_t y) -> size_t
    { return size_t(std::min(y, height - 1)) * width + std::min(x, width - 1); };
    for (uint32_t ty = 0; ty < height; ty += tileH)
        for (uint32_t tx = 0; tx < width; tx += tileW)
        {
            if (format == GX_TF_RGBA8)
            {
                // Two 32-byte halves: alpha and red pairs, then green and blue pairs.
                for (uint32_t y = 0; y < 4; ++y)
                    for (uint32_t x = 0; x < 4; ++x)
                    {
                        const Rgba& p = pPixels[at(tx + x, ty + y)];
                        out.push_back(p.a);
                        out.push_back(p.r);
                    }
                for (uint32_t y = 0; y < 4; ++y)
                    for (uint32_t x = 0; x < 4; ++x)
                    {
                        const Rgba& p = pPixels[at(tx + x, ty + y)];
                        out.push_back(p.g);
                        out.push_back(p.b);
                    }
                // The tile is complete; the texel loop below handles the formats that store a
                // texel in one piece.
                continue;
            }
            for (uint32_t y = 0; y < tileH; ++y)
                for (uint32_t x = 0; x < tileW; ++x)
                {
                    size_t i = at(tx + x, ty + y);
                    const Rgba& p = pPixels[i];
                    switch (format)
                    {
                    case GX_TF_I4:
                        // Two texels share a byte, the left one in the high half: intensities 0xAB
                        // and 0xCD give 0xAC. Tiles are eight texels wide, so each row starts with
                        // a fresh byte and back() is the current pair's.
                        if (x % 2 == 0)
                            out.push_back(uint8_t(Intensity(p) & 0xF0));
                        else
                            out.back() |= uint8_t(Intensity(p) >> 4);
                        break;
                    case GX_TF_I8:
                        out.push_back(Intensity(p));
                        break;
                    case GX_TF_IA4:
                        out.push_back(uint8_t((p.a & 0xF0) | (Intensity(p) >> 4)));
                        break;
                    case GX_TF_IA8:
                        out.push_back(p.a);
                        out.push_back(Intensity(p));
                        break;
                    case GX_TF_RGB565:
                        Put16(&out, Rgb565(p));
                        break;
                    case GX_TF_RGB5A3:
                        Put16(&out, Rgb5a3(p));
                        break;
                    case GX_TF_C8:
                        out.push_back(pIndices ? pIndices[i] : 0);
                        break;
                    default:
                        throw Error("texture format " + std::to_string(format) + " cannot be encoded");
                    }
                }
        }
    return out;
}

std::string MakeTexture(const std::string& text, const std::string& fileName, const std::string& folder)
{
    // A width of 0 stands for a missing size line, and a description without a format line gives
    // RGBA8. The lines may come in any order, since nothing is built until all are read.
    uint32_t width = 0, height = 0, format = GX_TF_RGBA8, tlutFormat = GX_TL_RGB5A3;
    bool mips = false, use332 = true, havePixels = false, havePalette = false;
    std::string kind, pixelWhere;
    std::map<std::string, std::string> keys;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number)
    {
        std::string where = fileName + ":" + std::to_string(number);
        // Everything from '#' on is a comment; without one, find returns npos and the whole line
        // is kept. Lines left blank are skipped.
        std::istringstream words(line.substr(0, line.find('#')));
        std::string key, word;
        if (!(words >> key))
            continue;
        if (key == "size")
        {
            long w = 0, h = 0;
            if (!(words >> w >> h) || w < 1 || h < 1 || w > 1024 || h > 1024)
                throw Error(where + ": size takes a width and height from 1 to 1024");
            width = uint32_t(w), height = uint32_t(h);
        }
        else if (key == "format")
        {
            words >> word;
            auto it = std::find_if(std::begin(kFormats), std::end(kFormats),
                                   [&](const FormatName& f) { return word == f.pName; });
            if (it == std::end(kFormats))
                throw Error(where + ": format is I4, I8, IA4, IA8, RGB565, RGB5A3, RGBA8 or C8, not '" + word + "'");
            format = it->format;
        }
        else if (key == "palette")
        {
            words >> word;
            // "332" is not a palette format but a fixed mapping of colours to indices, so it is
            // recognised apart from the table and stores no palette in the file.
            use332 = word == "332";
            auto it = std::find_if(std::begin(kPalettes), std::end(kPalettes),
                                   [&](const FormatName& f) { return word == f.pName; });
            if (!use332 && it == std::end(kPalettes))
                throw Error(where + ": palette is 332, IA8, RGB565 or RGB5A3, not '" + word + "'");
            tlutFormat = use332 ? uint32_t(GX_TL_RGB5A3) : it->format;
            havePalette = true;
        }
        else if (key == "mips")
        {
            if (!(words >> word) || (word != "0" && word != "1"))
                throw Error(where + ": mips is 0 or 1");
            mips = word == "1";
        }
        else if (key == "pixels")
        {
            if (!(words >> kind))
                throw Error(where + ": pixels takes a kind");
            if (kind == "png")
            {
                if (!(words >> word))
                    throw Error(where + ": pixels png takes a file name");
                keys["file"] = word;
            }
            while (words >> word)
            {
                size_t eq = word.find('=');
                // emplace reports false for a key already present. `pixels png` has stored `file`
                // by then, so an extra file= is refused too.
                if (eq == std::string::npos || !keys.emplace(word.substr(0, eq), word.substr(eq + 1)).second)
                    throw Error(where + ": expected key=value once per key, got '" + word + "'");
            }
            havePixels = true;
            // The pixels are made after the last line, so the position is kept for errors found
            // then.
            pixelWhere = where;
        }
        else
            throw Error(where + ": unknown line '" + key + "' (size, format, palette, mips, pixels)");
    }
    if (width == 0 || !havePixels)
        throw Error(fileName + ": a texture needs a size and its pixels");
    if (format != GX_TF_C8 && havePalette)
        throw Error(fileName + ": only a C8 texture has a palette");
    // The graphics processor halves both sides per level down to 1 x 1 and cannot mipmap other sizes.
    if (mips && ((width & (width - 1)) != 0 || (height & (height - 1)) != 0))
        throw Error(fileName + ": a texture with mips needs sides that are powers of two, not " + std::to_string(width) +
                    " x " + std::to_string(height) + " (resize it, or set mips 0)");

    std::vector<Rgba> pixels;
    if (kind == "png")
    {
        std::string file = keys["file"];
        // A path that starts with a slash is used as it stands; others are taken relative to
        // `folder`.
        pixels = ReadPng(file[0] == '/' ? file : folder + "/" + file, width, height, pixelWhere);
    }
    else
        pixels = Generate(kind, keys, width, height, pixelWhere);

    std::vector<uint8_t> data;
    std::map<uint16_t, uint8_t> entries;
    std::vector<uint16_t> palette;
    // Room for 256 entries of two bytes ahead of the texels, so these start at the same offset
    // however many colours are used. Unused entries stay zero.
    if (format == GX_TF_C8 && !use332)
        data.resize(512);
    uint32_t w = width, h = height;
    for (;;)
    {
        std::vector<uint8_t> indices;
        if (format == GX_TF_C8)
            for (const Rgba& p : pixels)
            {
                if (use332)
                {
                    indices.push_back(Index332(p));
                    continue;
                }
                // Colours are compared after packing, so two that become the same entry share one
                // index. Entries are numbered in order of first appearance.
                uint16_t entry = EncodePaletteEntry(p, tlutFormat);
                auto found = entries.find(entry);
                if (found == entries.end())
                {
                    // The palette serves all levels, so blended colours that appear only in
                    // smaller mips count towards the 256 as well.
                    if (palette.size() == 256)
                        throw Error(fileName + ": the pixels have more than 256 colours for a C8 palette");
                    found = entries.emplace(entry, uint8_t(palette.size())).first;
                    palette.push_back(entry);
                }
                indices.push_back(found->second);
            }
        std::vector<uint8_t> level = EncodeTextureLevel(pixels.data(), indices.data(), w, h, format);
        data.insert(data.end(), level.begin(), level.end());
        // The 1 x 1 level is written before stopping: 8 x 2 gives 8 x 2, 4 x 1, 2 x 1 and 1 x 1.
        if (!mips || (w == 1 && h == 1))
            break;
        pixels = HalfSize(pixels, w, h);
        w = std::max(1u, w / 2), h = std::max(1u, h / 2);
    }
    // Filled in last because later levels can still add entries. With the 3-3-2 mapping the
    // palette is empty and the texel data stays untouched.
    for (size_t i = 0; i < palette.size(); ++i)
        data[i * 2] = uint8_t(palette[i] >> 8), data[i * 2 + 1] = uint8_t(palette[i]);

    // Flag 0x01 tells that mips follow, 0x02 that the indices use the 3-3-2 mapping; a C8 texture
    // with both has 0x03.
    return TextureFileBytes(width, height, format, format == GX_TF_C8 ? tlutFormat : 0,
                            (mips ? 0x01 : 0) | (format == GX_TF_C8 && use332 ? 0x02 : 0), data);
}

std::string TextureFileBytes(uint32_t width, uint32_t height, uint32_t format, uint32_t tlutFormat, uint32_t flags,
                             const std::vector<uint8_t>& data)
{
    std::string file(14, '\0');
    // Counts the data without the 14-byte header. Multi-byte fields are written high byte first:
    // 544 bytes of data give 00 00 02 20. Width and height get two bytes each, so they must stay
    // below 65536.
    uint32_t total = uint32_t(data.size());
    file[0] = char(total >> 24), file[1] = char(total >> 16), file[2] = char(total >> 8), file[3] = char(total);
    file[4] = char(width >> 8), file[5] = char(width), file[6] = char(height >> 8), file[7] = char(height);
    file[8] = char(0xCD), file[9] = 4, file[10] = 14, file[11] = char(format);
    file[12] = char(tlutFormat);
    file[13] = char(flags);
    file.append(data.begin(), data.end());
    return file;
}
} // namespace MkData
