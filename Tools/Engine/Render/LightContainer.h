#pragma once
// The frame lights that reach one renderable this frame: the lights that light it and the lights
// whose projected shadow falls on it. Fixed arrays, so filling them each frame allocates nothing.
struct FrameLight;

/// Up to eight frame lights; a ninth overwrites the oldest, so a renderable keeps the last eight added.
class FrameLightList
{
public:
    enum
    {
        MaxLights = 8,
    };

    FrameLightList();
    /// Nothing when the light is already held.
    void AddLight(FrameLight* pLight);
    void Clear();
    unsigned int GetNumLights() const { return m_NumLights; }
    /// Null from MaxLights on.
    FrameLight* GetLight(unsigned int index) const { return index < MaxLights ? m_pLights[index] : nullptr; }

private:
    FrameLight* m_pLights[MaxLights];
    unsigned int m_NumLights;
    /// The slot the next light goes into.
    unsigned int m_NextLight;
};

class LightContainer
{
public:
    void ClearAll()
    {
        m_LightList.Clear();
        m_LightShadowList.Clear();
    }
    FrameLightList* GetLightList() { return &m_LightList; }
    FrameLightList* GetLightShadowList() { return &m_LightShadowList; }

private:
    FrameLightList m_LightList;
    FrameLightList m_LightShadowList;
};
