#pragma once
// The spine of the program: starts every system in a fixed order, runs one frame per Tick on the
// main thread, measures and clamps the frame time, and brackets the render-safe block in which
// resources may be created and destroyed.
#include "Tools/Engine/Foundation/Timer.h"

class Database;
class TimeScaler;

/// Marks of the intro music: the game time to reach when the music reaches each position.
struct IntroMusicMark
{
    float m_MusicSeconds;
    float m_GameSeconds;
};

class Engine
{
public:
    enum
    {
        NUM_INTRO_MARKS = 14,
    };
    static const IntroMusicMark s_IntroMarks[NUM_INTRO_MARKS];

    static Engine* Instance();

    /// `pName` names the registry file ("Engine" gives "Engine.registry"); the argument vector is
    /// not used. Always true.
    bool Init(const char* pName, char** ppArgs = nullptr, int numArgs = 0);
    /// One frame; always true.
    bool Tick();
    /// Shuts every system down in the reverse order of start-up.
    void Uninit();

    /// This frame's time: clamped, time-scaled, at most 1.0 s.
    float GetDeltaSeconds() const { return m_DeltaSeconds; }
    /// The registry's clamp times the engine time scale.
    float GetDeltaSecondsClamp() const;
    /// Unscaled wall-clock seconds since the first frame started.
    float GetTimestamp() const { return m_TickTimer.GetTotalSampleTime(); }
    unsigned int GetCurrentFrame() const { return m_CurrentFrame; }
    TimeScaler* GetTimeScaler() { return m_pTimeScaler; }
    /// Main thread only (asserts otherwise, then answers anyway).
    bool InRenderSafeBlock();
    float GetFPS() const { return m_FPS; }
    float GetUnclampedDeltaSeconds() const { return m_UnclampedDeltaSeconds; }
    Database* GetEngineDatabase() { return m_pEngineDatabase; }

    void UpdateFrameTiming();
    void SetupFrameRender();

    /// Host statistics of the frames run so far: CPU wall time of each Tick, milliseconds.
    double GetMeanFrameMs() const { return m_NumTimedFrames ? m_TotalFrameMs / m_NumTimedFrames : 0.0; }
    double GetWorstFrameMs() const { return m_WorstFrameMs; }

    /// Test hook: called with the name of each start-up, frame and shutdown step just before the
    /// engine calls it ("ResourceSystem::Init", "PhysicsSystem::StartPhysics", ...), so tests hold
    /// the order whichever system stands behind a step. Null turns it off.
    using StepTrace = void (*)(const char* pStep);
    static void SetStepTrace(StepTrace trace);

    /// Test control: the intro-music synchronisation's persistent state.
    static void TestResetIntroSync();
    static void TestSetIntroGameTime(float seconds);
    /// Test control: enters or leaves the render-safe block without running a frame.
    void TestSetInRenderSafeBlock(bool inside) { m_InRenderSafeBlock = inside ? 1 : 0; }
    /// Test control: the frame's seconds as GetDeltaSeconds reports them.
    void TestSetDeltaSeconds(float seconds) { m_DeltaSeconds = seconds; }

private:
    Engine();
    ~Engine();

    int m_RenderEnabled;
    int m_CallRender;
    int m_InRenderSafeBlock;
    float m_FPS;
    float m_UnsyncedFPS;
    unsigned int m_CurrentFrame;
    float m_UnclampedDeltaSeconds;
    float m_DeltaSeconds;
    float m_DeltaSecondsClamp;
    float m_LastDeltaSeconds;
    float m_IdleSeconds;
    Timer m_TickTimer;
    Database* m_pEngineDatabase;
    TimeScaler* m_pTimeScaler;

    double m_TotalFrameMs;
    double m_WorstFrameMs;
    unsigned int m_NumTimedFrames;
};
