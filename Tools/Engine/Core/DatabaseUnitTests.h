#pragma once
// A developer test resource that loads, unloads and cancels packages of one database at random
// times and logs the package events. The game registers the type; nothing makes one run.
#include "Tools/Engine/Core/Database.h"
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Foundation/Timer.h"

class ArgList;

class DatabaseUnitTests : public Resource
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    DatabaseUnitTests();
    /// Names itself, opens "Database\trapTest2" in the heap "SectorA", ticks and listens to the
    /// package events. Main thread.
    void Init();
    using Resource::Init;
    void Uninit() override;
    void Tick(float deltaSeconds) override;
    void RenderSafeUpdate() override;
    void OnPackageEvent(const ArgList& list);

private:
    void Listen(bool on);

    Database m_Database;
    Timer m_Timer;
    float m_NextTest;
};
