/*
 * Turns the line-based text of a material into its binary form: an 80-byte header, then fixed-size
 * records with big-endian words. The Field tables map a key to an offset, a width and a default;
 * Defaults fills a new record from them, and ReadFields or a single Store then overwrites what the
 * text gives, so the defaults must go in first. MakeMaterial collects the repeated records in
 * lists while it reads, and writes their counts, the texgens and the header only after the last
 * line.
 */
#include "Tools/MkData/MaterialFile.h"

#include "Platform/Console/GX/GX.h"
#include "Tools/MkData/GXNames.h"
#include "Tools/MkData/XmlText.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

namespace MkData
{
namespace
{
// One field of a record: its byte offset and width (1 or 4; 'f' a float, 'i' a signed word).
struct Field
{
    const char* pName;
    uint32_t offset;
    char kind; // 'b' u8, 'u' u32, 's' s32, 'f' float
    // Goes through the same Store as text from the file, so constant names work here and a bad
    // default throws.
    const char* pDefault;
};

// The gaps belong to other writers: texgens fill 28 to 187 (8 x 20 bytes), channels 188 to 283 (4
// x 24), kColor0 to kColor3 320 to 335, and the counts 340 and 342 to 345. A field added here must
// stay clear of them.
const Field kBlendFields[] = {
    {"sourceBlend", 0, 'u', "GX_BL_ONE"},
    {"destinationBlend", 4, 'u', "GX_BL_ZERO"},
    {"cullMode", 8, 'u', "GX_CULL_BACK"},
    {"zFunction", 12, 'u', "GX_LEQUAL"},
    {"alphaTest", 16, 'u', "GX_ALWAYS"},
    {"alphaBlend", 20, 'u', "GX_BM_NONE"},
    {"zWriteEnable", 24, 'b', "1"},
    {"zEnable", 25, 'b', "1"},
    {"alphaRef", 26, 'b', "0"},
    {"rimLightMatrix", 300, 'u', "GX_IDENTITY"},
    {"rimLightAttr", 304, 'u', "GX_VA_NULL"},
    {"rimLightColorIndex", 308, 'u', "GX_MAX_KCOLOR"},
    {"normalScale", 312, 'f', "1"},
    {"shininess", 316, 'f', "0"},
    {"requiredNormal", 336, 'u', "0"},
    {"numChans", 341, 'b', "1"},
    {"needLights", 346, 'b', "0"},
    {"wantSpecular", 347, 'b', "0"},
    {"wantTextureLighting", 348, 'b', "0"},
    {"textureLightingRampIndex", 349, 'b', "0"},
    {"globalTextureLightingSamplerId", 350, 'b', "255"},
};
// Five words, 20 bytes; MakeMaterial allocates and copies that size as a plain number, so a new
// field means changing it there too.
const Field kTexGenFields[] = {
    {"texCoord", 0, 'u', "GX_TEXCOORD0"},      {"texGenType", 4, 'u', "GX_TG_MTX2x4"},
    {"sourceTexCoord", 8, 'u', "GX_TG_TEX0"},  {"texMatrix", 12, 'u', "GX_IDENTITY"},
    {"texPtMatrix", 16, 'u', "GX_PTIDENTITY"},
};
const Field kChannelFields[] = {
    {"enable", 0, 'b', "0"},  {"ambSrc", 4, 'u', "GX_SRC_REG"},  {"matSrc", 8, 'u', "GX_SRC_REG"},
    {"lights", 12, 'b', "0"}, {"diffFn", 16, 'u', "GX_DF_NONE"}, {"attnFn", 20, 'u', "GX_AF_NONE"},
};
// The words end at byte 24, where the 64-byte texture name starts; 24 + 64 gives the 88 of
// kSamplerSize.
const Field kSamplerFields[] = {
    {"addressU", 0, 'u', "GX_REPEAT"},   {"addressV", 4, 'u', "GX_REPEAT"}, {"magFilter", 8, 'u', "GX_LINEAR"},
    {"minFilter", 12, 'u', "GX_LINEAR"}, {"texMap", 16, 'u', "GX_TEXMAP0"}, {"mipMapLodBias", 20, 'f', "0"},
};
// With A, B and C zero and D the raster colour, a stage line without words passes the channel's
// colour through. The default of tevStage is replaced by the stage's position among the stage
// lines.
const Field kStageFields[] = {
    {"tevStage", 0, 'u', "GX_TEVSTAGE0"},
    {"rasterSwap", 4, 'u', "GX_TEV_SWAP0"},
    {"textureSwap", 8, 'u', "GX_TEV_SWAP0"},
    {"texCoord", 12, 'u', "GX_TEXCOORD_NULL"},
    {"texMap", 16, 'u', "GX_TEXMAP_NULL"},
    {"texMatrix", 20, 'u', "GX_IDENTITY"},
    {"texPtMatrix", 24, 'u', "GX_PTIDENTITY"},
    {"channel", 28, 'u', "GX_COLOR0A0"},
    {"colorA", 32, 'u', "GX_CC_ZERO"},
    {"colorB", 36, 'u', "GX_CC_ZERO"},
    {"colorC", 40, 'u', "GX_CC_ZERO"},
    {"colorD", 44, 'u', "GX_CC_RASC"},
    {"colorOp", 48, 'u', "GX_TEV_ADD"},
    {"outputReg", 52, 'u', "GX_TEVPREV"},
    {"alphaA", 56, 'u', "GX_CA_ZERO"},
    {"alphaB", 60, 'u', "GX_CA_ZERO"},
    {"alphaC", 64, 'u', "GX_CA_ZERO"},
    {"alphaD", 68, 'u', "GX_CA_RASA"},
    {"alphaOp", 72, 'u', "GX_TEV_ADD"},
    {"alphaOutputReg", 76, 'u', "GX_TEVPREV"},
    {"kColor", 80, 'u', "GX_TEV_KCSEL_1"},
    {"kAlpha", 84, 'u', "GX_TEV_KASEL_1"},
    {"colorClamp", 88, 'b', "1"},
    {"alphaClamp", 89, 'b', "1"},
    {"colorTevBias", 92, 'u', "GX_TB_ZERO"},
    {"colorTevScale", 96, 'u', "GX_CS_SCALE_1"},
    {"alphaTevBias", 100, 'u', "GX_TB_ZERO"},
    {"alphaTevScale", 104, 'u', "GX_CS_SCALE_1"},
};
// Fifteen words, 60 bytes. Value knows "Loop" from its own list of type names.
const Field kModifierFields[] = {
    {"uTileMin", 0, 'f', "1"},        {"vTileMin", 4, 'f', "1"},          {"uTileMax", 8, 'f', "1"},
    {"vTileMax", 12, 'f', "1"},       {"uTileSpeed", 16, 'f', "0"},       {"vTileSpeed", 20, 'f', "0"},
    {"uSpeed", 24, 'f', "0"},         {"vSpeed", 28, 'f', "0"},           {"wSpeed", 32, 'f', "0"},
    {"uTileInc", 36, 'f', "0"},       {"vTileInc", 40, 'f', "0"},         {"uTileDirection", 44, 's', "1"},
    {"vTileDirection", 48, 's', "1"}, {"tileSpeedType", 52, 'u', "Loop"}, {"texPtMatrix", 56, 'u', "GX_PTIDENTITY"},
};

// The shifts give big-endian order on any host: 352 is stored as 00 00 01 60.
void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// A number, a GX constant by name, or a UV modifier type by name.
double Value(const std::string& text, const std::string& where)
{
    // A double holds each 32-bit whole number exactly, so one return type serves floats, signed
    // and unsigned words; the range checks are left to the callers.
    static const std::map<std::string, long> kTypes = {{"PingPong", 0}, {"Loop", 1}, {"Flipbook", 2}};
    for (int i = 0; i < kNumGXNames; ++i)
        if (text == kGXNames[i].pName)
            return double(kGXNames[i].value);
    auto type = kTypes.find(text);
    if (type != kTypes.end())
        return double(type->second);
    char* end = nullptr;
    // An empty text needs its own test: strtod stops at once, and the end pointer then already
    // stands on the closing zero.
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0')
        throw Error(where + ": '" + text + "' is neither a number nor a GX constant");
    return v;
}

// The whole-number kinds are range-checked before the cast, so a number that does not fit is an
// error and not a wrapped value. The last test compares with the truncated number: 1.5 becomes 1
// and is refused.
void Store(uint8_t* pRecord, const Field& field, const std::string& text, const std::string& where)
{
    double v = Value(text, where);
    uint32_t word = 0;
    switch (field.kind)
    {
    case 'b':
        if (v < 0 || v > 255 || v != double(long(v)))
            throw Error(where + ": " + field.pName + " is a byte, 0 to 255");
        pRecord[field.offset] = uint8_t(v);
        return;
    case 'f':
    {
        // The float's bits, not its value, go into the word, so Put32 can order them like an
        // integer: 1 becomes 3F 80 00 00.
        float f = float(v);
        std::memcpy(&word, &f, 4);
        break;
    }
    case 's':
        if (v < -2147483648.0 || v > 2147483647.0 || v != double(long(v)))
            throw Error(where + ": " + field.pName + " is a whole number");
        word = uint32_t(int32_t(v));
        break;
    default:
        if (v < 0 || v > 4294967295.0 || v != double(long(v)))
            throw Error(where + ": " + field.pName + " is a whole number from 0");
        word = uint32_t(v);
    }
    Put32(pRecord + field.offset, word);
}

// The array's length comes from its type, so a table can grow without a count to keep in step.
// Null means the table has no such key.
template <size_t N> const Field* Find(const Field (&fields)[N], const std::string& name)
{
    for (const Field& f : fields)
        if (name == f.pName)
            return &f;
    return nullptr;
}

// Touches only the bytes its table names; the rest keep the zeros the record was created with.
template <size_t N> void Defaults(uint8_t* pRecord, const Field (&fields)[N], const std::string& where)
{
    for (const Field& f : fields)
        Store(pRecord, f, f.pDefault, where);
}

// The record's key=value words: each key once, each a field of the record (or handled by `extra`).
template <size_t N>
void ReadFields(std::istringstream& words, uint8_t* pRecord, const Field (&fields)[N], const std::string& where,
                const std::function<bool(const std::string&, const std::string&)>& extra)
{
    std::map<std::string, bool> seen;
    std::string word;
    while (words >> word)
    {
        size_t eq = word.find('=');
        if (eq == std::string::npos)
            throw Error(where + ": expected key=value, got '" + word + "'");
        std::string key = word.substr(0, eq), value = word.substr(eq + 1);
        // Keys are noted before `extra` sees them, so a texture given twice is caught as well.
        if (!seen.emplace(key, true).second)
            throw Error(where + ": " + key + " is given twice");
        if (extra && extra(key, value))
            continue;
        const Field* pField = Find(fields, key);
        if (!pField)
            throw Error(where + ": unknown field '" + key + "'");
        Store(pRecord, *pField, value, where);
    }
}

// Refusing a name that fills the field leaves at least one zero after it, provided the record was
// zeroed: 63 characters fit in 64 bytes.
void CopyName(uint8_t* pOut, size_t size, const std::string& name, const std::string& where)
{
    if (name.size() >= size)
        throw Error(where + ": '" + name + "' is longer than " + std::to_string(size - 1) + " characters");
    std::memcpy(pOut, name.data(), name.size());
}
} // namespace

std::string MakeMaterial(const std::string& text, const std::string& fileName)
{
    const uint32_t kBlendSize = 352, kSamplerSize = 88, kStageSize = 108, kModifierSize = 60, kParameterSize = 48;
    std::vector<uint8_t> blend(kBlendSize, 0);
    std::vector<std::vector<uint8_t>> samplers, stages, parameters, texGens;
    std::vector<uint8_t> modifiers(8 * kModifierSize, 0);
    std::string shader = "Default";
    // -1 stands for no numUVModifiers line; the number of uvmodifier lines is used then.
    int numUVModifiers = -1;
    int usedModifiers = 0;
    Defaults(blend.data(), kBlendFields, fileName);
    const char* kChannels[] = {"color0", "alpha0", "color1", "alpha1"};
    for (int c = 0; c < 4; ++c)
        Defaults(blend.data() + 188 + 24 * c, kChannelFields, fileName);
    for (int m = 0; m < 8; ++m)
        Defaults(modifiers.data() + m * kModifierSize, kModifierFields, fileName);
    for (int k = 0; k < 4; ++k)
        std::memset(blend.data() + 320 + 4 * k, 255, 4);

    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number)
    {
        std::string where = fileName + ":" + std::to_string(number);
        std::istringstream words(line.substr(0, line.find('#')));
        std::string key, value;
        if (!(words >> key))
            continue;
        int channel = -1;
        for (int c = 0; c < 4; ++c)
            if (key == kChannels[c])
                channel = c;
        if (key == "shader")
        {
            if (!(words >> shader) || shader.size() >= 64)
                throw Error(where + ": shader takes a name of at most 63 characters");
        }
        else if (channel >= 0)
            ReadFields(words, blend.data() + 188 + 24 * channel, kChannelFields, where, nullptr);
        else if (key.compare(0, 6, "kColor") == 0 && key.size() == 7 && key[6] >= '0' && key[6] <= '3')
        {
            unsigned v[4] = {};
            char extra = 0;
            words >> value;
            // The trailing %c catches text after the fourth number: 1,2,3,4x gives five
            // conversions and so fails the test for four.
            if (std::sscanf(value.c_str(), "%u,%u,%u,%u%c", &v[0], &v[1], &v[2], &v[3], &extra) != 4 || v[0] > 255 ||
                v[1] > 255 || v[2] > 255 || v[3] > 255)
                throw Error(where + ": " + key + " is R,G,B,A with each 0 to 255");
            for (int i = 0; i < 4; ++i)
                blend[320 + 4 * (key[6] - '0') + i] = uint8_t(v[i]);
        }
        else if (key == "texgen")
        {
            texGens.emplace_back(20, 0);
            Defaults(texGens.back().data(), kTexGenFields, where);
            ReadFields(words, texGens.back().data(), kTexGenFields, where, nullptr);
        }
        else if (key == "sampler")
        {
            samplers.emplace_back(kSamplerSize, 0);
            uint8_t* pSampler = samplers.back().data();
            Defaults(pSampler, kSamplerFields, where);
            bool named = false;
            ReadFields(words, pSampler, kSamplerFields, where,
                       [&](const std::string& k, const std::string& v)
                       {
                           if (k != "texture")
                               return false;
                           CopyName(pSampler + 24, 64, v, where);
                           named = true;
                           return true;
                       });
            if (!named)
                throw Error(where + ": a sampler needs texture=NAME (without the extension)");
        }
        else if (key == "stage")
        {
            stages.emplace_back(kStageSize, 0);
            uint8_t* pStage = stages.back().data();
            Defaults(pStage, kStageFields, where);
            // The third stage line gets GX_TEVSTAGE0 + 2. This stands between the defaults and the
            // words, so that a tevStage on the line still wins.
            Put32(pStage, uint32_t(GX_TEVSTAGE0 + stages.size() - 1));
            ReadFields(words, pStage, kStageFields, where, nullptr);
        }
        else if (key == "uvmodifier")
        {
            if (usedModifiers == 8)
                throw Error(where + ": a material has at most 8 UV modifiers");
            ReadFields(words, modifiers.data() + usedModifiers * kModifierSize, kModifierFields, where, nullptr);
            ++usedModifiers;
        }
        else if (key == "parameter")
        {
            parameters.emplace_back(kParameterSize, 0);
            uint8_t* pParameter = parameters.back().data();
            std::string name;
            if (!(words >> name))
                throw Error(where + ": parameter takes NAME X Y Z W");
            CopyName(pParameter + 16, 32, name, where);
            for (int i = 0; i < 4; ++i)
            {
                if (!(words >> value))
                    throw Error(where + ": parameter takes NAME X Y Z W");
                // A field made on the spot lets the four numbers share Store's parsing, at offsets
                // 0, 4, 8 and 12; the name follows at 16.
                Store(pParameter, Field{"value", uint32_t(4 * i), 'f', "0"}, value, where);
            }
        }
        else if (key == "numUVModifiers")
        {
            // With no word left `value` stays empty, which Value refuses.
            words >> value;
            double v = Value(value, where);
            if (v < 0 || v > 8 || v != double(long(v)))
                throw Error(where + ": numUVModifiers is 0 to 8");
            // This wins over the number of uvmodifier lines; a larger number takes in slots that
            // hold only defaults.
            numUVModifiers = int(v);
        }
        else if (const Field* pField = Find(kBlendFields, key))
        {
            if (!(words >> value))
                throw Error(where + ": " + key + " takes a value");
            Store(blend.data(), *pField, value, where);
        }
        else
            throw Error(where + ": unknown field '" + key + "'");
        // ReadFields uses up its line, so this catches extra words after keys that take a fixed
        // number of them.
        if (words >> value)
            throw Error(where + ": unexpected '" + value + "'");
    }
    // Must come before the copying: a ninth texgen would overwrite the channels at 188, and the
    // counts below have one byte each.
    if (samplers.size() > 8 || stages.size() > 16 || texGens.size() > 8 || parameters.size() > 255)
        throw Error(fileName + ": at most 8 samplers, 16 stages, 8 texgens and 255 parameters");
    if (blend[341] > 2)
        throw Error(fileName + ": numChans is 0 to 2");
    for (size_t i = 0; i < texGens.size(); ++i)
        std::memcpy(blend.data() + 28 + 20 * i, texGens[i].data(), 20);
    blend[340] = uint8_t(texGens.size());
    blend[342] = uint8_t(stages.size());
    blend[343] = uint8_t(parameters.size());
    blend[344] = uint8_t(samplers.size());
    blend[345] = uint8_t(numUVModifiers >= 0 ? numUVModifiers : usedModifiers);
    if (shader.size() >= 64)
        throw Error(fileName + ": the shader name is longer than 63 characters");

