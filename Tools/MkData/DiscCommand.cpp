/*
 * Builds a disc folder from Disc.manifest, making again only what is out of date. The manifest's
 * lines become steps and database entries; reading the database manifests adds further steps for
 * asset files that have a known source beside them. The steps run first, since the checks and the
 * databases read the files they make, and the checks run before a database is written. An output
 * is kept when it is no older than its inputs and the tool, and its recorded command line is
 * unchanged. That record lives in the work folder between runs.
 */
#include "Tools/MkData/DiscCommand.h"

#include "Tools/MkData/DataCommands.h"
#include "Tools/MkData/DatabaseChecks.h"
#include "Tools/MkData/TextForm.h"
#include "Tools/MkData/XmlText.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <sstream>

namespace MkData
{
namespace
{
const char kManifestName[] = "Disc.manifest";
// In the work folder: each output's command line as last made, so a changed manifest line (another
// option, another command) remakes its file although no source changed.
const char kMadeLinesName[] = "Disc.made";

// One output file to make, and the command that makes it.
struct Step
{
    std::string m_Command;
    std::vector<std::string> m_Args; // options before the input
    std::string m_Source;
    std::string m_Output;
    // Files the command writes beside its output. They are tested for age and counted with it.
    std::vector<std::string> m_Byproducts;

    // The text compared with the record in Disc.made. The output is not part of it, because it is
    // the record's key.
    std::string Line() const
    {
        std::string line = m_Command;
        for (const std::string& arg : m_Args)
            line += " " + arg;
        return line + " " + m_Source;
    }
};

// A database to write. m_Read is empty until PlanAssets fills it, and the checks and the writing
// both use it.
struct DatabaseEntry
{
    std::string m_Manifest; // path
    std::string m_Output;
    ICompression::CompressionLevelID m_Level = ICompression::COMPLEVEL_NONE;
    DatabaseManifest m_Read;

