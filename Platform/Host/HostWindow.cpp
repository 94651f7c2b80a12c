/*
 * Runs a desktop window on its own thread and connects the console's video, sound and input hooks
 * to it. HostWindowStart creates the single HostWindow and blocks until the thread has opened SDL
 * or failed. From then on OnDisplay copies frames into m_Mailbox, and Run swaps them into m_Shown,
 * draws them and passes events on to m_Controls. m_Lock guards the handover of frames and the stop
 * request; the speakers and controls have locks of their own. On stopping, the hooks come off
 * before SDL closes, and the object is freed only after the thread is joined.
 */
#include "Platform/Host/HostWindow.h"

#include "Platform/Console/GX/GXCapture.h"
#include "Platform/Console/GX/VI.h"
#include "Platform/Console/HostAllocator.h"
#include "Platform/Console/HostSettings.h"
#include "Platform/Console/HostThread.h"
#include "Platform/Console/WPAD.h"
#include "Platform/FMOD/FMOD.h"
#include "Platform/Host/HostControls.h"
#include "Platform/Host/HostSpeakers.h"

#include <SDL.h>
#include <pthread.h>
#include <signal.h>
#include <strings.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace
{
// The frame buffer's usual size, for the window's first size before a frame arrives.
constexpr int kPictureHeight = 456;

// The window's memory is the host's, never the console heaps the game routes operator new to.
struct Picture
{
    HostVector<u8> m_Rgb;
    u32 m_Width = 0;
    u32 m_Height = 0;
    u32 m_Retrace = 0;
};

class HostWindow
{
public:
    bool Start();
    void Stop();
    void OnDisplay(const u8* pRgb, u32 width, u32 height, u32 retrace);
    HostSpeakers m_Speakers;
    HostControls m_Controls;

private:
    static void* ThreadMain(void* pSelf);
    void Run();
    bool Open();
    void Close();
    void Handle(const SDL_Event& event);
    void Draw();
    void WriteScreenshot();
    void UpdateTitle();

    pthread_t m_Thread{};
    bool m_Joinable = false;
    std::mutex m_Lock;
    std::condition_variable m_Ready;
    bool m_Started = false;
    bool m_Opened = false;
    bool m_Stop = false;
    // Handed over by the video interface; m_Fresh until the window's thread takes it.
    Picture m_Mailbox;
    bool m_Fresh = false;
    // True while a wake event is on its way, so a run of frames queues one event rather than one
    // for each.
    bool m_WakePending = false;
    Uint32 m_WakeEvent = 0;

    // The window's thread only.
    SDL_Window* m_pWindow = nullptr;
    SDL_Renderer* m_pRenderer = nullptr;
    SDL_Texture* m_pTexture = nullptr;
    u32 m_TextureWidth = 0;
    u32 m_TextureHeight = 0;
    Picture m_Shown;
    // Set by Draw and used to place the mouse. It is empty until the first Draw, so the pointer is
    // not valid before then.
    SDL_Rect m_PictureRect = {0, 0, 0, 0};
    float m_Aspect = 16.0f / 9.0f;
    bool m_Sound = false;
    bool m_PowerPressed = false;
    unsigned m_FramesDrawn = 0;
    std::chrono::steady_clock::time_point m_TitleTime;
};

HostWindow* s_pWindow = nullptr;

void OnDisplay(const u8* pRgb, u32 width, u32 height, u32 retrace)
{
    s_pWindow->OnDisplay(pRgb, width, height, retrace);
}

void OnSound(const short* pSamples, unsigned frames)
{
    s_pWindow->m_Speakers.Write(pSamples, frames);
}

void OnInput(WPADHostRemote pRemotes[WPAD_MAX_CONTROLLERS])
{
    s_pWindow->m_Controls.Sample(pRemotes);
}

// Waits on m_Started, which Run sets whether or not Open worked, so a failure ends the wait too,
// and a thread that is done before the wait begins is not missed. After a false result Stop must
// still be called, to join the thread if one was created.
bool HostWindow::Start()
{
    if (pthread_create(&m_Thread, nullptr, &HostWindow::ThreadMain, this) != 0)
    {
        std::fprintf(stderr, "VQ_WINDOW: cannot start the window's thread\n");
        return false;
    }
    m_Joinable = true;
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Ready.wait(lock, [this] { return m_Started; });
    return m_Opened;
}

void* HostWindow::ThreadMain(void* pSelf)
{
    VQHostMarkThread();
    static_cast<HostWindow*>(pSelf)->Run();
    return nullptr;
}

void HostWindow::Stop()
{
    if (!m_Joinable)
        return;
    m_Joinable = false;
    if (!m_Opened)
    {
        // The thread closed SDL and ended by itself.
        pthread_join(m_Thread, nullptr);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Stop = true;
    }
    // The flag alone would be seen only at the next event or when the 250 ms wait ran out; this
    // event ends the wait at once. It is pushed after the flag is set, so the loop it wakes finds
    // the flag.
    SDL_Event wake;
    std::memset(&wake, 0, sizeof(wake));
    wake.type = m_WakeEvent;
    SDL_PushEvent(&wake);
    pthread_join(m_Thread, nullptr);
}

// Expects packed rows of 3 bytes a pixel: 640 by 456 copies 875,520 bytes. A frame that comes
// before the last one was taken replaces it, so the window shows the newest and builds up no
// backlog.
void HostWindow::OnDisplay(const u8* pRgb, u32 width, u32 height, u32 retrace)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Mailbox.m_Rgb.assign(pRgb, pRgb + static_cast<size_t>(width) * height * 3);
        m_Mailbox.m_Width = width;
        m_Mailbox.m_Height = height;
        m_Mailbox.m_Retrace = retrace;
        m_Fresh = true;
        wake = !m_WakePending;
        m_WakePending = true;
    }
    if (wake)
    {
        SDL_Event event;
        std::memset(&event, 0, sizeof(event));
        event.type = m_WakeEvent;
        SDL_PushEvent(&event);
    }
}