    // Order in the file: blend, samplers, stages, all eight modifier slots, parameters. One
    // sampler, one stage and no parameters make 352 + 88 + 108 + 480 = 1028 bytes.
    std::vector<uint8_t> data(blend);
    for (auto* pList : {&samplers, &stages})
        for (const auto& record : *pList)
            data.insert(data.end(), record.begin(), record.end());
    data.insert(data.end(), modifiers.begin(), modifiers.end());
    for (const auto& record : parameters)
        data.insert(data.end(), record.begin(), record.end());

    std::string file(80, '\0');
    uint8_t header[80] = {};
    // Counts what follows the header, not the header itself.
    Put32(header, uint32_t(data.size()));
    header[4] = uint8_t(kBlendSize >> 8), header[5] = uint8_t(kBlendSize & 0xFF);
    const uint8_t sizes[] = {0x30, 17, 80, 28, 48, 108, 24, 20, 88, 60};
    // Ten bytes from 6 on end just where the shader name begins, at 16; of the 64 bytes left for
    // the name at least one stays zero.
    std::memcpy(header + 6, sizes, sizeof(sizes));
    std::memcpy(header + 16, shader.data(), shader.size());
    std::memcpy(&file[0], header, 80);
    file.append(data.begin(), data.end());
    return file;
}
} // namespace MkData
