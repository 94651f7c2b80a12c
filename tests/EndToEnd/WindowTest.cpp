// The game in a desktop window (VQ_WINDOW=1): under a real X server (Xvfb, started here) keys sent
// with xdotool turn the debug page and open and close the home-button menu, and a screenshot of the
// window (xwd) is the captured frame of that moment scaled to the TV's shape; with SDL's "disk"
// audio driver the device's stream is the WAV capture's, with only the device's silence between;
// a run without VQ_WINDOW opens no display; only the game programs carry SDL.
//
// The X tests skip when Xvfb, xdotool or xwd is missing (CI installs them). Every wait polls the log
// or the files with a generous bound, so a slow machine only makes them slower.
#include "Platform/Console/GX/GXCapture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
namespace fs = std::filesystem;

// Bounds on waits: far beyond what a loaded machine needs, so they only end a stuck run.
constexpr double kStartSeconds = 600.0;
constexpr double kStepSeconds = 120.0;
constexpr double kRetrySeconds = 20.0;
constexpr int kMaxPresses = 6;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

bool OnPath(const char* pTool)
{
    const char* pPath = std::getenv("PATH");
    std::stringstream folders(pPath ? pPath : "");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && access((fs::path(folder) / pTool).c_str(), X_OK) == 0)
            return true;
    return false;
}

/// The environment of this process with `changes` ("NAME=value" sets, "NAME" removes).
std::vector<std::string> Environment(const std::vector<std::string>& changes)
{
    std::vector<std::string> env;
    for (char** p = environ; *p; ++p)
    {
        const std::string entry(*p);
        const std::string name = entry.substr(0, entry.find('='));
        bool changed = false;
        for (const std::string& change : changes)
            changed = changed || change.substr(0, change.find('=')) == name;
        if (!changed)
            env.push_back(entry);
    }
    for (const std::string& change : changes)
        if (change.find('=') != std::string::npos)
            env.push_back(change);
    return env;
}

