#pragma once
// Stand-in for the animation subsystem's evaluator of a keyframe animation asset, until that
// subsystem lands: it serves clips that tests set in code, keyed by the asset's id. Each controller
// holds keys at times; a value between two keys is interpolated linearly (a matrix element by
// element), a time outside the keys gives the nearest key. An asset without a clip has length 0
// and no controllers. Main thread only.
#include "Tools/Engine/Foundation/VQMath.h"

#include <string>
#include <vector>

class ResourceHandle;
class ResourceID;

/// One animation as tests describe it: its length and its float and matrix controllers.
struct KeyframeClip
{
    struct FloatKey
    {
        float m_Time;
        float m_Value;
    };
    struct MatrixKey
    {
        float m_Time;
        Matrix m_Value;
    };
    struct FloatController
    {
        std::string m_Name;
        std::vector<FloatKey> m_Keys;
    };
    struct MatrixController
    {
        std::string m_Name;
        std::vector<MatrixKey> m_Keys;
    };

    float m_Duration = 0.0f;
    std::vector<FloatController> m_Floats;
    std::vector<MatrixController> m_Matrices;
};

class KeyframeBlendedAnim
{
public:
    /// The clip set for the asset's id (none for a null handle).
    explicit KeyframeBlendedAnim(ResourceHandle* pAnimation);

    /// Seconds.
    float GetDuration() const { return m_Clip.m_Duration; }
    /// Evaluates every controller at that time.
    void CalculateKeyframes(float seconds) { m_Time = seconds; }
    /// False, and the output untouched, for a controller the clip lacks.
    bool GetValueFloat(const char* pController, float* pValue) const;
    bool GetValueMatrix(const char* pController, Matrix* pValue) const;

    /// Test control: the clip every evaluator made afterwards on that asset uses.
    static void TestSetClip(const ResourceID& asset, const KeyframeClip& clip);
    static void TestClearClips();

private:
    KeyframeClip m_Clip;
    float m_Time;
};