    // Holds the level as well, so changing only the -z option makes the database again.
    std::string Line() const { return "database " + m_Manifest + " -z " + std::to_string(m_Level); }
};

// Asset files a database names, made from a source of the same name beside the manifest when no
// "make" line says otherwise: FILE from "FILE.txt" by the command named by FILE's extension, or by
// these pairs of extensions.
struct SourceRule
{
    const char* m_pFileExtension;
    const char* m_pSourceExtension;
    const char* m_pCommand;
};
// Tried in this order; a rule counts only if its source file exists.
const SourceRule kSourceRules[] = {
    {".registry", ".reg", "registry"},       {".luaasset", ".lua", "lua"},
    {".wavasset", ".wave", "wave"},          {".fdpasset", ".designer", "designer"},
    {".kitpack", ".kitpack.xml", "kitpack"}, {".bxml", ".xml", "object"},
    {".swf", ".movie.txt", "swfasset"},
};
// For these the extension is also the command: "body.model" is made from "body.model.txt" by
// "model".
const char* const kTxtCommands[] = {"texture", "material", "model",     "anim",
                                    "strings", "font",     "soundbank", "eventproject"};

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Gives "." for a bare file name, so that a name can be joined to the result with a slash.
std::string Folder(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string BaseName(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows links, and is false for folders and for paths that are missing.
bool IsFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

/// Modification time in nanoseconds, or -1 when the file is missing.
long long ModifiedAt(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return -1;
    return static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
}

void MakeFolders(const std::string& folder)
{
    // Makes each parent before its child: "a/b/c" makes a, a/b and a/b/c. The search starts at 1
    // so that the leading slash of an absolute path does not give an empty first part.
    for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1))
    {
        std::string part = at == std::string::npos ? folder : folder.substr(0, at);
        // A folder that is already there is the normal case on later runs.
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            throw Error(part + ": the folder cannot be made");
        if (at == std::string::npos)
            return;
    }
}

/// Files a text source names beside itself (a PNG, a WAV, a bank): inputs of its step too.
std::vector<std::string> NamedFiles(const std::string& source)
{
    std::vector<std::string> files;
    std::string text = ReadFile(source);
    // A zero byte means the source is not text, so no names are looked for in it.
    if (text.find('\0') != std::string::npos)
        return files;
    for (char& c : text)
    {
        // Splits names from the marks around them: file="a.png" becomes the words file and a.png.
        if (c == '=' || c == '"' || c == '\'' || c == ',')
            c = ' ';
    }
    std::istringstream words(text);
    std::string word;
    while (words >> word)
    {
        // A cheap filter before the disk is asked. A number such as 1.5 passes it and is then
        // dropped, unless a file of that name exists.
        if (word.find('.') == std::string::npos || word.size() > 255)
            continue;
        std::string path = word[0] == '/' ? word : Folder(source) + "/" + word;
        if (path != source && IsFile(path))
            files.push_back(path);
    }
    return files;
}

/// A path below the disc or the work folder, as a manifest line gives it.
std::string Below(const std::string& root, const std::string& relative, const std::string& where)
{
    // Refuses an empty path, an absolute one and ".." as a whole part at the start, middle or end.
    // Dots inside a name are fine: "a..b" passes, "a/../b" does not.
    if (relative.empty() || relative[0] == '/' || relative == ".." || relative.compare(0, 3, "../") == 0 ||
        relative.find("/../") != std::string::npos || EndsWith(relative, "/.."))
        throw Error(where + ": '" + relative + "' must be a path inside the folder, without '..'");
    return root + "/" + relative;
}

class DiscMaker
{
public:
    DiscMaker(const std::string& source, const std::string& output, const std::string& work,
              const CommandRunner& runCommand)
        : m_Source(source), m_Output(output), m_Work(work), m_RunCommand(runCommand)
    {
        // The running program counts as an input of every output, so a rebuilt tool makes
        // everything again.
        m_ToolTime = ModifiedAt("/proc/self/exe");
        std::string madeLines = m_Work + "/" + kMadeLinesName;
        if (IsFile(madeLines))
        {
            std::istringstream lines(ReadFile(madeLines));
            for (std::string line; std::getline(lines, line);)
            {
                // A record is the output path, a tab and the command line. Lines without a tab are
                // passed over, and their outputs are then made again.
                size_t tab = line.find('\t');
                if (tab != std::string::npos)
                    m_MadeLines[line.substr(0, tab)] = line.substr(tab + 1);
            }
        }
    }

    void ReadManifest()
    {
        std::string fileName = m_Source + "/" + kManifestName;
        std::istringstream lines(ReadFile(fileName));
        std::string line;
        for (int number = 1; std::getline(lines, line); ++number)
        {
            std::string where = fileName + ":" + std::to_string(number);
            size_t hash = line.find('#');
            std::istringstream words(hash == std::string::npos ? line : line.substr(0, hash));
            std::vector<std::string> w;
            for (std::string word; words >> word;)
                w.push_back(word);
            if (w.empty())
                continue;
            const std::string& kind = w[0];
            if ((kind == "memory" || kind == "registry" || kind == "keybind") && w.size() == 2)
            {
                // The name is cut at its first dot: "sys/Video.en.reg" gives "Video.registry". The
                // source's folder is dropped, so these outputs lie at the top of the disc.
                std::string name = kind == "memory" ? "Memory.registry"
                                   : kind == "keybind"
                                       ? "KeyBind_Core.bxml"
                                       : BaseName(w[1]).substr(0, BaseName(w[1]).find('.')) + ".registry";
                AddStep(kind == "memory" ? "memreg" : kind, {}, Below(m_Source, w[1], where),
                        Below(m_Output, name, where));
            }
            else if ((kind == "file" || kind == "make") && w.size() >= 4)
            {
                std::string root = kind == "file" ? m_Output : m_Work;
                // The words are kind, command, source and output, then the options from the fifth
                // on. A "file" output goes to the disc, a "make" output to the work folder.
                AddStep(w[1], std::vector<std::string>(w.begin() + 4, w.end()), Below(m_Source, w[2], where),
                        Below(root, w[3], where));
                // AddStep has already appended the step, hence the - 1. The key is the name as
                // written here, and an asset line must spell it the same way to match.
                if (kind == "make")
                    m_Made[w[3]] = m_Steps.size() - 1;
            }
            else if (kind == "database" && (w.size() == 2 || (w.size() == 4 && w[2] == "-z")))
            {
                DatabaseEntry entry;
                entry.m_Manifest = Below(m_Source, w[1], where);
                std::string relative = w[1];
                std::string stem = BaseName(relative).substr(0, BaseName(relative).find('.'));
                size_t slash = relative.find_last_of('/');
                // Keeps the manifest's folder and cuts the name at its first dot:
                // "ui/Menu.assets.txt" gives "ui/Menu.wii.database".
                entry.m_Output = Below(
                    m_Output,
                    (slash == std::string::npos ? "" : relative.substr(0, slash + 1)) + stem + ".wii.database", where);
                if (w.size() == 4)
                    entry.m_Level = LevelFromName(w[3]);
                m_Databases.push_back(entry);
            }
            else
                throw Error(where + ": lines are 'memory SOURCE', 'registry SOURCE', 'keybind SOURCE', 'database "
                                    "MANIFEST [-z LEVEL]', 'file COMMAND SOURCE OUTPUT [OPTIONS]' or 'make COMMAND "
                                    "SOURCE FILE [OPTIONS]'");
        }
    }

