/*
 * Keeps the last eight different lights in a ring: once it is full, m_NextLight is the slot of the
 * oldest.
 */
#include "Tools/Engine/Render/LightContainer.h"

#include <algorithm>

FrameLightList::FrameLightList() : m_pLights(), m_NumLights(0), m_NextLight(0) {}

void FrameLightList::AddLight(FrameLight* pLight)
{
    for (unsigned int i = 0; i < m_NumLights; ++i)
        if (m_pLights[i] == pLight)
            return;
    m_pLights[m_NextLight] = pLight;
    m_NextLight = (m_NextLight + 1) % MaxLights;
    m_NumLights = std::min<unsigned int>(m_NumLights + 1, MaxLights);
}

void FrameLightList::Clear()
{
    // Old pointers stay in the slots; only indices below the count are current.
    m_NumLights = 0;
    m_NextLight = 0;
}
