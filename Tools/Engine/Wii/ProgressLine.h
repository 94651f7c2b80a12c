#pragma once
// The game's sign of life on long runs: frames done and their rate, every few seconds of wall time.
#include <cstdio>

class ProgressLine
{
public:
    static constexpr double kIntervalSeconds = 5.0;

    /// `seconds`: wall time since the line began counting (unit: s). Once kIntervalSeconds have
    /// passed since the last line (or the start), prints "progress: frames=N fps=X" to `pOut`, X
    /// being the frames since the last line over that time; returns whether it printed.
    bool Tick(unsigned int frame, double seconds, FILE* pOut)
    {
        const double elapsed = seconds - m_LastSeconds;
        if (elapsed < kIntervalSeconds)
            return false;
        std::fprintf(pOut, "progress: frames=%u fps=%.1f\n", frame, static_cast<double>(frame - m_LastFrame) / elapsed);
        std::fflush(pOut);
        m_LastSeconds = seconds;
        m_LastFrame = frame;
        return true;
    }

private:
    double m_LastSeconds = 0.0;
    unsigned int m_LastFrame = 0;
};
