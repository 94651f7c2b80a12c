#pragma once
// Pictures out of the stand-in: external-frame-buffer and EFB conversion to 8-bit rows, and PNG
// files (libpng) for captures and golden-image tests.
#include "Platform/Console/GX/GXTypes.h"

#include <string>
#include <vector>

/// Writes `w` x `h` pixels of `channels` (3: RGB, 4: RGBA) bytes each, rows top to bottom.
/// False (with a message on stderr) when the file cannot be written.
bool GXCaptureWritePng(const char* path, const u8* pixels, u32 w, u32 h, u32 channels);
/// Reads any PNG as 8-bit RGBA rows. False when the file is missing or not a PNG.
bool GXCaptureReadPng(const char* path, std::vector<u8>* rgba, u32* w, u32* h);
/// Converts a YUV 4:2:2 frame buffer (line length `stride` pixels) to `w` x `h` RGB rows.
void GXCaptureXfbToRgb(const void* xfb, u32 stride, u32 w, u32 h, u8* rgb);
/// The EFB rectangle as RGBA rows through the current pixel format (flushes queued drawing).
std::vector<u8> GXCaptureEfbRgba(u32 left, u32 top, u32 wd, u32 ht);
