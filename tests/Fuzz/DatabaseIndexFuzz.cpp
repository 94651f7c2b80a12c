// Opens arbitrary bytes as a package database, loads each of its packages blocking, then unloads
// the database. Asserts are answered Continue: only crashes, hangs, leaks and reads out of bounds
// count as findings.
#include "Platform/Console/DVD.h"
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/BXMLAsset.h"
#include "Tools/Engine/Core/Database.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ResourceSet.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Core/SceneAsset.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
// Sends each input through a real file: the bytes are written under a temporary root that start-up
// hands to the DVD layer, and the database then loads them by its own style of path. Start-up runs
// once and leaves the types registered and s_Root set for the inputs that follow. Each input
// overwrites the same file, so nothing carries over on disk from one to the next.
AssertAction ContinueQuietly(const AssertReport&)
{
    return AssertAction_Continue;
}

std::string s_Root;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetAssertCaptureHook(ContinueQuietly);
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    ProfilerProbes::Instance().Init();
    ResourceSystem::Instance()->Init();
    Entity::Register();
    Component::Register();
    Asset::Register();
    BXMLAsset::Register();
    SceneAsset::Register();
    ResourceSet::Register();
    char pattern[] = "/tmp/vqdbfuzzXXXXXX";
    // mkdtemp replaces the X characters in place, so pattern has to be a writable array. If it
    // fails, /tmp itself becomes the root.
    s_Root = mkdtemp(pattern) ? pattern : "/tmp";
    std::string folder = s_Root + "/Database";
    mkdir(folder.c_str(), 0700);
    DVDTestSetRoot(s_Root.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x100000)
        return 0;
    std::string path = s_Root + "/Database/Fuzz.wii.database";
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (!pFile)
        return 0;
    std::fwrite(data, 1, size, pFile);
    // Closing flushes the bytes, so Load below sees the whole input when it opens the file by
    // name.
    std::fclose(pFile);

    std::unique_ptr<Database> pDatabase(new Database);
    pDatabase->Load("Database\\Fuzz", "Engine");
    const Database::Contents& contents = pDatabase->GetContents();
    // The package count comes from the input, so the cap of eight bounds the work; a count of zero
    // or less skips the loop.
    for (int i = 0; i < contents.numPackages && i < 8; ++i)
        pDatabase->LoadPackage(contents.pPackageDescs[i].name, "Engine", true);
    pDatabase->Unload();
    return 0;
}
