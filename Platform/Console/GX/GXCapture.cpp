/*
 * Turns frame buffer contents into plain 8-bit rows and moves such rows to and from PNG files. The
 * converters only fill memory; their output fits the writer with 3 channels for the external
 * buffer and 4 for the EFB. Writing goes row by row through libpng with its longjmp error
 * handling, while reading uses libpng's simplified png_image calls.
 */
#include "Platform/Console/GX/GXCapture.h"

#include "Platform/Console/GX/GXEfb.h"
#include "Platform/Console/GX/GXRaster.h"

#include <cstdio>
#include <png.h>

namespace
{
// Closes the handle on every return path of the writer. It is constructed before setjmp, so a jump
// out of libpng skips no destructor.
struct File
{
    explicit File(FILE* f) : m_pFile(f) {}
    ~File()
    {
        if (m_pFile)
            std::fclose(m_pFile);
    }
    FILE* m_pFile;
};

inline u8 Clamp255(s32 v)
{
    return (u8)(v < 0 ? 0 : (v > 255 ? 255 : v));
}
} // namespace

bool GXCaptureWritePng(const char* path, const u8* pixels, u32 w, u32 h, u32 channels)
{
    File file(std::fopen(path, "wb"));
    if (!file.m_pFile)
    {
        std::fprintf(stderr, "capture: cannot write %s\n", path);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports errors by jumping back here, so this must come before the calls that write.
    // png and info do not change afterwards and still hold good after the jump.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        std::fprintf(stderr, "capture: failed writing %s\n", path);
        return false;
    }
    png_init_io(png, file.m_pFile);
    png_set_IHDR(png, info, w, h, 8, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (u32 y = 0; y < h; ++y)
        png_write_row(png, (png_const_bytep)(pixels + (size_t)y * w * channels));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool GXCaptureReadPng(const char* path, std::vector<u8>* rgba, u32* w, u32* h)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        return false;
    image.format = PNG_FORMAT_RGBA;
    // The size macro depends on image.format, so RGBA has to be chosen first.
    rgba->resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr))
    {
        png_image_free(&image);
        return false;
    }
    *w = image.width;
    *h = image.height;
    return true;
}

void GXCaptureXfbToRgb(const void* xfb, u32 stride, u32 w, u32 h, u8* rgb)
{
    const u8* src = (const u8*)xfb;
    for (u32 y = 0; y < h; ++y)
    {
        const u8* line = src + (size_t)y * stride * 2;
        for (u32 x = 0; x < w; ++x)
        {
            // Two pixels share the bytes Y0 U Y1 V: x = 5 reads the pair at byte 8, taking its own
            // Y at offset 2 and the U and V it shares with x = 4.
            const u8* pair = line + (x & ~1u) * 2;
            s32 Y = pair[(x & 1) ? 2 : 0] - 16;
            s32 U = pair[1] - 128;
            s32 V = pair[3] - 128;
            u8* out = rgb + ((size_t)y * w + x) * 3;
            // BT.601 studio range back to full range, 8.8 fixed point.
            out[0] = Clamp255((298 * Y + 409 * V + 128) >> 8);
            out[1] = Clamp255((298 * Y - 100 * U - 208 * V + 128) >> 8);
            out[2] = Clamp255((298 * Y + 516 * U + 128) >> 8);
        }
    }
}

std::vector<u8> GXCaptureEfbRgba(u32 left, u32 top, u32 wd, u32 ht)
{
    GXRasterFlush();
    std::vector<u8> out((size_t)wd * ht * 4);
    GXEfbReadRgba(left, top, wd, ht, out.data());
    return out;
}
