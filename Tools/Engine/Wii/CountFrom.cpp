/*
 * Shifts a run's frame zero to the tick in which a named package was reported loaded. Start
 * subscribes OnPackageLoaded to the resource system's channel, the handler only raises m_Heard,
 * and AfterTick turns that flag once into the mark that Counted subtracts. With a package named,
 * Counted stays at 0 until AfterTick has set the mark.
 */
#include "Tools/Engine/Wii/CountFrom.h"

#include "Platform/Console/HostSettings.h"
#include "Platform/Console/WPAD.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceSystem.h"

#include <cstdio>
#include <cstring>

namespace
{
/// The database's announcement: its name and the package's.
const ArgSig kPackageLoaded("PackageLoaded", typeid(const char*), typeid(const char*));
} // namespace

void CountFrom::Start()
{
    const char* pPackage = VQHostSetting("VQ_COUNT_FROM", "");
    if (!pPackage || !*pPackage || m_Listening)
        return;
    // Only the pointer is kept, so the setting's text must outlive the comparisons and the printed
    // message.
    m_pPackage = pPackage;
    ResourceSystem::Instance()->GetChannel()->AddEventListener(
        EventMap<CountFrom>(kPackageLoaded, this, &CountFrom::OnPackageLoaded));
    m_Listening = true;
}

void CountFrom::Stop()
{
    if (!m_Listening)
        return;
    ResourceSystem::Instance()->GetChannel()->RemoveEventListener(
        EventMap<CountFrom>(kPackageLoaded, this, &CountFrom::OnPackageLoaded));
    m_Listening = false;
}

void CountFrom::OnPackageLoaded(const ArgList& list)
{
    const char* pPackage = list.GetString(1);
    if (pPackage && std::strcmp(pPackage, m_pPackage) == 0)
        m_Heard = true;
}

void CountFrom::AfterTick(unsigned int frame)
{
    // Marked after the whole tick, so the package's frame itself is not counted, whichever of the
    // tick's steps loaded it.
    if (!m_Heard || m_Marked)
        return;
    m_Marked = true;
    m_MarkFrame = frame;
    WPADHostStartScript();
    std::printf("count from: %s loaded at frame %u\n", m_pPackage, frame);
    std::fflush(stdout);
}

unsigned int CountFrom::Counted(unsigned int frame) const
{
    if (!m_pPackage)
        return frame;
    // Marked at frame 240, frame 240 counts as 0 and frame 300 as 60.
    return m_Marked ? frame - m_MarkFrame : 0;
}
