// MkData: the host data tool. Converts the text form of binary XML to binary XML and back, and
// makes editor object data, registry files, "Memory.registry", key-binding files and package
// databases from text sources. See README.md in this folder.
#include "Platform/Console/GX/GXCapture.h"
#include "Platform/Console/TPL.h"
#include "Tools/Engine/Data/XMLBuilder.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/MkData/AnimCommand.h"
#include "Tools/MkData/DataCommands.h"
#include "Tools/MkData/DesignerAsset.h"
#include "Tools/MkData/EventProject.h"
#include "Tools/MkData/FontCommand.h"
#include "Tools/MkData/KitPackCommand.h"
#include "Tools/MkData/LuaCommand.h"
#include "Tools/MkData/MaterialFile.h"
#include "Tools/MkData/SoundBank.h"
#include "Tools/MkData/StringsCommand.h"
#include "Tools/MkData/ModelFile.h"
#include "Tools/MkData/MovieCommand.h"
#include "Tools/MkData/TextForm.h"
#include "Tools/MkData/TextureFile.h"
#include "Tools/MkData/WaveAsset.h"
#include "Tools/MkData/XmlText.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
const char kUsage[] =
    "usage: MkData COMMAND [-z LEVEL] IN OUT\n"
    "  text2bxml  text form to binary XML\n"
    "  bxml2text  binary XML to text form\n"
    "  object     editor object data\n"
    "  registry   a registry file (\"%s.registry\")\n"
    "  memreg     \"Memory.registry\" from a heap list\n"
    "  keybind    a key-binding file (\"KeyBind_Core.bxml\")\n"
    "  database   a package database (\"%s.wii.database\") from a manifest\n"
    "  soundbank  an audio kit sound bank from WAV files or generated sounds\n"
    "  lua        a script asset from Lua source (-c: stored as bytecode)\n"
    "  eventproject an audio kit event project, checked and written in its canonical form\n"
    "  kitpack    a physics or animation kit pack from the text form, checked by loading it through the kit\n"
    "  anim       an animation file: keyframe controllers, or a kit pack after a \"havok\" line\n"
    "  wave       a wave asset: its header and an audio kit sound bank\n"
    "  tpl        a texture-palette file of one RGBA8 texture from a PNG\n"
    "  designer   a designer asset: its header, an audio kit event project and its sound bank\n"
    "  texture    a texture file from a PNG or generated pixels\n"
    "  material   a material file from its fields by name\n"
    "  model      a model file from surfaces of positions, normals, uvs and triangles\n"
    "  strings    a localisation string table from UTF-8 lines \"KEY = text\"\n"
    "  font       a font (OUT \"%s.font\") with its \"%s.texture\" and \"%s.material\" beside it, from a glyph table\n"
    "  movie      a UI kit movie (and its fonts' atlas \"%s_fonts.png\") from a text description\n"
    "-z LEVEL compresses the body (text2bxml, object, kitpack, movie) or a database's index: none, fastest, fast,\n"
    "   normal, max.\n"
    "-I FOLDER adds a folder to look for a database's asset files in (after the manifest's).\n";