    /// Reads every database manifest and finds the step that makes each asset file not found beside it.
    void PlanAssets()
    {
        for (DatabaseEntry& entry : m_Databases)
        {
            // The manifest's own folder is tried before the work folder. A file found in neither
            // gets its work folder path, which is where its step will put it, so the path is right
            // once MakeFiles has run.
            entry.m_Read =
                ReadDatabaseManifest(ReadFile(entry.m_Manifest), entry.m_Manifest, {Folder(entry.m_Manifest), m_Work});
            for (const DatabaseManifest::Asset& asset : entry.m_Read.m_Assets)
                PlanRule(Folder(entry.m_Manifest), asset.m_File);
        }
        // A second pass, because a file one database names may be made by a step planned for
        // another.
        for (const DatabaseEntry& entry : m_Databases)
        {
            for (const DatabaseManifest::Asset& asset : entry.m_Read.m_Assets)
            {
                // A path equal to the manifest's folder plus the name means the file was found
                // there. Absolute names need no step.
                bool beside = asset.m_File[0] == '/' || asset.m_Path == Folder(entry.m_Manifest) + "/" + asset.m_File;
                if (!beside && m_Made.count(asset.m_File) == 0)
                    throw Error(entry.m_Manifest + ":" + std::to_string(asset.m_Line) + ": asset file " + asset.m_File +
                                " has no source: put " + asset.m_File + ".txt (or " + asset.m_File +
                                " itself) beside the manifest, or add 'make COMMAND SOURCE " + asset.m_File + "' to " +
                                m_Source + "/" + kManifestName);
            }
        }
    }

    void MakeFiles()
    {
        for (const Step& step : m_Steps)
        {
            std::vector<std::string> inputs = NamedFiles(step.m_Source);
            inputs.push_back(step.m_Source);
            std::vector<std::string> outputs = step.m_Byproducts;
            outputs.push_back(step.m_Output);
            // UpToDate must come first, because it also counts the outputs for the summary; with
            // MadeBy in front, a changed line would leave them out of the total.
            if (UpToDate(inputs, outputs) && MadeBy(step.m_Output, step.Line()))
                continue;
            std::fprintf(stderr, "MkData: %s %s -> %s\n", step.m_Command.c_str(), step.m_Source.c_str(),
                         step.m_Output.c_str());
            MakeFolders(Folder(step.m_Output));
            if (step.m_Command == "copy")
                WriteFile(step.m_Output, ReadFile(step.m_Source));
            else
            {
                // The form the tool's commands take: the command, its options, the source and the
                // output.
                std::vector<std::string> args{step.m_Command};
                args.insert(args.end(), step.m_Args.begin(), step.m_Args.end());
                args.push_back(step.m_Source);
                args.push_back(step.m_Output);
                m_RunCommand(args);
            }
            m_MadeCount += static_cast<int>(outputs.size());
            // Noted only after the command has returned, so a step that throws is not recorded as
            // made.
            m_MadeLines[step.m_Output] = step.Line();
        }
        WriteMadeLines();
    }

