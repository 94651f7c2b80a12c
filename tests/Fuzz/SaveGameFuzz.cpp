// Loads arbitrary bytes as a save file into the registry through the save object, then saves the
// registry's save subtree again. Values the input creates are removed after each input, so the
// registry does not grow over a run. Asserts are answered Continue: only crashes, hangs, leaks and
// reads out of bounds count as findings.
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Data/MemoryOutputStream.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "VorpGame/VorpSaveGame.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
AssertAction ContinueQuietly(const AssertReport&)
{
    return AssertAction_Continue;
}

std::vector<RegistryHandle*> s_Kept;

void RemoveCreatedValues()
{
    Registry* pRegistry = Registry::Instance();
    ContainerList<RegistryHandle*> handles;
    handles.Init(512, -1);
    pRegistry->GetHandles(&handles, "SaveData\\");
    for (int i = 0; i < handles.GetSize(); ++i)
    {
        if (std::find(s_Kept.begin(), s_Kept.end(), handles[i]) == s_Kept.end())
            pRegistry->FreeHandle(handles[i]);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetAssertCaptureHook(ContinueQuietly);
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    MemoryManager::Instance().Init(nullptr, 0);
    // One value of each type the file can set.
    static RegistryBool s_Bool("SaveData\\Seed", "Bool", false);
    static RegistryInt s_Int("SaveData\\Seed", "Int", 1);
    static RegistryUInt s_UInt("SaveData\\Seed", "UInt", 2u);
    static RegistryFloat s_Float("SaveData\\Seed", "Float", 0.5f);
    static RegistryString s_String("SaveData\\Seed", "String", "text");
    ContainerList<RegistryHandle*> handles;
    handles.Init(16, -1);
    Registry::Instance()->GetHandles(&handles, "SaveData\\");
    for (int i = 0; i < handles.GetSize(); ++i)
        s_Kept.push_back(handles[i]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > VorpSaveGame::BUFFER_SIZE)
        return 0;
    static VorpSaveGame* s_pSave = new VorpSaveGame;
    std::vector<char> bytes(data, data + size);
    MemoryInputStream in;
    if (!bytes.empty())
        in.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    if (s_pSave->LoadData(&in))
    {
        std::vector<char> out(s_pSave->GetBufferSize());
        MemoryOutputStream stream;
        stream.Initialize(out.data(), static_cast<int>(out.size()));
        s_pSave->SaveData(&stream);
    }
    RemoveCreatedValues();
    return 0;
}
