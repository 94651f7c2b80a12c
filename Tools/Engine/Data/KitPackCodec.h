#pragma once
// The physics and animation kit's pack codec over the engine's binary XML: the reader parses a
// pack's bytes (plain or compressed) into the kit's tag tree, the builder writes a tree back. The
// engine, the data tool and the tests install one with `hkPackCodec::setInstance`.
#include "Platform/Havok/Common/hkPackCodec.h"
#include "Tools/Engine/Data/ICompression.h"

class KitPackCodec : public hkPackCodec
{
public:
    /// Deepest nesting accepted; a pack nests five deep, so anything far deeper is damaged.
    static const int MAX_DEPTH = 64;

    hkBool decode(const void* bytes, int numBytes, hkPackNode& rootOut) override;
    /// Compressed bodies use the normal level.
    hkBool encode(const hkPackNode& root, hkBool compressed, std::vector<char>& bytesOut) override;

    /// A codec for the whole program, installed on first call.
    static KitPackCodec* InstallDefault();
};
