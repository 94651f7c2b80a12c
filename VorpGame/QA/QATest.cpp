/*
 * Listens for three events on three channels and writes what it learns to the status log. Init
 * registers the handlers and Uninit removes them, with m_Listening keeping the two in step so that
 * repeated calls do nothing.
 */
#include "VorpGame/QA/QATest.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/ToolsLink/NetworkMessage.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"

#include <cstring>

namespace
{
// Init and Uninit both build their event maps from these helpers, so the signature removed matches
// the one added. The two strings are the ones OnPackageLoaded reads at 0 and 1.
ArgSig PackageLoadedSig()
{
    ArgSig sig("PackageLoaded");
    sig.AddString();
    sig.AddString();
    return sig;
}

ArgSig LevelLoadedSig()
{
    return ArgSig("LevelLoaded");
}

ArgSig SkipAssertsSig()
{
    ArgSig sig("SkipAsserts");
    sig.AddType(typeid(NetworkMessage*));
    return sig;
}
} // namespace

QATest::~QATest()
{
    Uninit();
}

void QATest::Init(Channel* pGameChannel)
{
    if (m_Listening)
        return;
    m_pGameChannel = pGameChannel;
    m_pLinkChannel = RealtimePreviewSystem::Instance()->GetChannel();
    ResourceSystem::Instance()->GetChannel()->AddEventListener(
        EventMap<QATest>(PackageLoadedSig(), this, &QATest::OnPackageLoaded));
    if (m_pGameChannel)
        m_pGameChannel->AddEventListener(EventMap<QATest>(LevelLoadedSig(), this, &QATest::OnLevelLoaded));
    if (m_pLinkChannel)
        m_pLinkChannel->AddEventListener(EventMap<QATest>(SkipAssertsSig(), this, &QATest::OnSkipAsserts));
    m_Listening = true;
    StatusPrintf(SU_Engine, SI_CriticalInfo, "QATest:Init\n");
}

void QATest::Uninit()
{
    if (!m_Listening)
        return;
    // The resource system is fetched again here, so it must still exist when a listening QATest is
    // destroyed. The other two channels are the pointers kept by Init and must outlive the
    // listening too.
    ResourceSystem::Instance()->GetChannel()->RemoveEventListener(
        EventMap<QATest>(PackageLoadedSig(), this, &QATest::OnPackageLoaded));
    if (m_pGameChannel)
        m_pGameChannel->RemoveEventListener(EventMap<QATest>(LevelLoadedSig(), this, &QATest::OnLevelLoaded));
    if (m_pLinkChannel)
        m_pLinkChannel->RemoveEventListener(EventMap<QATest>(SkipAssertsSig(), this, &QATest::OnSkipAsserts));
    m_pGameChannel = nullptr;
    m_pLinkChannel = nullptr;
    m_Listening = false;
}

void QATest::OnPackageLoaded(const ArgList& list)
{
    // The comparison is the hook's whole use of the event; its result drives nothing.
    const char* pFirst = list.GetString(0);
    const char* pSecond = list.GetString(1);
    // The null tests come first because strcmp needs two valid strings; volatile keeps the
    // compiler from dropping the unused result.
    volatile bool same = pFirst && pSecond && std::strcmp(pFirst, pSecond) == 0;
    (void)same;
}

void QATest::OnLevelLoaded(const ArgList&)
{
    StatusPrintf(SU_Engine, SI_CriticalInfo, "Level Loaded!\n");
}

void QATest::OnSkipAsserts(const ArgList& list)
{
    NetworkMessage* pMessage = static_cast<NetworkMessage*>(list.GetPointer(0));
    // Stays 0 without a message, so the handler then logs just the last line.
    int value = 0;
    if (pMessage)
    {
        // Reading starts from the beginning of the message, wherever an earlier reader left it.
        pMessage->Rewind();
        pMessage->Get(&value, 1);
    }
    // A message holding 1 logs both lines; one holding 0 logs only the second.
    if (value == 1)
        StatusPrintf(SU_Engine, SI_CriticalInfo, "QATest:Asserts will be skipped.\n");
    StatusPrintf(SU_Engine, SI_CriticalInfo, "Sent message from tools to game.\n");
}
