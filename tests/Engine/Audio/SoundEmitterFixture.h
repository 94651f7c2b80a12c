#pragma once
// The sound emitters of the audio tests' level data ("SoundEmitters.bxml": Loop, Once, Stream and
// Hum) with the wave and designer databases they play from, on the audio disc.
#include "Platform/Console/DVD.h"
#include "Tools/Engine/Audio/DesignerAsset.h"
#include "Tools/Engine/Audio/SoundEmitterEntity.h"
#include "Tools/Engine/Audio/WavAsset.h"
#include "Tools/Engine/Core/Database.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryInputStream.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

class SoundEmitterFixture
{
public:
    enum
    {
        Loop,
        Once,
        Stream,
        Hum,
        Count
    };

    /// Registers the types, loads "Sounds" and "Blip" from the disc at `pDiscRoot`, then the
    /// emitters of `emittersPath` into `m_pEmitters`; false when the level data does not load.
    bool Load(const char* pDiscRoot, const std::string& emittersPath)
    {
        Asset::Register();
        WavAsset::Register();
        DesignerAsset::Register();
        SoundEmitterEntity::Register();
        DVDTestReset();
        DVDTestSetRoot(pDiscRoot);
        m_pWaves.reset(new Database);
        m_pWaves->Load("Database\\Waves", "Level");
        m_pWaves->LoadPackage("Sounds", "Level", true);
        m_pDesigner.reset(new Database);
        m_pDesigner->Load("Database\\Designer", "Level");
        m_pDesigner->LoadPackage("Blip", "Level", true);

        std::ifstream in(emittersPath, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.empty())
            return false;
        MemoryInputStream stream;
        stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
        ObjectSerializer serializer;
        if (!serializer.Load(&stream))
            return false;
        Entity* loaded[Count] = {};
        if (Entity::LoadEntities(&serializer, loaded, Count) != Count)
            return false;
        for (int i = 0; i < Count; ++i)
        {
            m_pEmitters[i] = dynamic_cast<SoundEmitterEntity*>(loaded[i]);
            if (!m_pEmitters[i])
                return false;
        }
        return true;
    }

    /// The emitters left (unbound, removed, deleted), then the databases.
    void Unload(ResourceSystem* pResources)
    {
        for (SoundEmitterEntity*& pEmitter : m_pEmitters)
            Delete(pResources, &pEmitter);
        if (m_pDesigner)
            m_pDesigner->Unload();
        if (m_pWaves)
            m_pWaves->Unload();
        m_pDesigner.reset();
        m_pWaves.reset();
        DVDTestReset();
    }

    static void Delete(ResourceSystem* pResources, SoundEmitterEntity** ppEmitter)
    {
        if (!*ppEmitter)
            return;
        (*ppEmitter)->Unbind();
        pResources->RemoveResource(*ppEmitter);
        (*ppEmitter)->Uninit();
        delete *ppEmitter;
        *ppEmitter = nullptr;
    }

    std::unique_ptr<Database> m_pWaves;
    std::unique_ptr<Database> m_pDesigner;
    SoundEmitterEntity* m_pEmitters[Count] = {};
};
