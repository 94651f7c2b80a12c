/*
 * Keeps keyframe clips in one process-wide list and interpolates their controllers on demand. A
 * clip is filed under the text of its asset's id and copied into each evaluator at construction,
 * so clips set or cleared later do not reach evaluators already made. Setting the time evaluates
 * nothing; each getter call does its own search and interpolation through Bracket.
 */
#include "Tools/Engine/Core/KeyframeBlendedAnim.h"

#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceID.h"

#include <utility>

namespace
{
std::vector<std::pair<std::string, KeyframeClip>>& Clips()
{
    static std::vector<std::pair<std::string, KeyframeClip>> s_Clips;
    return s_Clips;
}

/// The two keys around `time` and the fraction between them; false without keys.
template <class Key> bool Bracket(const std::vector<Key>& keys, float time, const Key** ppA, const Key** ppB, float* pT)
{
    if (keys.empty())
        return false;
    // Keys must be in ascending time order, since the scan stops at the first key at or after
    // `time`. With keys at 0 and 2, time 0.5 gives next = 1 and a fraction of 0.5 / 2 = 0.25.
    size_t next = 0;
    while (next < keys.size() && keys[next].m_Time < time)
        ++next;
    if (next == 0 || next == keys.size())
    {
        *ppA = *ppB = &keys[next == 0 ? 0 : keys.size() - 1];
        *pT = 0.0f;
        return true;
    }
    *ppA = &keys[next - 1];
    *ppB = &keys[next];
    float span = (*ppB)->m_Time - (*ppA)->m_Time;
    *pT = span > 0.0f ? (time - (*ppA)->m_Time) / span : 0.0f;
    return true;
}
} // namespace

KeyframeBlendedAnim::KeyframeBlendedAnim(ResourceHandle* pAnimation) : m_Time(0.0f)
{
    if (!pAnimation)
        return;
    std::string id = pAnimation->GetResourceID().ToString();
    for (const auto& entry : Clips())
        if (entry.first == id)
            m_Clip = entry.second;
}

bool KeyframeBlendedAnim::GetValueFloat(const char* pController, float* pValue) const
{
    for (const KeyframeClip::FloatController& controller : m_Clip.m_Floats)
    {
        const KeyframeClip::FloatKey *pA, *pB;
        float t;
        // A controller without keys counts as missing: Bracket fails and the search goes on.
        if (controller.m_Name != pController || !Bracket(controller.m_Keys, m_Time, &pA, &pB, &t))
            continue;
        *pValue = Math::Lerp(pA->m_Value, pB->m_Value, t);
        return true;
    }
    return false;
}

bool KeyframeBlendedAnim::GetValueMatrix(const char* pController, Matrix* pValue) const
{
    for (const KeyframeClip::MatrixController& controller : m_Clip.m_Matrices)
    {
        const KeyframeClip::MatrixKey *pA, *pB;
        float t;
        if (controller.m_Name != pController || !Bracket(controller.m_Keys, m_Time, &pA, &pB, &t))
            continue;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                pValue->matrix[r][c] = Math::Lerp(pA->m_Value.matrix[r][c], pB->m_Value.matrix[r][c], t);
        return true;
    }
    return false;
}

void KeyframeBlendedAnim::TestSetClip(const ResourceID& asset, const KeyframeClip& clip)
{
    std::string id = asset.ToString();
    for (auto& entry : Clips())
    {
        // Replacing in place keeps one entry per id, so the constructor's scan has a single match.
        if (entry.first == id)
        {
            entry.second = clip;
            return;
        }
    }
    Clips().emplace_back(id, clip);
}

void KeyframeBlendedAnim::TestClearClips()
{
    Clips().clear();
    // Clearing keeps the vector's capacity; this asks for that memory back too.
    Clips().shrink_to_fit();
}
