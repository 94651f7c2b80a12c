/*
 * Turns a line-based description into one asset: a 92-byte header, then the event project, then
 * the sound bank. Each line goes either into a project text, into a sound text, or is a key with
 * one value that is handled at once. After the last line the two texts are built into bytes, and
 * only then are the sizes in the header known.
 */
#include "Tools/MkData/DesignerAsset.h"

#include "Tools/MkData/EventProject.h"
#include "Tools/MkData/SoundBank.h"
#include "Tools/MkData/WaveAsset.h"
#include "Tools/MkData/XmlText.h"

#include <sstream>
#include <vector>

namespace MkData
{
namespace
{
const size_t kHeaderSize = 92;
const size_t kBankNameOffset = 16;
const size_t kBankNameSize = 71;
} // namespace

std::string MakeDesignerAsset(const std::string& text, const std::string& fileName, const std::string& folder)
{
    uint32_t id = 0x44455349; // "DESI"
    uint32_t version = 2;
    uint32_t flags = 0;
    // Separate flags are needed because 0 is a size a line may give on purpose.
    bool projectSizeGiven = false, bankSizeGiven = false;
    uint32_t projectSize = 0, bankSize = 0;
    std::string bankName;
    std::string bank;
    // Project and sound lines keep their line numbers, so the kit's errors point into this file.
    std::string projectLines;
    std::string soundLines;
    bool anySound = false;

    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number)
    {
        const std::string where = fileName + ":" + std::to_string(number);
        std::string content = line.substr(0, line.find('#'));
        std::istringstream words(content);
        std::string key;
        if (!(words >> key))
        {
            projectLines += "\n";
            soundLines += "\n";
            continue;
        }
        if (key == "eventproject" || key == "category" || key == "event" || key == "param")
        {
            projectLines += content + "\n";
            soundLines += "\n";
            continue;
        }
        projectLines += "\n";
        if (key == "sound")
        {
            // Drops the keyword and keeps the rest. The key is the first word, so the first
            // "sound" found is the keyword, even if a file name holds the word again.
            soundLines += content.substr(content.find("sound") + 5) + "\n";
            anySound = true;
            continue;
        }
        soundLines += "\n";
        std::vector<std::string> values;
        for (std::string word; words >> word;)
            values.push_back(word);
        if (values.size() != 1)
            throw Error(where + ": '" + key + "' takes one value");
        const std::string& value = values[0];
        if (key == "fsbname")
        {
            // 70 characters at most leave a zero byte at the end of the 71-byte field, which
            // starts at 16 and stops before the flags at 88.
            if (value.size() >= kBankNameSize)
                throw Error(where + ": a bank name has at most 70 characters");
            bankName = value;
        }
        else if (key == "flags")
            flags = HeaderNumber(value, where);
        else if (key == "version")
            version = HeaderNumber(value, where);
        else if (key == "id")
            id = HeaderNumber(value, where);
        else if (key == "fevsize")
        {
            projectSize = HeaderNumber(value, where);
            projectSizeGiven = true;
        }
        else if (key == "fsbsize")
        {
            bankSize = HeaderNumber(value, where);
            bankSizeGiven = true;
        }
        else if (key == "bank")
        {
            bank = ReadBankFile(value, folder, where);
        }
        else
            throw Error(where + ": unknown key '" + key + "'");
    }
    if (bankName.empty())
        throw Error(fileName + ": 'fsbname' is required");
    // soundLines holds line breaks even when there are no sounds, so anySound has to say whether
    // it matters.
    bank = BankFromSources(anySound, soundLines, bank, fileName, folder);
    const std::string project = MakeEventProject(projectLines, fileName);

    std::string out(kHeaderSize, '\0');
    PutBE32(&out, 0, id);
    PutBE32(&out, 4, version);
    // A given size changes this header field only; the project and bank are still appended whole.
    PutBE32(&out, 8, projectSizeGiven ? projectSize : uint32_t(project.size()));
    PutBE32(&out, 12, bankSizeGiven ? bankSize : uint32_t(bank.size()));
    // Replaces as many bytes as it writes, so the header stays 92 bytes long and the rest of the
    // field stays zero.
    out.replace(kBankNameOffset, bankName.size(), bankName);
    PutBE32(&out, 88, flags);
    return out + project + bank;
}
} // namespace MkData
