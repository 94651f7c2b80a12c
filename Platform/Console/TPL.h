#pragma once
// Stand-in for the console's texture-palette files (TPL), in a small layout of our own. All fields
// are big-endian:
//   header (16 bytes): "VQTP", texture count (u32), file size (u32), bound flag (u32, 0 on disc)
//   one entry per texture (16 bytes): GX texture format (u32), width (u16), height (u16),
//                                    data offset from the file start (u32), data size (u32)
// followed by the texture data in the console's tiled GX layout, each at a 32-byte offset.
// GX_TF_RGBA8, GX_TF_RGB5A3 and GX_TF_I8 only.
#include "Platform/Console/GX/GX.h"

#include <vector>

/// The loaded file's bytes; only TPLBind and TPLGetGXTexObjFromPalette look inside.
struct TPLPalette;

enum
{
    TPL_HEADER_BYTES = 16,
    TPL_ENTRY_BYTES = 16,
};

/// The file size the header claims (0 for a buffer that is not one of these files); a caller that
/// loaded `size` bytes binds only when this is at most `size`, since TPLBind trusts it.
u32 TPLGetFileSize(const void* pal, u32 size);
/// Checks the file in place and marks it bound: FALSE (and not bound) when the magic, the sizes or
/// an entry's data do not fit the file. `pal` must be at least TPL_HEADER_BYTES long.
BOOL TPLBind(TPLPalette* pal);
/// Initialises `obj` over texture `id` of a bound file (clamped, no mipmaps); a file not bound or an
/// id past the end leaves `obj` zeroed and returns FALSE.
BOOL TPLGetGXTexObjFromPalette(TPLPalette* pal, GXTexObj* obj, u32 id);
/// The texel data of texture `id` of a bound file and its size in bytes; null (size 0) for a file not
/// bound or an id past the end.
const void* TPLGetImageData(TPLPalette* pal, u32 id, u32* size);

/// Reads the disc file at `path` into memory of its own and binds it; `*pal` is null when the file
/// is missing, cannot be read or does not bind. Free it with TPLReleasePalette.
void TPLGetPalette(TPLPalette** pal, const char* path);
/// Frees what TPLGetPalette read and nulls `*pal`; a null palette is left alone.
void TPLReleasePalette(TPLPalette** pal);

/// Bytes of one texture of that format and size in the tiled layout (0: format not supported).
u32 TPLGetTextureBytes(u32 format, u32 width, u32 height);
/// RGBA pixels, rows top to bottom, for the data tool.
struct TPLImage
{
    const u8* rgba;
    u32 width;
    u32 height;
};
/// A file of the images in order, all in `format` (GX_TF_RGBA8 or GX_TF_RGB5A3); empty for another
/// format or no image.
std::vector<u8> TPLMake(u32 format, const TPLImage* images, u32 count);
/// A file of one GX_TF_RGBA8 texture.
std::vector<u8> TPLMakeRGBA8(const u8* rgba, u32 width, u32 height);
