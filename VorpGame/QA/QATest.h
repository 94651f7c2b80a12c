#pragma once
// The QA hook: logs level loads and answers the tools' "SkipAsserts" packet. It changes nothing
// in the game; the game system makes it at its Bind.
class ArgList;
class Channel;

class QATest
{
public:
    QATest() = default;
    ~QATest();
    QATest(const QATest&) = delete;
    QATest& operator=(const QATest&) = delete;

    /// Main thread. Listens to "PackageLoaded" on the resource system's channel, "LevelLoaded" on
    /// `pGameChannel` and "SkipAsserts" on the tools link's channel (when the link has one).
    void Init(Channel* pGameChannel);
    /// Stops listening; the destructor calls it.
    void Uninit();

    void OnPackageLoaded(const ArgList& list);
    void OnLevelLoaded(const ArgList& list);
    void OnSkipAsserts(const ArgList& list);

private:
    Channel* m_pGameChannel = nullptr;
    Channel* m_pLinkChannel = nullptr;
    bool m_Listening = false;
};
