/*
 * Exercises a package database by requesting a random load, unload or cancel of one of two
 * packages each time a random delay runs out. Tick issues the requests, RenderSafeUpdate lets the
 * database carry them out, and the event listener logs the results beside the logged actions.
 */
#include "Tools/Engine/Core/DatabaseUnitTests.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/VQMath.h"

#include <cstdlib>

VQ_DEFINE_RESOURCE_TYPE(DatabaseUnitTests, "DatabaseUnitTests", "Resource", nullptr)

namespace
{
const char* const kEvents[] = {"PackageLoaded", "PackageCancelled", "PackageUnloaded"};
const char* const kPackages[] = {"trapTest2", "SectorA"};
} // namespace

DatabaseUnitTests::DatabaseUnitTests() : m_NextTest(0.0f) {}

void DatabaseUnitTests::Init()
{
    Resource::Init("DatabaseUnitTests", false);
    m_Database.Load("Database\\trapTest2", "SectorA");
    m_NextTest = 2.0f;
    m_Timer.StartSample();
    SetCanTick(true);
    Listen(true);
}

void DatabaseUnitTests::Uninit()
{
    // Stops listening first, so the events that Unload sends are not logged.
    Listen(false);
    m_Database.Unload();
    Resource::Uninit();
}

void DatabaseUnitTests::Listen(bool on)
{
    Channel* pChannel = ResourceSystem::Instance()->GetChannel();
    for (const char* pEvent : kEvents)
    {
        ArgSig sig(pEvent);
        sig.AddString();
        sig.AddString();
        // Removal passes a map built afresh rather than a stored one, so both directions must use
        // the same signature, object and method.
        EventMap<DatabaseUnitTests> map(sig, this, &DatabaseUnitTests::OnPackageEvent);
        if (on)
            pChannel->AddEventListener(map);
        else
            pChannel->RemoveEventListener(map);
    }
}

void DatabaseUnitTests::OnPackageEvent(const ArgList& list)
{
    StatusPrintf(SU_Engine, SI_Info, "Event: %s - %s\\%s\n", list.GetName(), list.GetString(0), list.GetString(1));
}

void DatabaseUnitTests::Tick(float)
{
    if (m_Timer.TestSample() < m_NextTest)
        return;
    const char* pPackage = kPackages[std::rand() % 2];
    // Values 0 to 4 load, 5 and 6 unload, and 7 to 9 cancel.
    const int action = std::rand() % 10;
    const char* pAction;
    if (action < 5)
    {
        pAction = "LoadPackage";
        m_Database.LoadPackage(pPackage, "SectorA", false);
    }
    else if (action < 7)
    {
        pAction = "UnloadPackage";
        m_Database.UnloadPackage(pPackage, false);
    }
    else
    {
        pAction = "CancelPackage";
        m_Database.CancelLoad(pPackage);
    }
    StatusPrintf(SU_Engine, SI_Info, "Action: %s - %s\\%s\n", pAction, "trapTest2", pPackage);
    Random random;
    // A draw of 0.2 gives 0.5 + 5.0 * 0.2 = 1.5, counted from the timer restart below.
    m_NextTest = 0.5f + 5.0f * random.frand();
    m_Timer.StartSample();
}

void DatabaseUnitTests::RenderSafeUpdate()
{
    m_Database.Process();
}