bool HostWindow::Open()
{
    // The console's power and reset buttons keep SIGTERM and SIGINT.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
    {
        std::fprintf(stderr, "VQ_WINDOW: cannot open a window: %s\n", SDL_GetError());
        return false;
    }
    // Without a display SDL falls back to drivers that show nothing; only a caller that asks for
    // one by name (SDL_VIDEODRIVER) gets it.
    const char* pDriver = SDL_GetCurrentVideoDriver();
    const char* pAsked = std::getenv("SDL_VIDEODRIVER");
    if ((!pAsked || !*pAsked) && pDriver && (!strcasecmp(pDriver, "offscreen") || !strcasecmp(pDriver, "dummy")))
    {
        std::fprintf(stderr, "VQ_WINDOW: cannot open a window: no display (set DISPLAY or WAYLAND_DISPLAY)\n");
        return false;
    }
    m_WakeEvent = SDL_RegisterEvents(1);
    m_Aspect = strcasecmp(VQHostSetting("VQ_ASPECT", "wide"), "standard") == 0 ? 4.0f / 3.0f : 16.0f / 9.0f;
    // With the height at 456, 16:9 gives 810.67, rounded to 811, and 4:3 gives 608.
    const int width = static_cast<int>(kPictureHeight * m_Aspect + 0.5f);
    m_pWindow = SDL_CreateWindow("VorpQuest", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, kPictureHeight,
                                 SDL_WINDOW_RESIZABLE);
    if (m_pWindow)
        m_pRenderer = SDL_CreateRenderer(m_pWindow, -1, 0);
    if (!m_pWindow || !m_pRenderer)
    {
        std::fprintf(stderr, "VQ_WINDOW: cannot open a window: %s\n", SDL_GetError());
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        std::fprintf(stderr, "window: no game controllers: %s\n", SDL_GetError());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        std::fprintf(stderr, "window: no sound: %s\n", SDL_GetError());
    else
        m_Sound = m_Speakers.Open();
    const char* pAudio = m_Sound ? SDL_GetCurrentAudioDriver() : nullptr;
    std::printf("window: video driver %s, audio driver %s\n", SDL_GetCurrentVideoDriver(), pAudio ? pAudio : "none");
    std::fflush(stdout);
    SDL_SetRenderDrawColor(m_pRenderer, 0, 0, 0, 255);
    SDL_RenderClear(m_pRenderer);
    SDL_RenderPresent(m_pRenderer);
    m_TitleTime = std::chrono::steady_clock::now();
    return true;
}

// Also runs after a failed Open, so each part is closed only if it exists. Texture, renderer and
// window go in the reverse order of their creation, and SDL_Quit comes last because the calls
// before it need SDL still running.
void HostWindow::Close()
{
    if (m_Sound)
        m_Speakers.Close();
    m_Controls.CloseAll();
    if (m_pTexture)
        SDL_DestroyTexture(m_pTexture);
    if (m_pRenderer)
        SDL_DestroyRenderer(m_pRenderer);
    if (m_pWindow)
        SDL_DestroyWindow(m_pWindow);
    SDL_Quit();
}

void HostWindow::Run()
{
    const bool opened = Open();
    if (opened)
    {
        // Hooked in before Start is released, so frames shown after HostWindowStart returns
        // already reach the window.
        VIHostSetDisplay(&::OnDisplay);
        WPADHostSetInput(&OnInput);
        if (m_Sound)
            FMOD_Host_SetOutput(&OnSound);
    }
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Started = true;
        m_Opened = opened;
    }
    m_Ready.notify_all();
    if (!opened)
    {
        Close();
        return;
    }
    for (;;)
    {
        SDL_Event event;
        // The timeout keeps the title's rate moving while no frame comes.
        if (SDL_WaitEventTimeout(&event, 250))
        {
            Handle(event);
            while (SDL_PollEvent(&event))
                Handle(event);
        }
        bool fresh = false;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            if (m_Stop)
                break;
            // Cleared under the lock that also takes the mailbox: a frame handed over later finds
            // no wake pending and pushes its own.
            m_WakePending = false;
            if (m_Fresh)
            {
                // Swapped under the lock, so Draw can then work on m_Shown without holding it
                // while the next frame fills the mailbox.
                std::swap(m_Shown, m_Mailbox);
                m_Fresh = false;
                fresh = true;
            }
        }
        if (fresh)
        {
            Draw();
            ++m_FramesDrawn;
        }
        UpdateTitle();
    }
    // Back to the files before the window goes, so no hook reaches it.
    FMOD_Host_SetOutput(nullptr);
    WPADHostSetInput(nullptr);
    VIHostSetDisplay(nullptr);
    Close();
}

