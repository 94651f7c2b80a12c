/*
 * Turns a line-based animation text into a binary file: a 52-byte big-endian header followed
 * either by keyframe records or, after a "havok" line, by whatever MakeKitPack makes of the
 * remaining lines. MakeAnim first parses and checks the whole text into a list of controllers, and
 * only then writes, because the header in front needs the controller count and the size of the key
 * data. The small writers append to one growing string, so the order of their calls is the file
 * layout. Mistakes leave as an Error with file and line.
 */
#include "Tools/MkData/AnimCommand.h"

#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/MkData/KitPackCommand.h"
#include "Tools/MkData/XmlText.h"

#include <cstring>
#include <sstream>
#include <vector>

namespace
{
const uint32_t kFileId = 0xFEEDBEEFu;
const uint32_t kVersion = 2;
const uint32_t kHeaderSize = 52;

// Works through the shared byte-order helper, so the output is the same whatever machine runs the
// tool.
void Word(std::string* pOut, uint32_t value)
{
    char bytes[4];
    Endian::WriteBigU32(bytes, value);
    pOut->append(bytes, 4);
}

// Copies the bits through memcpy rather than converting the number: 1.0f is written as the word
// 0x3F800000.
void Float(std::string* pOut, float value)
{
    uint32_t word;
    std::memcpy(&word, &value, 4);
    Word(pOut, word);
}

// Pads with zeros up to size but does not cut: a longer text would widen the field and shift
// everything after it. MakeAnim therefore refuses names above 31 characters, which also leaves at
// least one zero at the end.
void Text(std::string* pOut, const std::string& text, size_t size)
{
    std::string field(size, '\0');
    field.replace(0, text.size(), text);
    pOut->append(field);
}

// Five words and the 32-byte type name make 5 * 4 + 32 = 52 bytes, which has to agree with
// kHeaderSize.
std::string Header(const std::string& type, uint32_t numControllers, uint32_t keyBlockSize)
{
    std::string out;
    Word(&out, kFileId);
    Word(&out, kVersion);
    Word(&out, kHeaderSize);
    Word(&out, numControllers);
    Word(&out, keyBlockSize);
    Text(&out, type, 32);
    return out;
}

struct Controller
{
    int type;
    std::string name;
    // Line of the "controller" statement, kept for errors found after parsing has ended.
    int line;
    std::vector<std::vector<float>> keys; // time first, then the values
};

// The position in this list is the number written to the file and the index into kValues in
// MakeAnim, so the order must not change.
int TypeOf(const std::string& word)
{
    const char* const kTypes[] = {"float", "vector", "color", "transform"};
    for (int i = 0; i < 4; ++i)
        if (word == kTypes[i])
            return i;
    return -1;
}
} // namespace

namespace MkData
{
std::string MakeAnim(const std::string& text, const std::string& fileName, ICompression::CompressionLevelID level)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    std::string type;
    std::vector<Controller> controllers;
    // Captures number by reference, so the message names the line being read at the time of the
    // call.
    auto fail = [&](const std::string& what) { throw Error(fileName + ":" + std::to_string(number) + ": " + what); };
    while (std::getline(lines, line))
    {
        ++number;
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first[0] == '#')
            continue;
        if (first == "havok")
        {
            if (!controllers.empty() || !type.empty())
                fail("\"havok\" must be the first line");
            // The rest is the kit pack's text form, checked by loading it through the kit.
            std::string rest((std::istreambuf_iterator<char>(lines)), std::istreambuf_iterator<char>());
            return Header("Havok", 0, 0) + MakeKitPack(std::string(number, '\n') + rest, fileName, level);
        }
        if (first == "type")
        {
            if (!(words >> type) || type.size() > 31 || type == "Havok")
                fail("\"type\" takes a word of at most 31 characters other than Havok");
            continue;
        }
        if (first == "controller")
        {
            std::string kind, name;
            if (!(words >> kind >> name) || TypeOf(kind) < 0 || name.size() > 31)
                fail("\"controller\" takes float, vector, color or transform and a name of at most 31 characters");
            controllers.push_back({TypeOf(kind), name, number, {}});
            continue;
        }
        if (controllers.empty())
            fail("a key before any controller");
        // A key: its time, then 1, 4 or 8 numbers (translation x y z, rotation x y z w).
        static const size_t kValues[] = {1, 4, 4, 7};
        Controller& controller = controllers.back();
        std::vector<float> key;
        std::istringstream numbers(line);
        float value;
        while (numbers >> value)
            key.push_back(value);
        // A word that is no number stops the loop before the end of the line, which eof() reveals.
        // The expected count includes the time, so a float key has 2 numbers and a transform key
        // 8.
        if (!numbers.eof() || key.size() != kValues[controller.type] + 1)
            fail("a key of this controller is a time and " + std::to_string(kValues[controller.type]) + " numbers");
        // Equal times pass; only a step backwards is refused.
        if (!controller.keys.empty() && key[0] < controller.keys.back()[0])
            fail("key times must not fall");
        controller.keys.push_back(key);
    }
    if (type.empty())
        fail("no \"type\" line and no \"havok\" line");

    std::string keys;
    for (const Controller& controller : controllers)
    {
        if (controller.keys.empty())
        {
            // Points fail at the controller's own line instead of the last line of the file.
            number = controller.line;
            fail("controller " + controller.name + " has no keys");
        }
        Word(&keys, static_cast<uint32_t>(controller.type));
        Word(&keys, static_cast<uint32_t>(controller.keys.size()));
        Text(&keys, controller.name, 32);
        for (const std::vector<float>& key : controller.keys)
        {
            if (controller.type == 0)
            {
                // Float keys put the time first; the other types write their values first, then
                // the time and three zeros.
                Float(&keys, key[0]);
                Float(&keys, key[1]);
                continue;
            }
            if (controller.type == 3)
            {
                // Translation with w 0, then the rotation.
                for (int i = 1; i <= 3; ++i)
                    Float(&keys, key[i]);
                Float(&keys, 0.0f);
                for (int i = 4; i <= 7; ++i)
                    Float(&keys, key[i]);
            }
            else
                for (int i = 1; i <= 4; ++i)
                    Float(&keys, key[i]);
            Float(&keys, key[0]);
            for (int i = 0; i < 3; ++i)
                Float(&keys, 0.0f);
        }
        // Float keys are 8 bytes: an odd count is padded so the next record stays 16-byte aligned.
        if (controller.type == 0 && (controller.keys.size() & 1))
            keys.append(8, '\0');
    }
    // The key block counts key bytes only: the 40-byte key headers are not in it.
    uint32_t keyBlock = 0;
    // Must match the bytes written above. A float controller with 3 keys counts 3 * 8 + 8 = 32, a
    // transform with 2 keys 2 * 48 = 96.
    for (const Controller& controller : controllers)
    {
        const uint32_t n = static_cast<uint32_t>(controller.keys.size());
        keyBlock += controller.type == 0 ? n * 8 + ((n & 1) ? 8 : 0) : n * (controller.type == 3 ? 48 : 32);
    }
    return Header(type, static_cast<uint32_t>(controllers.size()), keyBlock) + keys;
}
} // namespace MkData
