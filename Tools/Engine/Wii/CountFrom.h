#pragma once
// VQ_COUNT_FROM: a run's frames and its scripted remote input count from the frame on which a
// database announces a named package loaded, not from start-up. How long the loader threads take
// to bring a level in varies from run to run; what a test presses, and after how many frames it
// looks, should not.
class ArgList;

class CountFrom
{
public:
    /// Reads VQ_COUNT_FROM and, when it names a package, listens on the resource system's channel
    /// (the resource system must exist). Main thread.
    void Start();
    /// Stops listening. Main thread.
    void Stop();
    /// After each tick: once the package has loaded, remembers `frame` (the engine's frame count
    /// after that tick), starts the remote script and prints "count from: PACKAGE loaded at frame
    /// N". Main thread.
    void AfterTick(unsigned int frame);
    /// Frames since the package loaded (0 until it has); without the setting, `frame` itself.
    unsigned int Counted(unsigned int frame) const;

private:
    void OnPackageLoaded(const ArgList& list);

    const char* m_pPackage = nullptr;
    bool m_Listening = false;
    bool m_Heard = false;
    bool m_Marked = false;
    unsigned int m_MarkFrame = 0;
};