/// Starts `args` with its output in `out` and `err` (null: this process's). -1 when it cannot.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const char* pOut,
            const char* pErr)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pOut)
        posix_spawn_file_actions_addopen(&actions, 1, pOut, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (pErr)
        posix_spawn_file_actions_addopen(&actions, 2, pErr, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : env)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

/// Waits for `pid` up to `seconds`; its exit code, or -1 when it is still running (then it is killed).
int Wait(pid_t pid, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;)
    {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() > end)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

/// Runs a tool to its end (bounded); its exit code, and its output in `pOut` when given.
int RunTool(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& work,
        std::string* pOut = nullptr)
{
    const fs::path out = work / "tool.out";
    const pid_t pid = Spawn(args, env, out.c_str(), (work / "tool.err").c_str());
    if (pid < 0)
        return -1;
    const int code = Wait(pid, kStepSeconds);
    if (pOut)
        *pOut = ReadAll(out);
    return code;
}

/// Polls until `done` holds, up to `seconds`; false when it never did or `pid` ended first.
bool PollUntil(const std::function<bool()>& done, double seconds, pid_t pid = -1)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        if (done())
            return true;
        if (pid > 0 && kill(pid, 0) != 0)
            return done();
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

/// A screenshot read from an X window dump: 8-bit RGB rows.
struct Screenshot
{
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    std::vector<uint8_t> m_Rgb;
};

uint32_t Big32(const std::string& bytes, size_t at)
{
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
           (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
}

uint8_t Channel(uint32_t pixel, uint32_t mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    const uint32_t max = mask >> shift;
    return static_cast<uint8_t>(((pixel & mask) >> shift) * 255u / max);
}

/// Reads a 24- or 32-bit true-colour dump as xwd writes it (big-endian header of 25 words).
bool ReadXwd(const fs::path& path, Screenshot* pShot)
{
    const std::string bytes = ReadAll(path);
    if (bytes.size() < 100)
        return false;
    const uint32_t headerSize = Big32(bytes, 0);
    const uint32_t byteOrder = Big32(bytes, 7 * 4);
    const uint32_t bitsPerPixel = Big32(bytes, 11 * 4);
    const uint32_t bytesPerLine = Big32(bytes, 12 * 4);
    const uint32_t masks[3] = {Big32(bytes, 14 * 4), Big32(bytes, 15 * 4), Big32(bytes, 16 * 4)};
    const uint32_t colours = Big32(bytes, 19 * 4);
    pShot->m_Width = Big32(bytes, 4 * 4);
    pShot->m_Height = Big32(bytes, 5 * 4);
    const size_t data = size_t(headerSize) + size_t(colours) * 12;
    if (bitsPerPixel != 32 || data + size_t(bytesPerLine) * pShot->m_Height > bytes.size())
        return false;
    pShot->m_Rgb.resize(size_t(pShot->m_Width) * pShot->m_Height * 3);
    for (uint32_t y = 0; y < pShot->m_Height; ++y)
        for (uint32_t x = 0; x < pShot->m_Width; ++x)
        {
            const size_t at = data + size_t(y) * bytesPerLine + size_t(x) * 4;
            uint32_t pixel = 0;
            for (int i = 0; i < 4; ++i)
            {
                const uint32_t byte = uint8_t(bytes[at + i]);
                pixel |= byteOrder == 0 ? byte << (8 * i) : byte << (8 * (3 - i));
            }
            for (int c = 0; c < 3; ++c)
                pShot->m_Rgb[(size_t(y) * pShot->m_Width + x) * 3 + c] = Channel(pixel, masks[c]);
        }
    return true;
}

/// Mean difference per colour channel (0 to 255) between the window's picture area, fitted to
/// `aspect` as the window fits it, and `frame` scaled to it.
double PictureDifference(const Screenshot& shot, const fs::path& frame, float aspect)
{
    std::vector<uint8_t> rgba;
    uint32_t width = 0;
    uint32_t height = 0;
    if (!GXCaptureReadPng(frame.c_str(), &rgba, &width, &height))
        return 1000.0;
    int rw = int(shot.m_Width);
    int rh = int(float(rw) / aspect + 0.5f);
    if (rh > int(shot.m_Height))
    {
        rh = int(shot.m_Height);
        rw = int(float(rh) * aspect + 0.5f);
    }
    const int rx = (int(shot.m_Width) - rw) / 2;
    const int ry = (int(shot.m_Height) - rh) / 2;
    double sum = 0.0;
    for (int y = 0; y < rh; ++y)
        for (int x = 0; x < rw; ++x)
        {
            const uint32_t fx = uint32_t((x + 0.5) * width / rw);
            const uint32_t fy = uint32_t((y + 0.5) * height / rh);
            for (int c = 0; c < 3; ++c)
            {
                const int window = shot.m_Rgb[(size_t(ry + y) * shot.m_Width + size_t(rx + x)) * 3 + c];
                const int captured = rgba[(size_t(fy) * width + fx) * 4 + c];
                sum += std::abs(window - captured);
            }
        }
    return sum / (double(rw) * rh * 3);
}

size_t CountPngs(const fs::path& folder)
{
    size_t count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        count += entry.path().filename().string().rfind("frame_", 0) == 0 ? 1 : 0;
    return count;
}

fs::path FramePath(const fs::path& folder, size_t index)
{
    char name[32];
    std::snprintf(name, sizeof(name), "frame_%06zu.png", index);
    return folder / name;
}

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Work = fs::temp_directory_path() / ("vq-window-" + std::to_string(getpid()));
        fs::remove_all(m_Work);
        fs::create_directories(m_Work / "capture");
    }

    void TearDown() override
    {
        if (m_Game > 0)
            Wait(m_Game, 0.0);
        if (m_Server > 0)
        {
            kill(m_Server, SIGTERM);
            Wait(m_Server, kStepSeconds);
        }
        if (!HasFailure())
            fs::remove_all(m_Work);
    }

    /// Starts Xvfb on a free display, which it names itself once it is ready; its connections are
    /// written to its log.
    bool StartServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        m_Server = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24", "-nolisten",
                          "tcp", "-audit", "4"},
                         Environment({}), (m_Work / "xvfb.out").c_str(), (m_Work / "xvfb.log").c_str());
        close(fds[1]);
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kStepSeconds);
        while (m_Server > 0 && number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end)
        {
            if (poll(&ready, 1, 100) <= 0)
                continue;
            char buffer[16];
            const ssize_t n = read(fds[0], buffer, sizeof(buffer));
            if (n <= 0)
                break;
            number.append(buffer, size_t(n));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos)
            return false;
        m_Display = ":" + number.substr(0, number.find('\n'));
        return true;
    }

    std::vector<std::string> GameEnvironment(const std::vector<std::string>& more)
    {
        std::vector<std::string> changes = {"VQ_DISC=" VQ_TEST_DISC,
                                            "VQ_NAND=" + (m_Work / "nand").string(),
                                            "VQ_ASSERT=abort",
                                            "VQ_REMOTES=1",
                                            "VQ_INPUT",
                                            "VQ_CAPTURE",
                                            "VQ_AUDIO_WAV",
                                            "VQ_FRAMES",
                                            "VQ_COUNT_FROM",
                                            "VQ_VSYNC",
                                            "VQ_WINDOW",
                                            "VQ_ASPECT",
                                            "VQ_QUIET"};
        changes.insert(changes.end(), more.begin(), more.end());
        return Environment(changes);
    }

    void StartGame(const std::vector<std::string>& env)
    {
        m_Game = Spawn({VQ_GAME}, env, (m_Work / "game.out").c_str(), (m_Work / "game.err").c_str());
        ASSERT_GT(m_Game, 0);
    }

    std::string Log() { return ReadAll(m_Work / "game.out") + ReadAll(m_Work / "game.err"); }

    /// Presses `keys` into the focused window until the log has more of `line` than before, and
    /// `settled` holds (the game may still be loading when the first press comes).
    bool PressUntil(const std::string& keys, const std::string& line, const std::function<bool()>& settled)
    {
        const size_t before = Count(Log(), line);
        for (int press = 0; press < kMaxPresses; ++press)
        {
            if (RunTool({"xdotool", "key", keys}, m_XEnv, m_Work) != 0)
                return false;
            if (PollUntil([&] { return Count(Log(), line) > before && settled(); }, kRetrySeconds, m_Game))
                return true;
        }
        return false;
    }

    fs::path m_Work;
    std::string m_Display;
    std::vector<std::string> m_XEnv;
    pid_t m_Server = -1;
    pid_t m_Game = -1;
};

