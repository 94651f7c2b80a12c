// MkData: the host data tool. Converts the text form of binary XML to binary XML and back, makes
// the engine's files from text sources, and whole discs from a folder. See README.md in this folder.
#include "Platform/Console/GX/GXCapture.h"
#include "Platform/Console/TPL.h"
#include "Tools/Engine/Data/XMLBuilder.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/MkData/AnimCommand.h"
#include "Tools/MkData/DataCommands.h"
#include "Tools/MkData/DatabaseChecks.h"
#include "Tools/MkData/DesignerAsset.h"
#include "Tools/MkData/DiscCommand.h"
#include "Tools/MkData/EventProject.h"
#include "Tools/MkData/FontCommand.h"
#include "Tools/MkData/KitPackCommand.h"
#include "Tools/MkData/LuaCommand.h"
#include "Tools/MkData/MaterialFile.h"
#include "Tools/MkData/ModelFile.h"
#include "Tools/MkData/MovieCommand.h"
#include "Tools/MkData/SWFAssetCommand.h"
#include "Tools/MkData/SoundBank.h"
#include "Tools/MkData/StringsCommand.h"
#include "Tools/MkData/TextForm.h"
#include "Tools/MkData/TextureFile.h"
#include "Tools/MkData/WaveAsset.h"
#include "Tools/MkData/XmlText.h"

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Ties a command's name to the text shown for it, so that the help, the unknown-command test and
// the wrong-file-count message all draw on one table.
struct CommandHelp
{
    const char* m_pName;
    // What follows the name on the command line; RunFileCommand quotes it as well when it does not
    // end up with exactly two file names.
    const char* m_pUsage;
    const char* m_pWhat;
};

// A command needs a row here and a branch in RunFileCommand (disc has its own in Run): without the
// row FindCommand turns the name away, and without the branch the chain ends in its last error. A
// command that takes a compression level must also be in the `compressible` test there. Usage
// prints the rows in this order.
const CommandHelp kCommands[] = {
    {"disc", "[-w FOLDER] SRC OUT", "a whole disc from SRC/Disc.manifest; remakes only what changed"},
    {"text2bxml", "[-z LEVEL] IN OUT", "text form to binary XML"},
    {"bxml2text", "IN OUT", "binary XML to text form"},
    {"object", "[-z LEVEL] IN OUT", "editor object data"},
    {"registry", "IN OUT", "a registry file (\"%s.registry\")"},
    {"memreg", "IN OUT", "\"Memory.registry\" from a heap list"},
    {"keybind", "IN OUT", "a key-binding file (\"KeyBind_Core.bxml\")"},
    {"database", "[-z LEVEL] [-I FOLDER]... IN OUT",
     "a package database (\"%s.wii.database\") from a manifest, checked"},
    {"soundbank", "IN OUT", "an audio kit sound bank from WAV files or generated sounds"},
    {"lua", "[-c] IN OUT", "a script asset from Lua source (-c: stored as bytecode); the source must compile"},
    {"eventproject", "IN OUT", "an audio kit event project, checked and written in its canonical form"},
    {"kitpack", "[-z LEVEL] IN OUT", "a physics or animation kit pack from the text form, checked through the kit"},
    {"anim", "[-z LEVEL] IN OUT", "an animation file: keyframe controllers, or a kit pack after a \"havok\" line"},
    {"wave", "IN OUT", "a wave asset: its header and an audio kit sound bank"},
    {"tpl", "[-f rgba8|rgb5a3] IN OUT",
     "a texture-palette file from a PNG, or from the PNGs a text file lists (one a line)"},
    {"designer", "IN OUT", "a designer asset: its header, an audio kit event project and its sound bank"},
    {"texture", "IN OUT", "a texture file from a PNG or generated pixels"},
    {"material", "IN OUT", "a material file from its fields by name"},
    {"model", "IN OUT", "a model file from surfaces of positions, normals, uvs and triangles"},
    {"strings", "IN OUT", "a localisation string table from UTF-8 lines \"KEY = text\""},
    {"font", "IN NAME.font", "a font with its \"NAME.texture\" and \"NAME.material\" beside it, from a glyph table"},
    {"movie", "[-z LEVEL] IN OUT", "a UI kit movie and its fonts' atlas \"NAME_fonts.png\", from a text description"},
    {"swfasset", "[-z LEVEL] IN OUT",
     "a movie asset: the movie \"NAME.gfx\" and its imported bitmaps as textures, from a movie description"},
};

