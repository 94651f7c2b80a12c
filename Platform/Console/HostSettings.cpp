#include "Platform/Console/HostSettings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A scripted input file is read whole at start; anything near this size is not a script.
const off_t kMaxInputBytes = 16 << 20;

/// One setting: a value is accepted when it is one of `m_pWords` ('|' between them, any case), a
/// whole number from `m_Min` to `m_Max` (with `m_Number`), or passes `m_pCheck`, which explains
/// a refusal itself. `m_pAccepted` is what the message lists.
struct HostSettingRule
{
    const char* m_pName;
    const char* m_pWords;
    bool m_Number;
    u64 m_Min;
    u64 m_Max;
    bool (*m_pCheck)(const char* pValue, std::string* pProblem);
    const char* m_pAccepted;
};

bool ParseWhole(const char* pValue, u64* pNumber)
{
    if (!*pValue || std::strlen(pValue) > 19)
        return false;
    for (const char* p = pValue; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    *pNumber = std::strtoull(pValue, nullptr, 10);
    return true;
}

bool IsWord(const char* pWords, const char* pValue)
{
    const size_t length = std::strlen(pValue);
    for (const char* p = pWords; p && *p;)
    {
        const char* pEnd = std::strchr(p, '|');
        const size_t wordLength = pEnd ? static_cast<size_t>(pEnd - p) : std::strlen(p);
        if (wordLength == length && strncasecmp(p, pValue, length) == 0)
            return true;
        p = pEnd ? pEnd + 1 : nullptr;
    }
    return false;
}

std::string Problem(const char* pWhat)
{
    return std::string(pWhat) + " (" + std::strerror(errno) + ")";
}

/// Makes `path` and its parents as folders; a folder already there is fine.
bool CheckFolder(const char* pValue, std::string* pProblem)
{
    std::string path(pValue);
    for (size_t i = 1; i <= path.size(); ++i)
    {
        if (i != path.size() && path[i] != '/')
            continue;
        const std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
        {
            *pProblem = Problem(("cannot make the folder " + part).c_str());
            return false;
        }
    }
    struct stat info;
    if (stat(pValue, &info) != 0 || !S_ISDIR(info.st_mode))
    {
        *pProblem = "not a folder";
        return false;
    }
    if (access(pValue, W_OK | X_OK) != 0)
    {
        *pProblem = Problem("cannot write into the folder");
        return false;
    }
    return true;
}

/// The disc root is only looked at here; whether it holds the disc is the start-up's own check.
bool CheckDisc(const char* pValue, std::string* pProblem)
{
    struct stat info;
    if (stat(pValue, &info) != 0)
    {
        *pProblem = Problem("cannot find the folder");
        return false;
    }
    if (!S_ISDIR(info.st_mode))
    {
        *pProblem = "not a folder";
        return false;
    }
    return true;
}

/// The file is made (empty) when missing, as the sound capture writes it from its start anyway.
bool CheckWritableFile(const char* pValue, std::string* pProblem)
{
    struct stat info;
    if (stat(pValue, &info) == 0 && !S_ISREG(info.st_mode))
    {
        *pProblem = "not a regular file";
        return false;
    }
    const int fd = open(pValue, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        *pProblem = Problem("cannot write the file");
        return false;
    }
    close(fd);
    return true;
}

bool CheckInputFile(const char* pValue, std::string* pProblem)
{
    struct stat info;
    if (stat(pValue, &info) != 0)
    {
        *pProblem = Problem("cannot open the file");
        return false;
    }
    if (!S_ISREG(info.st_mode))
    {
        *pProblem = "not a regular file";
        return false;
    }
    if (info.st_size > kMaxInputBytes)
    {
        *pProblem = "larger than 16 MiB, too large for a remote script";
        return false;
    }
    if (access(pValue, R_OK) != 0)
    {
        *pProblem = Problem("cannot read the file");
        return false;
    }
    return true;
}

/// Four characters of game code and two of maker code, as on the disc's header.
bool CheckDiscId(const char* pValue, std::string* pProblem)
{
    bool good = std::strlen(pValue) == 6;
    for (const char* p = pValue; *p && good; ++p)
        good = (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9');
    if (!good)
        *pProblem = "";
    return good;
}

/// A level name, optionally followed by ":" and a checkpoint name; neither name may be empty or
/// hold another ":".
bool CheckLevel(const char* pValue, std::string* pProblem)
{
    const char* pColon = std::strchr(pValue, ':');
    const bool good = pColon ? pColon != pValue && pColon[1] && !std::strchr(pColon + 1, ':') : pValue[0] != '\0';
    if (!good)
        *pProblem = "";
    return good;
}

/// A dotted IPv4 address, a colon and a port from 1 to 65535, such as 127.0.0.1:9000.
bool CheckToolsAddress(const char* pValue, std::string* pProblem)
{
    unsigned int a = 0, b = 0, c = 0, d = 0, port = 0;
    char tail = 0;
    const bool good = pValue[0] >= '0' && pValue[0] <= '9' &&
                      std::sscanf(pValue, "%3u.%3u.%3u.%3u:%5u%c", &a, &b, &c, &d, &port, &tail) == 5 && a <= 255 &&
                      b <= 255 && c <= 255 && d <= 255 && port >= 1 && port <= 65535;
    if (!good)
        *pProblem = "";
    return good;
}

/// A package name as a database index holds it: 1 to 36 characters, none of them a space or a
/// control character.
bool CheckPackageName(const char* pValue, std::string* pProblem)
{
    const size_t length = std::strlen(pValue);
    bool good = length >= 1 && length <= 36;
    for (size_t i = 0; good && i < length; ++i)
        good = static_cast<unsigned char>(pValue[i]) > ' ' && pValue[i] != 0x7F;
    if (!good)
        *pProblem = "";
    return good;
}

const u64 kAnyCount = 9999999999999999999ull;

// The README's settings table, in its order. A new setting is one row here and one there.
const HostSettingRule s_Rules[] = {
    {"VQ_DISC", nullptr, false, 0, 0, &CheckDisc, "a folder holding the game disc"},
    {"VQ_NAND", nullptr, false, 0, 0, &CheckFolder, "a folder (made when missing)"},
    {"VQ_FRAMES", nullptr, true, 0, kAnyCount, nullptr, "a whole number of frames, 0 or more (0: run until stopped)"},
    {"VQ_ASSERT", "skip|continue|break|abort", false, 0, 0, nullptr, "skip, continue, break, abort"},
    {"VQ_LANGUAGE", "japanese|english|german|french|spanish|italian|dutch|chinese|traditional-chinese|korean", true, 0,
     9, nullptr,
     "japanese, english, german, french, spanish, italian, dutch, chinese, traditional-chinese, korean, or 0 to 9"},
    {"VQ_DISC_ID", nullptr, false, 0, 0, &CheckDiscId, "six letters (A to Z) or digits, such as RVQE01"},
    {"VQ_CAPTURE", nullptr, false, 0, 0, &CheckFolder, "a folder (made with its parents when missing)"},
    {"VQ_AUDIO_WAV", nullptr, false, 0, 0, &CheckWritableFile, "a file that can be written"},
    {"VQ_MEM1_MB", nullptr, true, 1, 4095, nullptr, "a whole number of MiB from 1 to 4095"},
    {"VQ_MEM2_MB", nullptr, true, 1, 4095, nullptr, "a whole number of MiB from 1 to 4095"},
    {"VQ_REMOTES", nullptr, true, 0, 4, nullptr, "0 to 4"},
    {"VQ_REMOTE_STUCK", nullptr, true, 0, 3, nullptr, "0 to 3"},
    {"VQ_INPUT", nullptr, false, 0, 0, &CheckInputFile, "a regular file of at most 16 MiB"},
    {"VQ_COUNT_FROM", nullptr, false, 0, 0, &CheckPackageName, "a package name of 1 to 36 characters, no spaces"},
    {"VQ_LOAD_WAIT", "0|1", false, 0, 0, nullptr, "0, 1"},
    {"VQ_ASPECT", "wide|standard", false, 0, 0, nullptr, "wide, standard"},
    {"VQ_TV_FORMAT", "ntsc|pal|mpal|eurgb60", false, 0, 0, nullptr, "ntsc, pal, mpal, eurgb60"},
    {"VQ_SCAN_MODE", "interlace|progressive", false, 0, 0, nullptr, "interlace, progressive"},
    {"VQ_VSYNC", "0|1", false, 0, 0, nullptr, "0, 1"},
    {"VQ_WINDOW", "0|1", false, 0, 0, nullptr, "0, 1"},
    {"VQ_GX_THREADS", nullptr, true, 1, 64, nullptr, "1 to 64"},
    {"VQ_GX_RASTER", "0|1", false, 0, 0, nullptr, "0, 1"},
    {"VQ_GX_RECORD", nullptr, false, 0, 0, &CheckWritableFile, "a file that can be written"},
    {"VQ_QUIET", "0|1", false, 0, 0, nullptr, "0, 1"},
    {"VQ_LEVEL", nullptr, false, 0, 0, &CheckLevel, "LEVEL or LEVEL:CHECKPOINT"},
    {"VQ_TOOLS", nullptr, false, 0, 0, &CheckToolsAddress, "a dotted IPv4 address and a port, such as 127.0.0.1:9000"},
    {"VQ_TOOLS_REMOTE", "0|1", false, 0, 0, nullptr, "0, 1"},
    {"VQ_SEED", nullptr, true, 0, 4294967295ull, nullptr, "a whole number from 0 to 4294967295"},
};

bool CheckRule(const HostSettingRule& rule, std::string* pMessage)
{
    const char* pValue = std::getenv(rule.m_pName);
    if (!pValue || !pValue[0])
        return true;
    if (rule.m_pWords && IsWord(rule.m_pWords, pValue))
        return true;
    u64 number = 0;
    if (rule.m_Number && ParseWhole(pValue, &number) && number >= rule.m_Min && number <= rule.m_Max)
        return true;
    std::string problem;
    if (rule.m_pCheck && rule.m_pCheck(pValue, &problem))
        return true;
    if (!problem.empty())
        *pMessage = std::string(rule.m_pName) + ": " + pValue + ": " + problem;
    else
        *pMessage =
            std::string(rule.m_pName) + ": '" + pValue + "' is not accepted (accepted: " + rule.m_pAccepted + ")";
    return false;
}
} // namespace

const char* VQHostSetting(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return (value && value[0]) ? value : fallback;
}

u64 VQHostSettingU64(const char* name, u64 fallback)
{
    const char* value = std::getenv(name);
    if (!value || !value[0])
        return fallback;
    char* end = nullptr;
    unsigned long long parsed = std::strtoull(value, &end, 10);
    return (end && *end == 0) ? parsed : fallback;
}

bool VQCheckHostSetting(const char* name, std::string* pMessage)
{
    for (const HostSettingRule& rule : s_Rules)
        if (std::strcmp(rule.m_pName, name) == 0)
            return CheckRule(rule, pMessage);
    return true;
}

bool VQCheckHostSettings(std::string* pMessage)
{
    for (const HostSettingRule& rule : s_Rules)
        if (!CheckRule(rule, pMessage))
            return false;
    return true;
}

void VQPrintHostSettingRefusal(const char* name)
{
    for (const HostSettingRule& rule : s_Rules)
        if (std::strcmp(rule.m_pName, name) == 0)
            std::fprintf(stderr, "%s: '%s' is not accepted (accepted: %s)\n", name, VQHostSetting(name, ""),
                         rule.m_pAccepted);
}
