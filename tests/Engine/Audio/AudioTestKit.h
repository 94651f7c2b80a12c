#pragma once
// What the sound system's tests make in the audio kit: the designer categories the game's event
// projects name, and sound images opened from memory.
#include "Platform/FMOD/FMODBank.h"
#include "Platform/FMOD/FMODEvent.h"
#include "Tools/Engine/Foundation/Heap.h"
#include "Tools/Engine/Foundation/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

/// Loads a project that declares the categories "sfx", "music" and "ui".
inline FMOD::EventProject* LoadSoundCategories(FMOD::EventSystem* pEventSystem)
{
    const std::string text = "eventproject 1\ncategory sfx\ncategory music\ncategory ui\n";
    FMOD_EVENT_LOADINFO info = {24, static_cast<unsigned int>(text.size())};
    FMOD::EventProject* pProject = nullptr;
    EXPECT_EQ(FMOD_OK, pEventSystem->load(text.data(), &info, &pProject));
    return pProject;
}

/// A bank of one mono sound of `seconds` at `rate` frames per second, every sample `value`.
inline std::vector<uint8_t> ConstantBankImage(uint32_t seconds, int16_t value = 0, uint32_t rate = 1000)
{
    FMODBankSound sound;
    sound.name = "constant";
    sound.rate = rate;
    sound.samples.assign(static_cast<size_t>(seconds) * rate, value);
    return FMODBank_Write({sound});
}

/// Opens an image from memory as the streams are opened: looping, and without blocking unless asked.
inline FMOD::Sound* OpenMemoryStream(FMOD::System* pSystem, const std::vector<uint8_t>& image, bool nonBlocking)
{
    FMOD_CREATESOUNDEXINFO exinfo = {};
    exinfo.cbsize = 112;
    exinfo.length = static_cast<unsigned int>(image.size());
    FMOD::Sound* pSound = nullptr;
    const FMOD_MODE mode =
        FMOD_OPENMEMORY | FMOD_LOOP_NORMAL | FMOD_2D | (nonBlocking ? FMOD_MODE(FMOD_NONBLOCKING) : 0u);
    EXPECT_EQ(FMOD_OK, pSystem->createStream(reinterpret_cast<const char*>(image.data()), mode, &exinfo, &pSound));
    return pSound;
}

/// Bytes in use in the named heap.
inline unsigned long HeapBytesUsed(const char* pHeapName)
{
    Heap* pHeap = MemoryManager::Instance().GetHeap(pHeapName);
    EXPECT_NE(nullptr, pHeap) << pHeapName;
    return pHeap ? pHeap->GetSizeUsed() : 0;
}

/// Copies a text into a fixed field of a record, cut to fit.
template <size_t N> void CopyText(char (&field)[N], const char* pText)
{
    std::strncpy(field, pText, N - 1);
    field[N - 1] = '\0';
}
