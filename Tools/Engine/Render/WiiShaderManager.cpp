/*
 * Holds one table of shaders that live for the whole program, and hands them out by name or index.
 * Instance gives the single manager; the first lookup by name, or an explicit Initialize, has
 * StoreShaders fill the table and then initialises the entries. Lookup by index does not fill it,
 * so it returns null until then.
 */
#include "Tools/Engine/Render/WiiShaderManager.h"

#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Render/WiiDebugGraphicsShader.h"
#include "Tools/Engine/Render/WiiDefaultIconShader.h"
#include "Tools/Engine/Render/WiiDefaultShader.h"
#include "Tools/Engine/Render/WiiParticleShader.h"
#include "Tools/Engine/Render/WiiShadowShaders.h"

#include <cstring>

namespace
{
WiiDefaultIconShader s_DefaultIconShader;
WiiDebugGraphicsShader s_DebugGraphicsShader;
WiiParticleShader s_ParticleShader;
} // namespace

WiiShaderManager* WiiShaderManager::Instance()
{
    static WiiShaderManager s_Instance;
    return &s_Instance;
}

WiiShaderManager::WiiShaderManager() : m_pShaders(), m_Initialized(false) {}

int WiiShaderManager::StoreShaders()
{
    // The default shader must stay first, since GetShader falls back to slot 0.
    WiiBaseShader* const shaders[] = {WiiDefaultShader::Instance(),      &s_DefaultIconShader,    &s_DebugGraphicsShader,
                                      WiiShadowCasterShader::Instance(), WiiShadowReceiverShader::Instance(), &s_ParticleShader};
    int count = 0;
    // Entries beyond ShaderCount are not stored, but the returned length still counts them: seven
    // would store six and return 7, which trips the assert in Initialize.
    for (WiiBaseShader* pShader : shaders)
        if (count < ShaderCount)
            m_pShaders[count++] = pShader;
    return static_cast<int>(sizeof(shaders) / sizeof(shaders[0]));
}

void WiiShaderManager::Initialize()
{
    if (m_Initialized)
        return;
    int count = StoreShaders();
    VQASSERT(count == ShaderCount, "A new shader has been created and not properly placed in WiiShaderManager");
    for (int i = 0; i < ShaderCount; ++i)
        if (m_pShaders[i])
            m_pShaders[i]->Initialize();
    m_Initialized = true;
}

WiiBaseShader* WiiShaderManager::GetShader(const char* pName)
{
    // A material may load before the renderer's Init in a tool or test: fill the slots first.
    if (!m_Initialized)
        Initialize();
    // A null name matches no slot and takes the fallback.
    for (int i = 0; i < ShaderCount; ++i)
        if (m_pShaders[i] && pName && std::strcmp(m_pShaders[i]->GetName(), pName) == 0)
            return m_pShaders[i];
    StatusPrintf(SU_Engine, SI_Error, "WiiShaderManager: %s shader not found, reverting to %s shader\r\n",
                 pName ? pName : "", m_pShaders[0]->GetName());
    return m_pShaders[0];
}