TEST_F(WindowTest, KeysSteerTheGameAndTheWindowShowsTheCapturedFrame)
{
    for (const char* pTool : {"Xvfb", "xdotool", "xwd"})
        if (!OnPath(pTool))
            GTEST_SKIP() << pTool << " is not installed (Debian: xvfb, xdotool, x11-apps)";
    ASSERT_TRUE(StartServer()) << ReadAll(m_Work / "xvfb.log");
    m_XEnv = Environment({"DISPLAY=" + m_Display});

    // Without VQ_WINDOW the game never connects to the display it is given.
    StartGame(GameEnvironment({"DISPLAY=" + m_Display, "VQ_FRAMES=3", "VQ_GX_RASTER=0"}));
    const pid_t headless = m_Game;
    EXPECT_EQ(0, Wait(m_Game, kStartSeconds)) << Log();
    m_Game = -1;
    EXPECT_EQ(0u, Count(ReadAll(m_Work / "xvfb.log"), "pid=" + std::to_string(headless) + " "))
        << ReadAll(m_Work / "xvfb.log");

    const fs::path capture = m_Work / "capture";
    StartGame(GameEnvironment({"DISPLAY=" + m_Display, "VQ_WINDOW=1", "VQ_CAPTURE=" + capture.string(),
                               "SDL_AUDIODRIVER=dummy", "SDL_RENDER_DRIVER=software"}));
    ASSERT_TRUE(PollUntil([&] { return Log().find("start-up: first frame drawn") != std::string::npos; },
                          kStartSeconds, m_Game))
        << Log();
    std::string window;
    ASSERT_TRUE(PollUntil(
        [&] {
            return RunTool({"xdotool", "search", "--name", "^VorpQuest"}, m_XEnv, m_Work, &window) == 0 &&
                   !window.empty();
        },
        kStepSeconds, m_Game))
        << Log();
    window = window.substr(0, window.find('\n'));
    ASSERT_EQ(0, RunTool({"xdotool", "windowfocus", "--sync", window}, m_XEnv, m_Work));

    auto menuOpen = [&] {
        const std::string log = Log();
        return Count(log, "HBM: the home-button menu opens") > Count(log, "HBM: the home-button menu closes");
    };
    EXPECT_TRUE(PressUntil("1+2+Right", "Debug page: ", [] { return true; })) << Log();
    ASSERT_TRUE(PressUntil("h", "HBM: the home-button menu opens", menuOpen)) << Log();

    // The menu's picture, in the window and in the capture of the same moment.
    const size_t before = CountPngs(capture);
    ASSERT_EQ(0, RunTool({"xwd", "-silent", "-id", window, "-out", (m_Work / "window.xwd").string()}, m_XEnv, m_Work));
    const size_t after = CountPngs(capture);
    Screenshot shot;
    ASSERT_TRUE(ReadXwd(m_Work / "window.xwd", &shot));
    EXPECT_NEAR(double(shot.m_Width) / shot.m_Height, 16.0 / 9.0, 0.01) << "the window opens in the wide TV's shape";
    double best = 1000.0;
    for (size_t index = before > 1 ? before - 1 : 1; index <= after; ++index)
        best = std::min(best, PictureDifference(shot, FramePath(capture, index), 16.0f / 9.0f));
    EXPECT_LT(best, 4.0) << "frames " << before << " to " << after;

    // F12 writes the shown frame, which is one of the captured frames, pixel for pixel.
    ASSERT_TRUE(PressUntil("F12", "window: wrote ", [] { return true; })) << Log();
    const std::string log = Log();
    const size_t named = log.find("window: wrote ") + std::strlen("window: wrote ");
    const fs::path screenshot = log.substr(named, log.find('\n', named) - named);
    EXPECT_EQ(capture, screenshot.parent_path());
    std::vector<uint8_t> written;
    uint32_t width = 0;
    uint32_t height = 0;
    ASSERT_TRUE(GXCaptureReadPng(screenshot.c_str(), &written, &width, &height)) << screenshot;
    bool found = false;
    for (size_t index = CountPngs(capture); index >= 1 && !found; --index)
    {
        std::vector<uint8_t> frame;
        uint32_t frameWidth = 0;
        uint32_t frameHeight = 0;
        found = GXCaptureReadPng(FramePath(capture, index).c_str(), &frame, &frameWidth, &frameHeight) &&
                frame == written;
    }
    EXPECT_TRUE(found) << screenshot << " is no captured frame";

    ASSERT_TRUE(PressUntil("BackSpace", "HBM: the home-button menu closes", [&] { return !menuOpen(); })) << Log();

    kill(m_Game, SIGTERM);
    Wait(m_Game, kStepSeconds);
    m_Game = -1;
    EXPECT_EQ(std::string::npos, Log().find("Assert")) << Log();
}

