// The tools link end to end: this program is the PC tools. It listens on loopback, starts the game
// on the sample disc with VQ_TOOLS naming its port, and drives one run through the link: the
// greeting, a registry sync and update, and the script debugger stopping in the sample script's
// "ToolsSay" handler on an event the tools fired, where a local is changed before the run goes on.
//
// The game never runs ahead of the tools: a breakpoint on the sample script's Tick ("the hold") stops
// every frame from the script's first tick on until the tools let it go, so the frames counted from
// the sample level (VQ_COUNT_FROM) are spent only after every check. Each wait polls with a generous
// bound and fails naming what it waited for; a stuck game is killed.
#include "tests/Engine/ToolsLink/LuaBreakpointHit.h"
#include "tests/Engine/ToolsLink/PeerPayload.h"
#include "tests/Engine/ToolsLink/ToolsPeer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace
{
namespace fs = std::filesystem;
using PeerCodec::Packet;
using PeerCodec::Payload;

// Far beyond what a loaded machine needs for one step (the first includes the boot into the level).
const auto kStepPatience = std::chrono::seconds(240);

// The sample scene's script entity "SampleScript" and the name its chunk has for the debugger.
const char kScriptEntity[] = "00000000-0000-0000-0000-0000000000f1";
const char kScriptFile[] = "SampleScript.lua.lua";
const char kSaid[] = "said by the tools";
const char kChanged[] = "changed by the tools";
// Counted from the sample level's arrival; the hold keeps them for after the checks. The margin is
// for the one race left: the hold has to arrive before the game has spent them all.
const char kFrames[] = "120";

// The tools' numbers: registry data types, an event argument's kind, the debugger's local scope.
const int kRegistryBool = 1;
const int kRegistryInt = 3;
const int kRegistryString = 6;
const int kKindString = 7;
const int kScopeLocal = 1;
const int kLuaString = 4;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

/// The 1-based line of the sample script holding `text`, plus `offset`; 0 when it has none.
int ScriptLine(const std::string& text, int offset)
{
    std::istringstream source(ReadAll(VQ_SAMPLE_SCRIPT));
    std::string line;
    for (int number = 1; std::getline(source, line); ++number)
        if (line.find(text) != std::string::npos)
            return number + offset;
    return 0;
}

/// One registry entry of a "RegistrySync" answer: its type and the value as an int or a text.
struct RegistryEntry
{
    int m_Type = 0;
    int m_Int = 0;
    std::string m_Text;
};

/// The entries by path; false when the answer does not hold exactly its announced count.
bool DecodeRegistrySync(const std::vector<uint8_t>& payload, std::map<std::string, RegistryEntry>* pEntries)
{
    // Wire bytes of each type's value; strings carry their own length.
    const size_t kSizes[] = {0, 4, 4, 4, 4, 64, 0, 16};
    size_t pos = 0;
    const int count = PeerCodec::GetInt(payload, &pos);
    for (int i = 0; i < count; ++i)
    {
        const std::string path = PeerCodec::GetString(payload, &pos);
        RegistryEntry entry;
        entry.m_Type = PeerCodec::GetInt(payload, &pos);
        if (entry.m_Type < 0 || entry.m_Type > 7 || pos > payload.size())
            return false;
        if (entry.m_Type == kRegistryString)
            entry.m_Text = PeerCodec::GetString(payload, &pos);
        else if (kSizes[entry.m_Type] == 4)
            entry.m_Int = PeerCodec::GetInt(payload, &pos);
        else
            pos += kSizes[entry.m_Type];
        (*pEntries)[path] = entry;
    }
    return pos == payload.size();
}

std::vector<uint8_t> Command(const char* pName, const Payload& payload = Payload())
{
    return PeerCodec::Encode(pName, payload.m_Bytes);
}

std::vector<uint8_t> Breakpoint(int line, bool enabled)
{
    return Command("Lua_UpdateBreakpoint", Payload().String(kScriptFile).Int(line).Int(enabled ? 1 : 0));
}

/// The environment of this process without its own game settings (VQ_...), with `settings` added.
std::vector<std::string> Environment(const std::vector<std::string>& settings)
{
    std::vector<std::string> env;
    for (char** p = environ; *p; ++p)
        if (std::strncmp(*p, "VQ_", 3) != 0)
            env.emplace_back(*p);
    env.insert(env.end(), settings.begin(), settings.end());
    return env;
}

class ToolsLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "vqtoolslinkXXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        ASSERT_NE(nullptr, mkdtemp(buffer.data()));
        m_Root = buffer.data();
        fs::create_directory(m_Root / "nand");
        m_HoldLine = ScriptLine("function SampleScript:Tick(seconds)", 1);
        m_SayLine = ScriptLine("local note = {said = said", 0);
        ASSERT_GT(m_HoldLine, 1);
        ASSERT_GT(m_SayLine, 0);
    }
    void TearDown() override
    {
        // A run stopped at a breakpoint waits for the tools for ever.
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(m_Root, ignored);
    }

    void StartGame()
    {
        const std::vector<std::string> env =
            Environment({"VQ_DISC=" VQ_TEST_DISC, "VQ_NAND=" + (m_Root / "nand").string(),
                         "VQ_TOOLS=127.0.0.1:" + std::to_string(m_Peer.GetPort()), "VQ_FRAMES=" + std::string(kFrames),
                         "VQ_COUNT_FROM=SampleLevel", "VQ_ASSERT=continue", "VQ_QUIET=1"});
        std::vector<char*> envp;
        for (const std::string& entry : env)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (m_Root / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (m_Root / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        char* argv[] = {const_cast<char*>(VQ_GAME), nullptr};
        ASSERT_EQ(0, posix_spawn(&m_Pid, VQ_GAME, &actions, nullptr, argv, envp.data()));
        posix_spawn_file_actions_destroy(&actions);
    }

    /// Whether the game still runs; once it has ended, its exit code is kept.
    bool GameRuns()
    {
        int status = 0;
        if (m_Pid > 0 && waitpid(m_Pid, &status, WNOHANG) == m_Pid)
        {
            m_ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            m_Pid = -1;
        }
        return m_Pid > 0;
    }

    /// What the game said, for a failure's message.
    std::string GameOutput() const
    {
        return "\n--- stdout\n" + ReadAll(m_Root / "out.txt") + "\n--- stderr\n" + ReadAll(m_Root / "err.txt");
    }

    bool IsHoldHit(const Packet& packet) const
    {
        return packet.m_Name == "Lua_BreakpointHit" &&
               PeerCodec::DecodeLuaBreakpointHit(packet.m_Payload).m_Line == m_HoldLine;
    }

    /// The next packet from the game that `wanted` takes. With `passHolds` every stop at the hold on
    /// the way is let through one frame. Fails the test (fatally) naming `pWhat` when none comes.
    void Next(const char* pWhat, const std::function<bool(const Packet&)>& wanted, bool passHolds, Packet* pFound)
    {
        const auto deadline = std::chrono::steady_clock::now() + kStepPatience;
        for (;;)
        {
            while (m_Cursor < m_Received.size())
            {
                const Packet& packet = m_Received[m_Cursor++];
                if (wanted(packet))
                {
                    *pFound = packet;
                    return;
                }
                if (passHolds && IsHoldHit(packet))
                    m_Peer.SendBytes(Command("Lua_Continue"));
            }
            for (Packet& packet : m_Peer.TakePackets())
                m_Received.push_back(packet);
            if (m_Cursor < m_Received.size())
                continue;
            ASSERT_TRUE(GameRuns()) << "the game ended (exit code " << m_ExitCode << ") before " << pWhat
                                    << GameOutput();
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no " << pWhat << GameOutput();
            usleep(1000);
        }
    }

    /// Asks for the registry and reads the answer.
    void Sync(std::map<std::string, RegistryEntry>* pEntries)
    {
        m_Peer.SendBytes(Command("RegistrySync"));
        Packet answer;
        ASSERT_NO_FATAL_FAILURE(Next(
            "\"RegistrySync\" answer", [](const Packet& packet) { return packet.m_Name == "RegistrySync"; }, false,
            &answer));
        ASSERT_TRUE(DecodeRegistrySync(answer.m_Payload, pEntries));
    }

    fs::path m_Root;
    ToolsPeer m_Peer;
    pid_t m_Pid = -1;
    int m_ExitCode = -1;
    int m_HoldLine = 0;
    int m_SayLine = 0;
    std::vector<Packet> m_Received;
    size_t m_Cursor = 0;
};
} // namespace