    /// The checks see every database of the disc, so a reference found in none of them is an error.
    void Check()
    {
        // Needs the files of MakeFiles, since the checks open each asset by its path. An error is
        // thrown from here, before MakeDatabases touches a database.
        std::vector<const DatabaseManifest*> all;
        for (const DatabaseEntry& entry : m_Databases)
            all.push_back(&entry.m_Read);
        CheckReport report = CheckDatabases(all, true, true);
        m_Warnings = static_cast<int>(report.m_Warnings.size());
        ReportChecks(report);
    }

    void MakeDatabases()
    {
        for (const DatabaseEntry& entry : m_Databases)
        {
            // Every asset file is an input beside the manifest, so remaking one texture makes each
            // database that holds it again.
            std::vector<std::string> inputs{entry.m_Manifest};
            for (const DatabaseManifest::Asset& asset : entry.m_Read.m_Assets)
                inputs.push_back(asset.m_Path);
            if (UpToDate(inputs, {entry.m_Output}) && MadeBy(entry.m_Output, entry.Line()))
                continue;
            std::fprintf(stderr, "MkData: database %s -> %s\n", entry.m_Manifest.c_str(), entry.m_Output.c_str());
            // The bytes are complete before the output is opened, so an exception here leaves the
            // earlier database as it was.
            std::string bytes = WriteDatabase(entry.m_Read, entry.m_Level);
            MakeFolders(Folder(entry.m_Output));
            WriteFile(entry.m_Output, bytes);
            ++m_MadeCount;
            m_MadeLines[entry.m_Output] = entry.Line();
        }
        WriteMadeLines();
    }

    void Summary(std::FILE* pResults) const
    {
        std::fprintf(pResults, "disc %s: %d of %d files made, %d warnings\n", m_Output.c_str(), m_MadeCount,
                     m_FileCount, m_Warnings);
    }

private:
    void AddStep(const std::string& command, const std::vector<std::string>& args, const std::string& source,
                 const std::string& output)
    {
        // Appends one step. The indices put into m_Made are taken before push_back, so
        // m_Steps.size() is the place the step is about to get.
        Step step{command, args, source, output, {}};
        if (command == "font" && EndsWith(output, ".font"))
        {
            // Takes off the five characters of ".font". "ui/Menu.font" also brings
            // "ui/Menu.texture" and "ui/Menu.material", which assets name without the folder.
            std::string stem = output.substr(0, output.size() - 5);
            step.m_Byproducts = {stem + ".texture", stem + ".material"};
            m_Made[BaseName(stem) + ".texture"] = m_Steps.size();
            m_Made[BaseName(stem) + ".material"] = m_Steps.size();
        }
        m_Steps.push_back(step);
    }

    void PlanRule(const std::string& folder, const std::string& file)
    {
        // A file already planned, by a "make" line or for an earlier asset, comes before one
        // beside the manifest, and both come before the rules.
        if (file[0] == '/' || m_Made.count(file) || IsFile(folder + "/" + file))
            return;
        // Taken without the dot, so that it can be compared with the command names.
        size_t dot = file.find_last_of('.');
        std::string extension = dot == std::string::npos ? "" : file.substr(dot + 1);
        std::string txt = folder + "/" + file + ".txt";
        if (IsFile(txt) &&
            std::find(std::begin(kTxtCommands), std::end(kTxtCommands), extension) != std::end(kTxtCommands))
        {
            m_Made[file] = m_Steps.size();
            AddStep(extension, {}, txt, m_Work + "/" + file);
            return;
        }
        for (const SourceRule& rule : kSourceRules)
        {
            if (!EndsWith(file, rule.m_pFileExtension))
                continue;
            // Swaps the extension: "hero.luaasset" is looked for as "hero.lua". If it is not
            // there, the remaining rules are tried, and with no match PlanAssets reports the file.
            std::string source = folder + "/" +
                                 file.substr(0, file.size() - std::string(rule.m_pFileExtension).size()) +
                                 rule.m_pSourceExtension;
            if (IsFile(source))
            {
                m_Made[file] = m_Steps.size();
                AddStep(rule.m_pCommand, {}, source, m_Work + "/" + file);
                return;
            }
        }
    }

