/*
 * Finds asset references that a package could not resolve when it loads, and textures whose
 * headers the GPU would refuse. The checker's constructor first indexes the packages of all given
 * databases by asset id. Run then goes through each package, reads the ids its materials and
 * binary XML files name, and tests each id against the package's own assets, the always-loaded
 * ones and the index. Findings gather in one report, which CheckDatabases returns and ReportChecks
 * prints or throws. The asset files must be made before this runs: a missing one reads as empty
 * and yields no findings about its content.
 */
#include "Tools/MkData/DatabaseChecks.h"

#include "Platform/Console/GX/GXTexEnums.h"
#include "Tools/MkData/TextForm.h"
#include "Tools/MkData/XmlText.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

namespace MkData
{
namespace
{
// File layouts as the engine's loaders read them.
const size_t kTextureHeaderSize = 14;
const uint8_t kTextureFileId = 0xCD;
const uint8_t kTextureVersion = 4;
const uint32_t kTextureMaxSide = 1024;
const size_t kMaterialHeaderSize = 80;
const size_t kMaterialBlendSize = 352;
// Counted from the end of the 80-byte header, so the count byte is at 80 + 344 = 424 in the file.
const size_t kMaterialSamplerCountAt = 344;
const size_t kSamplerSize = 88;
// Counted from the start of one sampler. The name fills the rest of it: 24 + 64 = 88 bytes.
const size_t kSamplerNameAt = 24;
const size_t kSamplerNameSize = 64;
// Ids read from object data and ids built from sampler names are both cut to this length before
// they are looked up.
const size_t kResourceIdChars = 36;
const char kAlwaysLoaded[] = "Engine";
// The game loads the UI database's package "UI" at its start-up too, before any level.
const char kAlwaysLoadedUI[] = "UI";

// Reads a big-endian number. The caller must have checked that at + 4 bytes exist.
uint32_t U32(const std::string& bytes, size_t at)
{
    // Each char goes through uint8_t first: where char is signed, a byte of 0x80 or more would
    // otherwise widen to a negative number and spoil the higher bits. The bytes 00 00 02 10 give
    // 528.
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
           (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
}

uint16_t U16(const std::string& bytes, size_t at)
{
    return static_cast<uint16_t>((uint8_t(bytes[at]) << 8) | uint8_t(bytes[at + 1]));
}

bool IsPowerOfTwo(uint32_t value)
{
    // A power of two shares no bit with the number below it: 256 & 255 is 0, but 96 & 95 is 64.
    // Zero would pass that test too, so it is ruled out first.
    return value != 0 && (value & (value - 1)) == 0;
}

// Gives an empty string for a file that cannot be opened, which the callers' size and signature
// tests then turn away without an error.
std::string ReadIfPresent(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return in ? ReadFile(path) : std::string();
}

struct Sampler
{
    std::string m_Texture;
    bool m_Wraps = false; // repeats or mirrors in either direction
};

/// The samplers of a material file, or nothing when the bytes are not one the checks can read.
std::vector<Sampler> MaterialSamplers(const std::string& bytes)
{
    std::vector<Sampler> samplers;
    // The size test must come first, because U32 needs four bytes to read. The first word has to
    // equal the file size without the header: a file with two samplers has 80 + 352 + 2 * 88 = 608
    // bytes, so its first word is 528.
    if (bytes.size() < kMaterialHeaderSize + kMaterialBlendSize || U32(bytes, 0) != bytes.size() - kMaterialHeaderSize)
        return samplers;
    size_t count = uint8_t(bytes[kMaterialHeaderSize + kMaterialSamplerCountAt]);
    size_t at = kMaterialHeaderSize + kMaterialBlendSize;
    // The count comes from the file, so the whole sampler table is checked against the file's end
    // once, before the loop reads from it.
    if (at + count * kSamplerSize > bytes.size())
        return samplers;
    for (size_t i = 0; i < count; ++i, at += kSamplerSize)
    {
        Sampler sampler;
        const char* pName = bytes.data() + at + kSamplerNameAt;
        // At most 63 of the 64 bytes are taken, so a name that fills its field without a closing
        // zero still ends inside the sampler.
        sampler.m_Texture.assign(pName, strnlen(pName, kSamplerNameSize - 1));
        // The two words at the sampler's start are its wrap modes. One that is not GX_CLAMP is
        // enough to make the power-of-two rule apply.
        sampler.m_Wraps = U32(bytes, at) != GX_CLAMP || U32(bytes, at + 4) != GX_CLAMP;
        samplers.push_back(sampler);
    }
    return samplers;
}

struct Reference
{
    std::string m_ID;
    std::string m_Field; // the object data's field naming it
};

/// The asset ids object data names: the values of its asset fields ("ModelAsset", "AnimTreeAsset",
/// "Animation", ...) and the items of its material lists, as the engine's serializer reads them.
void CollectReferences(const XmlNode& node, const std::string& materialList, std::vector<Reference>* pReferences)
{
    const XmlAttr* pType = node.FindAttr("type");
    const XmlAttr* pNameAttr = node.FindAttr("name");
    const XmlAttr* pValue = node.FindAttr("string");
    std::string type = pType ? pType->m_Value : std::string();
    std::string name = pNameAttr ? pNameAttr->m_Value : std::string();
    if (pValue && !pValue->m_Value.empty())
    {
        // The field's own type marks an asset reference wherever it stands in the tree. A plain
        // Guid counts only directly inside a material list, since Guids elsewhere need not name
        // assets.
        if (type == "QN.Utility.Util.IntermediateAsset")
            pReferences->push_back({pValue->m_Value, name});
        else if (!materialList.empty() && type == "System.Guid")
            pReferences->push_back({pValue->m_Value, materialList});
    }
    // The list name reaches direct children only, because each call works out its own for the next
    // level. An item of "Materials" is read as a material id, while a Guid one level deeper is
    // not, unless its parent has a list name itself.
    std::string list = name == "MaterialAssets" || name == "Materials" ? name : std::string();
    for (const XmlNode& child : node.m_Children)
        CollectReferences(child, list, pReferences);
}

/// The references of an asset file that is binary XML, or nothing for any other file.
std::vector<Reference> ObjectReferences(const std::string& bytes, const std::string& fileName)
{
    std::vector<Reference> references;
    // The signature decides, not the asset's type, so binary XML of whatever type is searched. An
    // empty string compares unequal and gives no references.
    if (bytes.compare(0, 4, "LMXB") != 0)
        return references;
    CollectReferences(ParseXml(BinaryToText(bytes, fileName), fileName), std::string(), &references);
    return references;
}

// What is remembered of a texture file. m_Valid stays false both for an unreadable header and for
// one that was reported, so later checks do not use its sides.
struct TextureInfo
{
    bool m_Valid = false;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
};

class Checker
{
public:
    // Every package of every database must be indexed before the first check, because a reference
    // may lead to a package that comes later or belongs to another database. Package indices are
    // used as they are and must lie within m_Assets.
    Checker(const std::vector<const DatabaseManifest*>& databases, bool complete, bool objectsComplete)
        : m_Databases(databases), m_Complete(complete), m_ObjectsComplete(objectsComplete)
    {
        for (const DatabaseManifest* pDatabase : databases)
        {
            for (const DatabaseManifest::Package& package : pDatabase->m_Packages)
            {
                for (int index : package.m_Indices)
                {
                    const std::string& id = pDatabase->m_Assets[index].m_ID;
                    // An id listed in several packages keeps them all in the order read; the
                    // warning in CheckVisible names the first.
                    m_PackagesOf[id].push_back(package.m_Name);
                    if (package.m_Name == kAlwaysLoaded || package.m_Name == kAlwaysLoadedUI)
                        m_AlwaysLoaded.insert(id);
                }
            }
        }
    }

    CheckReport Run()
    {
        for (const DatabaseManifest* pDatabase : m_Databases)
        {
            // One flag for each asset of this database, set while its packages are checked. Those
            // still false afterwards are reported as loaded by nothing.
            std::vector<bool> packaged(pDatabase->m_Assets.size(), false);
            for (const DatabaseManifest::Package& package : pDatabase->m_Packages)
            {
                for (int index : package.m_Indices)
                    packaged[index] = true;
                CheckPackage(*pDatabase, package);
            }
            for (size_t i = 0; i < pDatabase->m_Assets.size(); ++i)
            {
                const DatabaseManifest::Asset& asset = pDatabase->m_Assets[i];
                // Textures are checked even when no package holds them and no material samples
                // them. One that a sampler check has already met comes from the cache and is not
                // reported twice.
                if (asset.m_Type == "TextureAsset")
                    Texture(*pDatabase, asset);
                if (!packaged[i])
                    m_Report.m_Warnings.push_back(Where(*pDatabase, asset.m_Line) + ": asset " + asset.m_ID +
                                                  " is in no package, so nothing loads it (add it to a package "
                                                  "line, or remove it)");
            }
        }
        return m_Report;
    }

private:
    static std::string Where(const DatabaseManifest& database, int line)
    {
        return database.m_FileName + ":" + std::to_string(line);
    }

    /// The texture's header, checked once per asset: a texture the graphics processor cannot sample is an error.
    const TextureInfo& Texture(const DatabaseManifest& database, const DatabaseManifest::Asset& asset)
    {
        // The key is the path, so two asset lines that lead to one file share a result, and an
        // error names the line met first.
        auto found = m_Textures.find(asset.m_Path);
        if (found != m_Textures.end())
            return found->second;
        // The entry is made before the tests, so a rejected file is remembered as well. References
        // into a std::map stay good when more textures are added.
        TextureInfo& info = m_Textures[asset.m_Path];
        std::string bytes = ReadIfPresent(asset.m_Path);
        // Bytes that do not carry the expected header leave the entry invalid without an error.
        if (bytes.size() < kTextureHeaderSize || uint8_t(bytes[8]) != kTextureFileId ||
            uint8_t(bytes[9]) != kTextureVersion || uint8_t(bytes[10]) != kTextureHeaderSize)
            return info;
        info.m_Width = U16(bytes, 4);
        info.m_Height = U16(bytes, 6);
        uint32_t format = uint8_t(bytes[11]);
        bool mips = (uint8_t(bytes[13]) & 0x01) != 0;
        std::string where = Where(database, asset.m_Line) + ": texture " + asset.m_ID + " (" + asset.m_Path + ")";
        std::string size = std::to_string(info.m_Width) + " x " + std::to_string(info.m_Height);
        // The tests form one chain, so a texture gets one error at most, the format before the
        // size. A 96 x 64 texture passes without mipmaps and fails with them.
        if (!GXIsTexFileFormat(format))
            m_Report.m_Errors.push_back(where + " has format " + std::to_string(format) +
                                        ", which the GPU cannot sample (use I4, I8, IA4, IA8, RGB565, RGB5A3, "
                                        "RGBA8 or C8)");
        else if (info.m_Width < 1 || info.m_Height < 1 || info.m_Width > kTextureMaxSide ||
                 info.m_Height > kTextureMaxSide)
            m_Report.m_Errors.push_back(where + " is " + size + " texels; the GPU samples 1 to 1024 a side");
        else if (mips && (!IsPowerOfTwo(info.m_Width) || !IsPowerOfTwo(info.m_Height)))
            m_Report.m_Errors.push_back(where + " is " + size +
                                        " with mipmaps; the GPU mipmaps only sides that are powers of two "
                                        "(resize it, or set mips 0)");
        else
            info.m_Valid = true;
        return info;
    }

    // Gives the first asset with this id in database order and sets ppDatabase to its owner, which
    // is needed to name the right manifest in messages. ppDatabase is left alone when nothing is
    // found.
    const DatabaseManifest::Asset* FindAsset(const std::string& id, const DatabaseManifest** ppDatabase) const
    {
        for (const DatabaseManifest* pDatabase : m_Databases)
        {
            for (const DatabaseManifest::Asset& asset : pDatabase->m_Assets)
            {
                if (asset.m_ID == id)
                {
                    *ppDatabase = pDatabase;
                    return &asset;
                }
            }
        }
        return nullptr;
    }

    void CheckPackage(const DatabaseManifest& database, const DatabaseManifest::Package& package)
    {
        // The package's ids are gathered before any asset is checked, so an asset may refer to one
        // that stands later in the same package.
        std::set<std::string> own;
        for (int index : package.m_Indices)
            own.insert(database.m_Assets[index].m_ID);
        for (int index : package.m_Indices)
        {
            const DatabaseManifest::Asset& asset = database.m_Assets[index];
            std::string bytes = ReadIfPresent(asset.m_Path);
            if (asset.m_Type == "MaterialAsset")
            {
                for (const Sampler& sampler : MaterialSamplers(bytes))
                    CheckSampler(database, package, asset, own, sampler);
                // A material file is read for its samplers only and is not tried as binary XML.
                continue;
            }
            for (const Reference& reference : ObjectReferences(bytes, asset.m_Path))
            {
                std::string id = reference.m_ID.substr(0, kResourceIdChars);
                std::string where = Where(database, asset.m_Line) + ": " + asset.m_Type + " " + asset.m_ID + " (" +
                                    asset.m_File + ", package " + package.m_Name + ") names " + id + " in \"" +
                                    reference.m_Field + "\"";
                CheckVisible(package, own, id, where, "an asset", m_ObjectsComplete);
            }
        }
    }

    /// Whether the package sees the asset `id`; reports it when it does not. `where` says who refers
    /// to it and how.
    bool CheckVisible(const DatabaseManifest::Package& package, const std::set<std::string>& own, const std::string& id,
                      const std::string& where, const char* pKind, bool complete)
    {
        // The order of the three cases matters. An id in the package itself or in an always-loaded
        // one is fine even if other packages hold it too; only then does a foreign package give a
        // warning, and no package at all gives the last message.
        if (own.count(id) != 0 || m_AlwaysLoaded.count(id) != 0)
            return true;
        auto packages = m_PackagesOf.find(id);
        if (packages != m_PackagesOf.end())
        {
            m_Report.m_Warnings.push_back(where + ", which is only in package " + packages->second.front() +
                                          ": it is found only while that package is loaded too");
            return false;
        }
        // The always-loaded package is offered as a second place for the asset, except when the
        // complaint is about that package itself.
        std::string message = where + ", which is in no package it can see (add an asset line for " + id +
                              " and its id to package " + package.m_Name +
                              (package.m_Name == kAlwaysLoaded ? std::string() : std::string(" or ") + kAlwaysLoaded) +
                              ", or name " + pKind + " that is there)";
        (complete ? m_Report.m_Errors : m_Report.m_Warnings).push_back(message);
        return false;
    }

    void CheckSampler(const DatabaseManifest& database, const DatabaseManifest::Package& package,
                      const DatabaseManifest::Asset& material, const std::set<std::string>& own, const Sampler& sampler)
    {
        // The engine looks the texture up by this id, cut to the id's 36 characters.
        std::string id = (sampler.m_Texture + ".texture").substr(0, kResourceIdChars);
        std::string where = Where(database, material.m_Line) + ": material " + material.m_ID + " (package " +
                            package.m_Name + ") samples texture " + id;
        // An unseen texture has been reported by now, so its sides are not looked at as well.
        if (!CheckVisible(package, own, id, where, "a texture", m_Complete))
            return;
        const DatabaseManifest* pTextureDatabase = nullptr;
        const DatabaseManifest::Asset* pTexture = FindAsset(id, &pTextureDatabase);
        if (!pTexture || pTexture->m_Type != "TextureAsset" || !sampler.m_Wraps)
            return;
        const TextureInfo& info = Texture(*pTextureDatabase, *pTexture);
        // Only a wrapping sampler gets this far. A 96 x 64 texture is good when clamped, but gives
        // this warning when either direction repeats or mirrors.
        if (info.m_Valid && (!IsPowerOfTwo(info.m_Width) || !IsPowerOfTwo(info.m_Height)))
            m_Report.m_Warnings.push_back(where + ", which is " + std::to_string(info.m_Width) + " x " +
                                          std::to_string(info.m_Height) +
                                          ": the GPU repeats or mirrors only sides that are powers of two "
                                          "(clamp the sampler: addressU=GX_CLAMP addressV=GX_CLAMP)");
    }

    // Held by reference: the caller's vector and the manifests it points to must outlive the
    // checker. CheckDatabases ensures this by building and running it in one expression.
    const std::vector<const DatabaseManifest*>& m_Databases;
    bool m_Complete;
    bool m_ObjectsComplete;
    std::map<std::string, std::vector<std::string>> m_PackagesOf;
    std::set<std::string> m_AlwaysLoaded;
    // By file path. It also keeps each texture error from being repeated for every material that
    // samples it.
    std::map<std::string, TextureInfo> m_Textures;
    CheckReport m_Report;
};
} // namespace

CheckReport CheckDatabases(const std::vector<const DatabaseManifest*>& databases, bool complete, bool objectsComplete)
{
    return Checker(databases, complete, objectsComplete).Run();
}

void ReportChecks(const CheckReport& report)
{
    // Warnings are printed before the errors are thrown, so a failing build still shows them.
    for (const std::string& warning : report.m_Warnings)
        std::fprintf(stderr, "MkData: warning: %s\n", warning.c_str());
    if (report.m_Errors.empty())
        return;
    // One message, one error a line, each in the form of the tool's other errors.
    std::string message;
    // The first error gets no prefix and later ones bring their own: two errors a and b become
    // "a", a line break, then "MkData: error: b".
    for (const std::string& error : report.m_Errors)
        message += (message.empty() ? "" : "\nMkData: error: ") + error;
    throw Error(message);
}
} // namespace MkData
