#pragma once
// The kit's view of the pack format: bytes to a tag tree and back. The kit parses no bytes itself:
// the program installs a codec (the engine's reads and writes its binary XML) before loading or
// writing packs.
#include "Platform/Havok/Common/hkPackNode.h"

class hkPackCodec
{
public:
    virtual ~hkPackCodec() = default;

    /// Fills `rootOut` from a whole document; false (with `rootOut` unspecified) when the bytes are
    /// not one. Never fails by crashing on damaged bytes.
    virtual hkBool decode(const void* bytes, int numBytes, hkPackNode& rootOut) = 0;
    /// Appends the document of the tree to `bytesOut`, its body compressed when asked.
    virtual hkBool encode(const hkPackNode& root, hkBool compressed, std::vector<char>& bytesOut) = 0;

    /// The installed codec (not owned), or null.
    static hkPackCodec* getInstance();
    static void setInstance(hkPackCodec* codec);
};