    /// Whether the output was last made by this command line. An output with no line on record
    /// (made by an older MkData, or by hand) is made again.
    bool MadeBy(const std::string& output, const std::string& line) const
    {
        auto found = m_MadeLines.find(output);
        return found != m_MadeLines.end() && found->second == line;
    }

    /// Keeps the command lines of what is made; written only when one changed, so a make with
    /// nothing to do writes nothing.
    void WriteMadeLines()
    {
        // The map is sorted by output path, so equal records always give equal text and the
        // comparison below can rely on it.
        std::string text;
        for (const auto& made : m_MadeLines)
            text += made.first + "\t" + made.second + "\n";
        std::string path = m_Work + "/" + kMadeLinesName;
        if (IsFile(path) && ReadFile(path) == text)
            return;
        MakeFolders(m_Work);
        WriteFile(path, text);
    }

    // True when every output exists and is no older than the newest input. Each call adds its
    // outputs to m_FileCount, so it must be called once for each step or database.
    bool UpToDate(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs)
    {
        m_FileCount += static_cast<int>(outputs.size());
        long long newestInput = m_ToolTime;
        for (const std::string& input : inputs)
            newestInput = std::max(newestInput, ModifiedAt(input));
        for (const std::string& output : outputs)
        {
            long long at = ModifiedAt(output);
            // Equal times count as up to date. With a newest input of 100, outputs at 100 and 120
            // are kept, and one at 99 or a missing one, which gives -1, means making them again.
            if (at < 0 || at < newestInput)
                return false;
        }
        return true;
    }

    std::string m_Source;
    std::string m_Output;
    std::string m_Work;
    // The caller's object, which must outlive the maker.
    const CommandRunner& m_RunCommand;
    long long m_ToolTime = 0;
    std::vector<Step> m_Steps;
    std::map<std::string, size_t> m_Made;           // asset file name -> the step making it in the work folder
    std::map<std::string, std::string> m_MadeLines; // output path -> the command line that made it
    std::vector<DatabaseEntry> m_Databases;
    int m_MadeCount = 0;
    // Counts kept outputs as well as made ones; it is the total in the summary.
    int m_FileCount = 0;
    int m_Warnings = 0;
};
} // namespace

void MakeDisc(const std::vector<std::string>& args, const CommandRunner& runCommand, std::FILE* pResults)
{
    std::vector<std::string> folders;
    std::string work;
    for (size_t i = 0; i < args.size(); ++i)
    {
        if (args[i] == "-w" && i + 1 < args.size())
            work = args[++i];
        else
            folders.push_back(args[i]);
    }
    // Words that are not a -w pair count as folders, so an unknown option ends up here too when
    // both folders are given.
    if (folders.size() != 2)
        throw Error("disc takes a source folder and an output folder: MkData disc [-w FOLDER] SRC OUT");
    for (std::string* pFolder : {&folders[0], &folders[1], &work})
    {
        // Must happen before the default work folder is formed: "out/" has to give "out.work"
        // beside the output, not "out/.work" inside it. A lone "/" is kept.
        while (pFolder->size() > 1 && pFolder->back() == '/')
            pFolder->pop_back();
    }
    if (work.empty())
        work = folders[1] + ".work";
    // The order is fixed: each call uses what the one before it has read, planned or made. An
    // exception ends the run without a summary.
    DiscMaker maker(folders[0], folders[1], work, runCommand);
    maker.ReadManifest();
    maker.PlanAssets();
    maker.MakeFiles();
    maker.Check();
    maker.MakeDatabases();
    maker.Summary(pResults);
}
} // namespace MkData