TEST_F(WindowTest, TheSpeakersPlayWhatTheWavCaptureHolds)
{
    const fs::path device = m_Work / "device.raw";
    const fs::path wav = m_Work / "capture.wav";
    // About 11.7 s of game time; no picture is drawn, as only the sound is compared.
    StartGame(GameEnvironment({"VQ_WINDOW=1", "VQ_FRAMES=700", "VQ_GX_RASTER=0", "VQ_AUDIO_WAV=" + wav.string(),
                               "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=disk",
                               "SDL_DISKAUDIOFILE=" + device.string(),
                               // A device buffer every 10 ms (each holds 21 ms): the device never
                               // falls behind the game, however late a loaded machine wakes it.
                               "SDL_DISKAUDIODELAY=10"}));
    ASSERT_EQ(0, Wait(m_Game, kStartSeconds)) << Log();
    m_Game = -1;

    const std::string heard = ReadAll(device);
    const std::string written = ReadAll(wav);
    ASSERT_GT(written.size(), 44u);
    const size_t frames = 10 * 48000;
    ASSERT_GE((written.size() - 44) / 4, frames) << "the capture holds 10 s";
    // The device plays the capture's frames in order; where the game was late it played silence.
    size_t at = 0;
    size_t silence = 0;
    size_t sounding = 0;
    for (size_t frame = 0; frame < frames; ++frame)
    {
        const std::string expected = written.substr(44 + frame * 4, 4);
        sounding += expected != std::string(4, '\0') ? 1 : 0;
        while (at + 4 <= heard.size() && heard.compare(at, 4, expected) != 0 &&
               heard.compare(at, 4, std::string(4, '\0')) == 0)
        {
            at += 4;
            ++silence;
        }
        ASSERT_TRUE(at + 4 <= heard.size() && heard.compare(at, 4, expected) == 0)
            << "frame " << frame << " of the capture is not what the device played next (" << silence
            << " frames of silence before)";
        at += 4;
    }
    EXPECT_GT(sounding, 48000u) << "the sample level is heard";
}

TEST(WindowLinking, OnlyTheGameProgramsCarrySdl)
{
    const fs::path out = fs::temp_directory_path() / ("vq-ldd-" + std::to_string(getpid()));
    auto ldd = [&](const std::string& program) {
        const pid_t pid = Spawn({"ldd", program}, Environment({}), out.c_str(), nullptr);
        EXPECT_EQ(0, Wait(pid, kStepSeconds));
        return ReadAll(out);
    };
    EXPECT_NE(std::string::npos, ldd(VQ_GAME).find("libSDL2")) << "GameDebug";
    EXPECT_EQ(std::string::npos, ldd("/proc/self/exe").find("libSDL2")) << "a test program";
    EXPECT_EQ(std::string::npos, ldd(VQ_MKDATA).find("libSDL2")) << "MkData";
    fs::remove(out);
}
} // namespace