// Usage puts this after the table. The level names are parsed by MkData::LevelFromName, so a
// change to the names there has to be repeated here.
const char kOptions[] = "-z LEVEL compresses the body (text2bxml, object, kitpack, anim, movie,\n"
                        "   swfasset) or a database's index:\n"
                        "   none, fastest, fast, normal, max.\n"
                        "-I FOLDER adds a folder to look for a database's asset files in (after the manifest's).\n"
                        "-w FOLDER is where disc makes the asset files its databases take (default: OUT.work).\n";

std::string Usage()
{
    std::string usage = "usage: MkData COMMAND [OPTIONS] IN OUT   (MkData COMMAND --help: one command)\n";
    for (const CommandHelp& command : kCommands)
    {
        // Pads the name to 13 columns so the descriptions line up: "disc" gets 9 spaces and
        // "eventproject" gets 1. A name of 13 letters or more still gets one space, and the
        // unsigned subtraction is skipped so it cannot wrap round.
        std::string name = command.m_pName;
        usage += "  " + name + std::string(name.size() < 13 ? 13 - name.size() : 1, ' ') + command.m_pWhat + "\n";
    }
    return usage + kOptions +
           "Progress and warnings go to standard error, results to standard output.\n"
           "Source forms: Tools/MkData/README.md.\n";
}

// Compares the whole name, case included. The result points into the constant table, so it stays
// valid for the whole run; it is null for an unknown name.
const CommandHelp* FindCommand(const std::string& name)
{
    for (const CommandHelp& command : kCommands)
    {
        if (name == command.m_pName)
            return &command;
    }
    return nullptr;
}

// The bare word "help" counts too, so Run tests for it only in the command's place and as a
// command's single argument; elsewhere it can still be a file name.
bool IsHelp(const std::string& arg)
{
    return arg == "--help" || arg == "-h" || arg == "help";
}