// Closing the window does not end the loop: it raises SIGTERM once, and the window stays until
// Stop is called.
void HostWindow::Handle(const SDL_Event& event)
{
    if (event.type == SDL_QUIT ||
        (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
    {
        // As the console's power button, once (closing the last window also quits): the game
        // powers off.
        if (!m_PowerPressed)
            raise(SIGTERM);
        m_PowerPressed = true;
        return;
    }
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F12 && !event.key.repeat)
    {
        WriteScreenshot();
        return;
    }
    if (event.type == SDL_WINDOWEVENT &&
        (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
        Draw();
    m_Controls.OnEvent(event, m_PictureRect);
}

// Works the rectangle out anew each time, as the window may have been resized. At 16:9, an output
// of 1920 by 1200 gives a height of 1080 and bars of 60 above and below. One of 2560 by 1080 would
// need a height of 1440, so the height becomes 1080, the width 1920 and the side bars 320 each.
void HostWindow::Draw()
{
    int outWidth = 0;
    int outHeight = 0;
    SDL_GetRendererOutputSize(m_pRenderer, &outWidth, &outHeight);
    // The largest rectangle of the TV's shape, centred: bars fill the rest.
    int width = outWidth;
    int height = static_cast<int>(static_cast<float>(outWidth) / m_Aspect + 0.5f);
    if (height > outHeight)
    {
        height = outHeight;
        width = static_cast<int>(static_cast<float>(outHeight) * m_Aspect + 0.5f);
    }
    m_PictureRect = SDL_Rect{(outWidth - width) / 2, (outHeight - height) / 2, width, height};
    SDL_RenderClear(m_pRenderer);
    if (m_Shown.m_Width != 0)
    {
        // The texture is kept between frames and made again for a new size. A failed creation
        // leaves it null, so this Draw shows only the cleared background and the next one tries
        // again.
        if (!m_pTexture || m_TextureWidth != m_Shown.m_Width || m_TextureHeight != m_Shown.m_Height)
        {
            if (m_pTexture)
                SDL_DestroyTexture(m_pTexture);
            m_pTexture = SDL_CreateTexture(m_pRenderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                           static_cast<int>(m_Shown.m_Width), static_cast<int>(m_Shown.m_Height));
            m_TextureWidth = m_Shown.m_Width;
            m_TextureHeight = m_Shown.m_Height;
        }
        if (m_pTexture)
        {
            SDL_UpdateTexture(m_pTexture, nullptr, m_Shown.m_Rgb.data(), static_cast<int>(m_Shown.m_Width * 3));
            SDL_RenderCopy(m_pRenderer, m_pTexture, nullptr, &m_PictureRect);
        }
    }
    SDL_RenderPresent(m_pRenderer);
}

// Saves m_Shown, which belongs to this thread, so no lock is needed. The name comes from the
// frame's retrace: 1234 gives screenshot_001234.png.
void HostWindow::WriteScreenshot()
{
    if (m_Shown.m_Width == 0)
        return;
    const char* pFolder = VQHostSetting("VQ_CAPTURE", ".");
    char path[1024];
    std::snprintf(path, sizeof(path), "%s/screenshot_%06u.png", pFolder, m_Shown.m_Retrace);
    if (GXCaptureWritePng(path, m_Shown.m_Rgb.data(), m_Shown.m_Width, m_Shown.m_Height, 3))
        std::printf("window: wrote %s\n", path);
    else
        std::fprintf(stderr, "window: cannot write %s\n", path);
    std::fflush(stdout);
}

// Divides by the time that really passed, not by one second: 75 frames in 1.25 s give 60.0.
// Redraws after a resize or exposure are not counted.
void HostWindow::UpdateTitle()
{
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - m_TitleTime).count();
    if (seconds < 1.0)
        return;
    char title[64];
    std::snprintf(title, sizeof(title), "VorpQuest - %.1f fps", static_cast<double>(m_FramesDrawn) / seconds);
    SDL_SetWindowTitle(m_pWindow, title);
    m_FramesDrawn = 0;
    m_TitleTime = now;
}

// Placement new on malloc's memory keeps the object away from the game's operator new.
// DeleteWindow must therefore run the destructor itself and call free; a plain delete would not
// match.
HostWindow* NewWindow()
{
    void* pMemory = std::malloc(sizeof(HostWindow));
    return pMemory ? new (pMemory) HostWindow() : nullptr;
}

void DeleteWindow(HostWindow* pWindow)
{
    pWindow->~HostWindow();
    std::free(pWindow);
}
} // namespace

bool HostWindowStart()
{
    if (s_pWindow)
        return true;
    HostWindow* pWindow = NewWindow();
    if (!pWindow)
        return false;
    // Set before the thread hooks the stand-ins in: their calls reach it from then on.
    s_pWindow = pWindow;
    if (pWindow->Start())
        return true;
    // Needed after a failure too: a thread that was created must be joined before its object is
    // freed.
    pWindow->Stop();
    DeleteWindow(pWindow);
    s_pWindow = nullptr;
    return false;
}

void HostWindowStop()
{
    if (!s_pWindow)
        return;
    // Returns once the thread has taken its hooks out and ended, which is why the object is
    // deleted and the pointer cleared only after it.
    s_pWindow->Stop();
    DeleteWindow(s_pWindow);
    s_pWindow = nullptr;
}
