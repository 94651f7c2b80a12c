#pragma once
// The console's home-button menu while it is open: the library's data, the controller data it is
// fed every menu frame, and the sound and drawing around it. Main thread only.
#include "Platform/Console/HBM.h"
#include "Platform/Console/KPAD.h"
#include "Platform/Console/MEM.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <atomic>

/// Registry `Game\AllowHBM`: whether Home opens the menu (false: the ban icon, when allowed).
class RegistryBool;
extern RegistryBool g_AllowHBM;

/// Reads a whole disc file into a block of the current heap, its length rounded up to 32 bytes and
/// the padding zeroed; the rounded size goes through `pSize` when given. A missing file asserts and
/// gives null with size 0.
void* LoadFile(const char* pPath, unsigned long* pSize);

/// What the menu reads from the remotes each menu frame, and the library's input record made of it.
struct ControllerData
{
    unsigned long m_PadType[4];
    long m_KPadReadResult[4];
    long m_PadResult[4];
    KPADStatus m_KPadStatus[4][16];
    HBMControllerData m_HBMControllerData;
};

class WiiHBM
{
public:
    WiiHBM();
    ~WiiHBM();
    WiiHBM(const WiiHBM&) = delete;
    WiiHBM& operator=(const WiiHBM&) = delete;

    /// Loads the menu's files and creates the library's menu and sound, all on the current heap.
    /// Without the layout, message or config file the menu is not created.
    void AllocateResources();
    /// Frees what AllocateResources loaded; the next AllocateResources loads the files again.
    void ReleaseResources();
    /// The data info for the console's language, aspect and video format, with the files loaded.
    void InitializeHBMDataInfo(HBMDataInfo& info);
    /// Marks the menu open; Initialize runs on the next pass of the engine's menu loop.
    void Activate() { m_IsActive.store(true, std::memory_order_release); }
    void Initialize();
    /// One menu frame; false once the library closed the menu (or left the game).
    bool Tick(float deltaSeconds);
    void ReadControllerData();
    void Render();
    void BeginScene();
    void EndScene();
    void Uninitialize();
    /// Any thread (the remote library's callbacks ask it).
    bool IsActive() const { return m_IsActive.load(std::memory_order_acquire); }
    bool IsInitialized() const { return m_IsInitialized; }
    /// The library's menu exists (its files were loaded).
    bool IsCreated() const { return m_IsCreated; }

    /// The library's allocator: blocks of the heap "HBM", tracked as "WiiHomeButtonMenu".
    static void* AllocMemory(MEMAllocator* pAllocator, u32 size);
    static void FreeMemory(MEMAllocator* pAllocator, void* pBlock);

    const HBMDataInfo& GetDataInfo() const { return m_HBMDataInfo; }
    ControllerData* GetInputData() { return m_pInputData; }
    /// Test control: replaces the controller data (not owned; null is allowed).
    void TestSetInputData(ControllerData* pData)
    {
        if (m_OwnsInputData)
            VQfree(m_pInputData);
        m_pInputData = pData;
        m_OwnsInputData = false;
    }

private:
    HBMDataInfo m_HBMDataInfo;
    MEMAllocator m_Allocator;
    ControllerData* m_pInputData;
    void* m_pSoundBuf;
    void* m_pSoundData;
    void* m_pMem;
    /// Where the menu's frames are copied when there is no renderer to take them.
    void* m_pOwnFrontBuffer;
    std::atomic<bool> m_IsActive;
    bool m_IsInitialized;
    bool m_IsCreated;
    bool m_DrawpadWasDown;
    bool m_InputWasSuspended;
    bool m_PauseSoundStateBeforeHBM;
    bool m_OwnsInputData;
};