std::string Folder(const std::string& path)
{
    // "a/b.txt" gives "a" and "b.txt" gives ".". "/b.txt" gives an empty string, which becomes the
    // root again once MakeTPL adds its "/".
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

/// The images in order: the PNG itself, or each PNG a list names (relative to the list; '#' starts
/// a comment), all in one format (RGBA8 unless "rgb5a3" is asked for).
std::string MakeTPL(const std::string& in, const std::string& source, const std::string& formatName)
{
    // An empty name means that -f was not given and selects RGBA8 below.
    if (!formatName.empty() && formatName != "rgba8" && formatName != "rgb5a3")
        throw MkData::Error("-f takes rgba8 or rgb5a3, not '" + formatName + "'");
    const u32 format = formatName == "rgb5a3" ? GX_TF_RGB5A3 : GX_TF_RGBA8;
    std::vector<std::string> pngs;
    // The first four bytes of the PNG signature tell an image from a list. A source shorter than
    // that simply compares unequal and is read as a list. The bytes serve for this test alone: the
    // pixels are read again from the path.
    if (source.compare(0, 4, "\x89PNG") == 0)
        pngs.push_back(in);
    else
    {
        std::istringstream lines(source);
        std::string line;
        while (std::getline(lines, line))
        {
            // Without a '#', find returns npos and substr keeps the whole line.
            line = line.substr(0, line.find('#'));
            std::istringstream words(line);
            std::string word;
            // Takes just the first word, so a listed path cannot contain spaces; blank and
            // comment-only lines yield no word and are skipped.
            if (words >> word)
                pngs.push_back(Folder(in) + "/" + word);
        }
        if (pngs.empty())
            throw MkData::Error(in + ": neither a PNG nor a list of PNGs");
    }
    // Sized once, before the loop, because each TPLImage keeps a bare pointer into its pixel
    // vector. The vectors must stay alive and unchanged until TPLMake has returned.
    std::vector<std::vector<u8>> pixels(pngs.size());
    std::vector<TPLImage> images;
    for (size_t i = 0; i < pngs.size(); ++i)
    {
        u32 width = 0, height = 0;
        if (!GXCaptureReadPng(pngs[i].c_str(), &pixels[i], &width, &height) || width > 1024 || height > 1024)
            throw MkData::Error(pngs[i] + ": not a PNG of at most 1024 x 1024 pixels");
        images.push_back(TPLImage{pixels[i].data(), width, height});
    }
    const std::vector<u8> file = TPLMake(format, images.data(), static_cast<u32>(images.size()));
    return std::string(file.begin(), file.end());
}

// Runs one command that turns an input file into an output file; args[0] must be present. Run
// calls it directly, and MakeDisc receives it as a callback, so it reports problems by throwing
// and leaves printing and exit codes to main.
void RunFileCommand(const std::vector<std::string>& args)
{
    std::string command = args[0];
    // "disc" is in the table but is refused here, so a disc cannot start another disc through the
    // callback.
    if (command == "disc" || !FindCommand(command))
        throw MkData::Error("unknown command '" + command + "' (MkData --help lists them)");
    ICompression::CompressionLevelID level = ICompression::COMPLEVEL_NONE;
    std::vector<std::string> files;
    std::vector<std::string> searchDirs;
    bool compiled = false;
    std::string tplFormat;
    for (size_t i = 1; i < args.size(); ++i)
    {
        // Options may stand before, between or after the file names. -c and -f count as options
        // only for their own command; elsewhere they land among the files, so "text2bxml -c IN
        // OUT" has three files and fails the count below.
        if (args[i] == "-c" && command == "lua")
            compiled = true;
        else if (args[i] == "-f" && command == "tpl" && i + 1 < args.size())
            tplFormat = args[++i];
        else if (args[i] == "-z" && i + 1 < args.size())
            level = MkData::LevelFromName(args[++i]);
        else if (args[i] == "-I" && i + 1 < args.size())
            searchDirs.push_back(args[++i]);
        else
            files.push_back(args[i]);
    }
    if (files.size() != 2)
        throw MkData::Error("expected an input and an output file: MkData " + command + " " +
                            FindCommand(command)->m_pUsage);
    const std::string& in = files[0];
    const std::string& out = files[1];
    bool compressible = command == "text2bxml" || command == "object" || command == "database" ||
                        command == "kitpack" || command == "anim" || command == "movie" || command == "swfasset";
    // Rejects a level that would have no effect. "-z none" equals the default and so passes for
    // every command.
    if (level != ICompression::COMPLEVEL_NONE && !compressible)
        throw MkData::Error("-z applies to text2bxml, object, kitpack, anim, movie, swfasset and database only");
    if (!searchDirs.empty() && command != "database")
        throw MkData::Error("-I applies to database only");

    // The input is read whole before the command is chosen. OUT itself is written at the very end,
    // so an exception from a maker leaves an earlier OUT as it was.
    std::string source = MkData::ReadFile(in);
    std::string result;
    if (command == "tpl")
        result = MakeTPL(in, source, tplFormat);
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
        // The manifest's own folder goes in front of the -I folders, which keep their command-line
        // order.
        searchDirs.insert(searchDirs.begin(), Folder(in));
        MkData::DatabaseManifest manifest = MkData::ReadDatabaseManifest(source, in, searchDirs);
        // Alone, the database is checked against itself: a texture it cannot resolve may be in the
        // engine's database, unless this is the engine's database; an asset its object data names
        // may also be in the UI database's package "UI", unless it holds that too.
        bool engine = false, ui = false;
        // Goes through all packages, since "Engine" and "UI" may come in either order. A manifest
        // with "UI" but no "Engine" passes false for both flags.
        for (const MkData::DatabaseManifest::Package& package : manifest.m_Packages)
        {
            engine = engine || package.m_Name == "Engine";
            ui = ui || package.m_Name == "UI";
        }
        MkData::ReportChecks(MkData::CheckDatabases({&manifest}, engine, engine && ui));
        result = MkData::WriteDatabase(manifest, level);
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
        // The length test comes first: it keeps the subtraction from wrapping on a short name and
        // also refuses a bare ".font".
        if (out.size() <= extension.size() || out.compare(out.size() - extension.size(), extension.size(), extension))
            throw MkData::Error("the font's output must be named \"NAME.font\"");
        // For "ui/Main.font" the stem is "ui/Main" and the name given to MakeFont is "Main". The
        // texture and material are written beside the font here, and the font itself follows
        // through the common WriteFile at the end.
        std::string stem = out.substr(0, out.size() - extension.size());
        size_t slash = stem.find_last_of('/');
        MkData::FontFiles files =
            MkData::MakeFont(source, in, slash == std::string::npos ? stem : stem.substr(slash + 1));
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
    else if (command == "swfasset")
        result = MkData::MakeSWFAsset(source, in, Folder(in), out, MkData::ZlibLevel(level));
    else
        throw MkData::Error("unknown command '" + command + "' (MkData --help lists them)");
    MkData::WriteFile(out, result);
}

// Returns the exit status and throws on wrong usage. Help text goes to pResults, not stdout,
// because main has pointed stdout at standard error by then.
int Run(const std::vector<std::string>& args, std::FILE* pResults)
{
    if (args.empty())
        throw MkData::Error("no command (MkData --help lists them)");
    if (IsHelp(args[0]))
    {
        std::fputs(Usage().c_str(), pResults);
        return 0;
    }
    const CommandHelp* pCommand = FindCommand(args[0]);
    if (!pCommand)
        throw MkData::Error("unknown command '" + args[0] + "' (MkData --help lists them)");
    // Help must be the single argument after the command: "lua help" prints help, while "lua help
    // out.bin" reads a file named "help".
    if (args.size() == 2 && IsHelp(args[1]))
    {
        std::fprintf(pResults, "usage: MkData %s %s\n  %s\nSource form: Tools/MkData/README.md.\n", pCommand->m_pName,
                     pCommand->m_pUsage, pCommand->m_pWhat);
        return 0;
    }
    // MakeDisc gets the arguments without the word "disc", and RunFileCommand as the means of
    // making single files.
    if (args[0] == "disc")
        MkData::MakeDisc(std::vector<std::string>(args.begin() + 1, args.end()), RunFileCommand, pResults);
    else
        RunFileCommand(args);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // The engine code MkData runs writes its log lines (heaps made, asserts) to standard output;
    // they are progress, so standard output becomes standard error and results keep their own.
    std::fflush(stdout);
    // The copy must be taken before dup2 replaces descriptor 1; afterwards the original standard
    // output could no longer be reached. pResults writes to that copy.
    int resultsFd = dup(1);
    std::FILE* pResults = resultsFd >= 0 ? fdopen(resultsFd, "w") : nullptr;
    if (!pResults || dup2(2, 1) < 0)
    {
        std::fprintf(stderr, "MkData: error: standard output cannot be set up\n");
        return 1;
    }
    // Line buffering sends out each log line as it ends. When standard error is a file or pipe,
    // stdout could otherwise hold lines back until long after the messages printed around them.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    MkData::InstallAssertHook();
    // The larger of the two fixed heaps, so big databases fit without falling back.
    AllocationScope scope("Debug", "MkData");
    try
    {
        int status = Run(std::vector<std::string>(argv + 1, argv + argc), pResults);
        // pResults is buffered, so a full disk or closed pipe may show up only at this flush; it
        // turns an otherwise good run into exit status 1.
        return std::fflush(pResults) == 0 ? status : 1;
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "MkData: error: %s\n", error.what());
        return 1;
    }
}