TEST_F(ToolsLinkTest, ToolsSyncTheRegistryAndDebugTheSampleScriptThroughARun)
{
    ASSERT_NO_FATAL_FAILURE(StartGame());
    const auto acceptBy = std::chrono::steady_clock::now() + kStepPatience;
    while (!m_Peer.TryAccept())
    {
        ASSERT_TRUE(GameRuns()) << "the game ended before it connected" << GameOutput();
        ASSERT_LT(std::chrono::steady_clock::now(), acceptBy) << "the game never connected" << GameOutput();
        usleep(1000);
    }

    // "Hello" with "Wii" comes first; then the hold, before the sample level can arrive.
    Packet packet;
    ASSERT_NO_FATAL_FAILURE(Next(
        "first packet", [](const Packet&) { return true; }, false, &packet));
    EXPECT_EQ(packet.m_Name, "Hello");
    EXPECT_EQ(packet.m_Payload, std::vector<uint8_t>({'W', 'i', 'i', 0}));
    m_Peer.SendBytes(Breakpoint(m_HoldLine, true));
    ASSERT_NO_FATAL_FAILURE(Next(
        "stop at the sample script's Tick", [this](const Packet& p) { return IsHoldHit(p); }, false, &packet));
    EXPECT_EQ(PeerCodec::DecodeLuaBreakpointHit(packet.m_Payload).m_File, kScriptFile);

    // The registry, with the sample's registry asset loaded; a change shows in the next sync.
    std::map<std::string, RegistryEntry> entries;
    ASSERT_NO_FATAL_FAILURE(Sync(&entries));
    ASSERT_EQ(entries.count("Engine\\Sample\\Loaded"), 1u);
    EXPECT_EQ(entries["Engine\\Sample\\Loaded"].m_Type, kRegistryBool);
    EXPECT_EQ(entries["Engine\\Sample\\Loaded"].m_Int, 1);
    ASSERT_EQ(entries.count("Input\\Tablet\\X"), 1u);
    EXPECT_EQ(entries["Input\\Tablet\\X"].m_Type, kRegistryInt);
    EXPECT_NE(entries["Input\\Tablet\\X"].m_Int, 77);
    m_Peer.SendBytes(Command("RegistryUpdate", Payload().String("Input\\Tablet\\X").Int(kRegistryInt).Int(77)));
    entries.clear();
    ASSERT_NO_FATAL_FAILURE(Sync(&entries));
    EXPECT_EQ(entries["Input\\Tablet\\X"].m_Int, 77);

    // A breakpoint in the "ToolsSay" handler, then the event fired with a string at the script entity.
    m_Peer.SendBytes(Breakpoint(m_SayLine, true));
    m_Peer.SendBytes(Command("FireEntityEvent",
                             Payload().Id(kScriptEntity).String("ToolsSay").Int(1).Int(kKindString).String(kSaid)));
    m_Peer.SendBytes(Command("Lua_Continue"));
    ASSERT_NO_FATAL_FAILURE(Next(
        "stop in the \"ToolsSay\" handler",
        [this](const Packet& p) {
            return p.m_Name == "Lua_BreakpointHit" &&
                   PeerCodec::DecodeLuaBreakpointHit(p.m_Payload).m_Line == m_SayLine;
        },
        true, &packet));
    const PeerCodec::LuaBreakpointHit hit = PeerCodec::DecodeLuaBreakpointHit(packet.m_Payload);
    EXPECT_TRUE(hit.m_Whole);
    EXPECT_EQ(hit.m_File, kScriptFile);
    ASSERT_FALSE(hit.m_Frames.empty());
    const PeerCodec::LuaValue* pSaid = hit.Find(0, "said", kScopeLocal);
    ASSERT_NE(pSaid, nullptr);
    EXPECT_EQ(pSaid->m_Type, kLuaString);
    EXPECT_EQ(pSaid->m_Text, kSaid);

    // The local changed (level 0, no table, by its index), then on: the debugger logs the change to
    // the tools' console, and the handler prints the new string (Lua's print goes to standard output
    // only, so that line is looked for there once the game has ended).
    m_Peer.SendBytes(Command(
        "Lua_UpdateLocalValue",
        Payload().Int(0).Int(0).String("said").Int(pSaid->m_Index).Int(kLuaString).Int(kScopeLocal).String(kChanged)));
    m_Peer.SendBytes(Command("Lua_Continue"));
    ASSERT_NO_FATAL_FAILURE(Next(
        "\"ConsoleMessage\" with the new string",
        [](const Packet& p)
        {
            return p.m_Name == "ConsoleMessage" &&
                   std::string(p.m_Payload.begin(), p.m_Payload.end()).find(std::string("[said] set to ") + kChanged) !=
                       std::string::npos;
        },
        true, &packet));

    // Let go at the next stop: the game spends its frames and powers off.
    ASSERT_NO_FATAL_FAILURE(Next(
        "stop after the change", [this](const Packet& p) { return IsHoldHit(p); }, false, &packet));
    m_Peer.SendBytes(Breakpoint(m_HoldLine, false));
    m_Peer.SendBytes(Breakpoint(m_SayLine, false));
    m_Peer.SendBytes(Command("Lua_Continue"));
    const auto exitBy = std::chrono::steady_clock::now() + kStepPatience;
    while (GameRuns())
    {
        m_Peer.TakePackets();
        ASSERT_LT(std::chrono::steady_clock::now(), exitBy) << "the game did not end" << GameOutput();
        usleep(1000);
    }
    EXPECT_EQ(m_ExitCode, 0) << GameOutput();
    const std::string out = ReadAll(m_Root / "out.txt");
    EXPECT_NE(out.find(std::string("SampleScript: tools say\t") + kChanged + "\n"), std::string::npos) << out;
    EXPECT_EQ(out.find(std::string("SampleScript: tools say\t") + kSaid), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("summary: frames=") + kFrames + " "), std::string::npos) << out;
    EXPECT_NE(out.find(" asserts=0"), std::string::npos) << out;
}
