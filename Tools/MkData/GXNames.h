#pragma once
// The graphics library's enumerated constants by name, with the GX stand-in's values.
namespace MkData
{
struct GXName
{
    const char* pName;
    long value;
};
extern const GXName kGXNames[];
extern const int kNumGXNames;
} // namespace MkData