std::string Folder(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

int Run(const std::vector<std::string>& args)
{
    if (args.empty())
        throw MkData::Error(std::string("no command\n") + kUsage);
    std::string command = args[0];
    ICompression::CompressionLevelID level = ICompression::COMPLEVEL_NONE;
    std::vector<std::string> files;
    std::vector<std::string> searchDirs;
    bool compiled = false;
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (args[i] == "-c" && command == "lua")
            compiled = true;
        else if (args[i] == "-z" && i + 1 < args.size())
            level = MkData::LevelFromName(args[++i]);
        else if (args[i] == "-I" && i + 1 < args.size())
            searchDirs.push_back(args[++i]);
        else
            files.push_back(args[i]);
    }
    if (files.size() != 2)
        throw MkData::Error(std::string("expected an input and an output file\n") + kUsage);
    const std::string& in = files[0];
    const std::string& out = files[1];
    bool compressible = command == "text2bxml" || command == "object" || command == "database" ||
                        command == "kitpack" || command == "anim" || command == "movie";
    if (level != ICompression::COMPLEVEL_NONE && !compressible)
        throw MkData::Error("-z applies to text2bxml, object, kitpack, anim, movie and database only");
    if (!searchDirs.empty() && command != "database")
        throw MkData::Error("-I applies to database only");

    std::string source = MkData::ReadFile(in);
    std::string result;
    if (command == "tpl")
    {
        std::vector<u8> rgba;
        u32 width = 0, height = 0;
        if (!GXCaptureReadPng(in.c_str(), &rgba, &width, &height) || width > 1024 || height > 1024)
            throw MkData::Error(in + ": not a PNG of at most 1024 x 1024 pixels");
        const std::vector<u8> file = TPLMakeRGBA8(rgba.data(), width, height);
        result.assign(file.begin(), file.end());
    }
    else if (command == "text2bxml")
    {
        XMLBuilder builder;
        MkData::BuildFromText(builder, MkData::ParseXml(source, in), in);
        result = MkData::WriteBinary(builder, level);
    }
    else if (command == "bxml2text")
        result = MkData::BinaryToText(source, in);
    else if (command == "object")
        result = MkData::MakeObjectData(source, in, level);
    else if (command == "registry")
        result = MkData::MakeRegistry(source, in);
    else if (command == "memreg")
        result = MkData::MakeMemoryRegistry(source, in);
    else if (command == "keybind")
        result = MkData::MakeKeyBindings(source, in);
    else if (command == "lua")
        result = MkData::MakeLuaAsset(source, in, compiled);
    else if (command == "database")
    {
        searchDirs.insert(searchDirs.begin(), Folder(in));
        result = MkData::MakeDatabase(source, in, searchDirs, level);
    }
    else if (command == "soundbank")
        result = MkData::MakeSoundBank(source, in, Folder(in));
    else if (command == "wave")
        result = MkData::MakeWaveAsset(source, in, Folder(in));
    else if (command == "designer")
        result = MkData::MakeDesignerAsset(source, in, Folder(in));
    else if (command == "texture")
        result = MkData::MakeTexture(source, in, Folder(in));
    else if (command == "material")
        result = MkData::MakeMaterial(source, in);
    else if (command == "model")
        result = MkData::MakeModel(source, in);
    else if (command == "font")
    {
        const std::string extension = ".font";
        if (out.size() <= extension.size() || out.compare(out.size() - extension.size(), extension.size(), extension))
            throw MkData::Error("the font's output must be named \"NAME.font\"");
        std::string stem = out.substr(0, out.size() - extension.size());
        size_t slash = stem.find_last_of('/');
        MkData::FontFiles files = MkData::MakeFont(source, in, slash == std::string::npos ? stem : stem.substr(slash + 1));
        MkData::WriteFile(stem + ".texture", files.texture);
        MkData::WriteFile(stem + ".material", files.material);
        result = files.font;
    }
    else if (command == "strings")
        result = MkData::MakeStringTable(source, in);
    else if (command == "eventproject")
        result = MkData::MakeEventProject(source, in);
    else if (command == "kitpack")
        result = MkData::MakeKitPack(source, in, level);
    else if (command == "anim")
        result = MkData::MakeAnim(source, in, level);
    else if (command == "movie")
        result = MkData::MakeMovie(source, in, Folder(in), out, MkData::ZlibLevel(level));
    else
        throw MkData::Error("unknown command '" + command + "'\n" + kUsage);
    MkData::WriteFile(out, result);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    MkData::InstallAssertHook();
    // The larger of the two fixed heaps, so big databases fit without falling back.
    AllocationScope scope("Debug", "MkData");
    try
    {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "MkData: error: %s\n", error.what());
        return 1;
    }
}
