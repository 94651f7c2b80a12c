#pragma once
// The six shaders, in a fixed order, resolved by name when a material loads. Slot 0 ("Default") is
// also the fallback for a name no shader answers to. Filled once by the renderer's Init, before the
// first material loads.
class WiiBaseShader;

class WiiShaderManager
{
public:
    enum
    {
        ShaderCount = 6,
    };

    static WiiShaderManager* Instance();
    /// Stores the six shaders and initialises each in order; repeated calls do nothing more.
    void Initialize();
    /// The first shader of that exact name; otherwise logs and returns shader 0. Never null.
    WiiBaseShader* GetShader(const char* pName);
    WiiBaseShader* GetShader(int index) const
    {
        return index >= 0 && index < ShaderCount ? m_pShaders[index] : nullptr;
    }

private:
    WiiShaderManager();
    /// Stores the shaders, returning how many; checked against ShaderCount.
    int StoreShaders();

    WiiBaseShader* m_pShaders[ShaderCount];
    bool m_Initialized;
};
