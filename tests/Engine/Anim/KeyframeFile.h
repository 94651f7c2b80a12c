/*
 * Builds animation files in memory, so a test can describe controllers and keys in code and hand
 * the bytes to a loader. The Add methods queue controllers in m_Controllers, and Bytes then writes
 * them in the order they were added: first the header, then for each controller its type, key
 * count, name and keys. Numbers go out through Word, which makes them big-endian, and text goes
 * into fixed-width fields filled with zeros. KeyBytes computes the key size stored in the header
 * separately from the writing, so a change to the key layout has to be made in both places.
 */
#pragma once
// Animation files written the way the converter lays them out (big-endian header, controller key
// headers and keys), for tests that load keyframe and kit animation assets.
#include "Tools/Engine/Anim/AnimAsset.h"
#include "Tools/Engine/Anim/AnimKeyframe.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/VQMath.h"

#include <cstring>
#include <string>
#include <vector>

class KeyframeFile
{
public:
    /// One key of any controller type: `values` holds 1 (float), 4 (vector, colour) or 8
    /// (translation then rotation) numbers.
    struct Key
    {
        // Float keys are written with the time before the value, the other types with the time
        // after their values.
        float time;
        std::vector<float> values;
    };

    // Keys are kept in the order given, without sorting. The type decides later how many of each
    // key's values are written.
    void AddController(int type, const char* pName, const std::vector<Key>& keys)
    {
        m_Controllers.push_back({type, pName, keys});
    }
    void AddFloat(const char* pName, const std::vector<std::pair<float, float>>& keys)
    {
        std::vector<Key> all;
        for (const auto& key : keys)
            all.push_back({key.first, {key.second}});
        AddController(AnimKeyframe::Float, pName, all);
    }
    // Splits each matrix into a translation and a quaternion, the form in which a transform key is
    // stored.
    void AddTransform(const char* pName, const std::vector<std::pair<float, Matrix>>& keys)
    {
        std::vector<Key> all;
        for (const auto& key : keys)
        {
            Quaternion rotation;
            rotation.Set(key.second);
            const Vector t = key.second.GetTranslation();
            // The zero after z fills the translation up to four numbers, so the rotation starts at
            // index 4.
            all.push_back({key.first,
                           {t.GetX(), t.GetY(), t.GetZ(), 0.0f, rotation.quaternion.x, rotation.quaternion.y,
                            rotation.quaternion.z, rotation.quaternion.w}});
        }
        AddController(AnimKeyframe::Transform, pName, all);
    }

    /// The whole file; `type` is the header's type text.
    std::vector<char> Bytes(const char* pType = "Camera") const
    {
        // The controllers are collected in a buffer of their own because the header goes in front
        // of them.
        std::vector<char> keys;
        for (const Controller& controller : m_Controllers)
        {
            Word(&keys, static_cast<uint32_t>(controller.type));
            Word(&keys, static_cast<uint32_t>(controller.keys.size()));
            Text(&keys, controller.name.c_str(), 32);
            for (const Key& key : controller.keys)
            {
                if (controller.type == AnimKeyframe::Float)
                {
                    Float(&keys, key.time);
                    Float(&keys, key.values.empty() ? 0.0f : key.values[0]);
                    continue;
                }
                // Missing values are written as zero and surplus ones are dropped, so a key has a
                // fixed size whatever the test passes in.
                const size_t count = controller.type == AnimKeyframe::Transform ? 8 : 4;
                for (size_t i = 0; i < count; ++i)
                    Float(&keys, i < key.values.size() ? key.values[i] : 0.0f);
                // Time and three zero words complete the key: 4 + 1 + 3 words make 32 bytes, and 8
                // + 1 + 3 words make 48 for a transform.
                Float(&keys, key.time);
                for (int i = 0; i < 3; ++i)
                    Float(&keys, 0.0f);
            }
            // Float keys take 8 bytes, so an odd count gets 8 more to end on a multiple of 16: 3
            // keys give 24 + 8 = 32 bytes.
            if (controller.type == AnimKeyframe::Float && (controller.keys.size() & 1))
                for (int i = 0; i < 2; ++i)
                    Float(&keys, 0.0f);
        }
        // Counts key data and its padding only. The 40 bytes of type, count and name before each
        // controller's keys are left out.
        size_t keyBlock = 0;
        for (const Controller& controller : m_Controllers)
            keyBlock += KeyBytes(controller);
        std::vector<char> out =
            Header(pType, static_cast<uint32_t>(m_Controllers.size()), static_cast<uint32_t>(keyBlock));
        out.insert(out.end(), keys.begin(), keys.end());
        return out;
    }

    /// A 52-byte header.
    static std::vector<char> Header(const char* pType, uint32_t numControllers, uint32_t keyBlockSize,
                                    uint32_t fileId = AnimHeader::kFileId, uint32_t version = AnimHeader::kVersion,
                                    uint32_t size = AnimHeader::kSize)
    {
        // Five words and the 32-byte text add up to 20 + 32 = 52 bytes. The defaulted arguments
        // let a test write a header with a different id, version or size.
        std::vector<char> out;
        Word(&out, fileId);
        Word(&out, version);
        Word(&out, size);
        Word(&out, numControllers);
        Word(&out, keyBlockSize);
        Text(&out, pType, 32);
        return out;
    }

    static void Word(std::vector<char>* pOut, uint32_t value)
    {
        char bytes[4];
        Endian::WriteBigU32(bytes, value);
        pOut->insert(pOut->end(), bytes, bytes + 4);
    }
    static void Float(std::vector<char>* pOut, float value)
    {
        uint32_t word;
        // Copies the bit pattern, so the float goes through the same byte swap as an integer.
        std::memcpy(&word, &value, 4);
        Word(pOut, word);
    }
    static void Text(std::vector<char>* pOut, const char* pText, size_t size)
    {
        std::vector<char> field(size, '\0');
        // Copies at most size - 1 characters, so the field keeps a closing zero and a longer text
        // is cut. The size must be at least 1.
        std::strncpy(field.data(), pText, size - 1);
        pOut->insert(pOut->end(), field.begin(), field.end());
    }

private:
    struct Controller
    {
        int type;
        std::string name;
        std::vector<Key> keys;
    };

    // Has to agree with what Bytes writes per key: 8 bytes for a float, 48 for a transform and 32
    // for the rest.
    static size_t KeyBytes(const Controller& controller)
    {
        const size_t n = controller.keys.size();
        switch (controller.type)
        {
        case AnimKeyframe::Float:
            return n * 8 + ((n & 1) ? 8 : 0);
        case AnimKeyframe::Transform:
            return n * 48;
        default:
            return n * 32;
        }
    }

    std::vector<Controller> m_Controllers;
};
