#pragma once
// An accelerometer (the remote's or the Nunchuk's): repairs readings that hit the sensor's range
// limit, keeps a history of samples and of strong movements as directions, and detects shakes.
#include "Tools/Engine/Foundation/ContainerRingBuffer.h"
#include "Tools/Engine/Input/VIRingBufferItems.h"
#include "Tools/Engine/Input/VIState.h"

/// What impulse detection found.
struct VIImpulseData
{
    VIImpulseData() : m_ImpulseDirection(VIDirection_Center), m_ImpulseDetected(0) {}

    /// The position of the highest set bit: Left 0, Right 1, Up 2, Down 3, In 4, Out 5, and 0 for
    /// Center. A value above VIDirection_Out (or a negative one) asserts and still answers that
    /// position, up to 31; callers that index tables with it check the range.
    static int GetIndex(VIDirection direction);

    /// The direction bits of the detected swing.
    VIDirection m_ImpulseDirection;
    /// Non-zero when an impulse was found.
    int m_ImpulseDetected;
};

class VIMotionSensorState final : public VIState
{
public:
    // The impulse detector's constants.
    /// Samples an axis's detection holds back a weaker detection that another axis nearly matched.
    static const int waitSamples = 8;
    /// Most samples between the two extremes of one swing.
    static const int sampleWindow = 25;
    /// Another axis's spread, in thresholds, from which a weak swing waits.
    static const float waitDiffThreshold;
    /// A swing of this many thresholds never waits.
    static const float waitOverrideThreshold;
    /// Clipped samples over which the clip repair's estimate settles.
    static const int numEstimatesToPerform = 6;

    /// Histories of RING_BUFFER_SIZE_CONTINUOUS samples.
    VIMotionSensorState();
    explicit VIMotionSensorState(int historyCapacity);

    /// Stores one reading, `age` seconds old, after repairing clipped axes; a fast, strong reading
    /// also goes into the direction history, any other one becomes m_StillAcc.
    void SetMotionSensorData(VIMotionSensorData sample, float age);

    void PrepareForTick() override;
    void Clear() override;
    bool RecognizePattern(const char* pPattern, float timeSpan, int exactMatch, int minSamples) override;

    /// The thresholds of a direction item: speed strictly above, magnitude at or above.
    void SetMotionSensorParams(float minSpeed, float minMagnitude);
    /// The sensor's range limit in g; clears the state.
    void SetMaxResolution(float maxResolution);

    VIMotionSensorData GetMotionSensorData() const { return m_MotionSensorData; }
    /// The members as stored: the vector is not multiplied by the magnitude.
    void GetMotionSensorData(float& x, float& y, float& z, float& speed, float& magnitude) const;
    void GetMotionSensorData(float* pVector, float& speed, float& magnitude) const;
    /// The sample's acceleration per axis (vector times magnitude).
    static void MapInputToBaseData(const VIMotionSensorData& sample, float& x, float& y, float& z);

    bool GetMotionSensorData(VIMotionSensorDataRingBufferItem* pOut, int maxCount, int count) const;
    bool GetMotionSensorDataFromTimeSpan(VIMotionSensorDataRingBufferItem* pOut, int maxCount, float timeSpan) const;

    /// The direction item the sample would make, without storing it; false, leaving `out` alone,
    /// when the sample is too slow or too weak.
    bool CreateDiagnosticDirItem(VIMotionSensorData sample, float age, VIDirectionRingBufferItem& out) const;

    /// Shake detection over the samples of the last `timeSpan` seconds, with the swing threshold of
    /// `sensitivity` (GetImpulseSensitivity). An ignored axis neither fires nor vetoes.
    VIImpulseData GetImpulses(float timeSpan, float sensitivity, int ignoreX = 0, int ignoreY = 0, int ignoreZ = 0);

    /// Test control: the detector fixes its start amplitudes on its first call of the run; the next
    /// call fixes them again.
    static void TestResetImpulseAmplitudes();

    VIMotionSensorData m_MotionSensorData;
    ContainerRingBuffer<VIMotionSensorDataRingBufferItem> m_MotionSensorDataRingBuffer;
    ContainerRingBuffer<VIDirectionRingBufferItem> m_DirectionRingBuffer;
    float m_MinRecordSpeed;
    float m_MinRecordMag;
    float m_MaxResolution;
    /// The acceleration (x, y, z) of the latest sample that made no direction item.
    float m_StillAcc[3];

private:
    bool MakesDirectionItem(const VIMotionSensorData& sample) const;
    void PreprocessMotionSensorData(VIMotionSensorData* pSample) const;
    float EstimateAcc(int axis, const VIMotionSensorData& sample) const;
    float EstimateAccX(const VIMotionSensorData& sample) const { return EstimateAcc(0, sample); }
    float EstimateAccY(const VIMotionSensorData& sample) const { return EstimateAcc(1, sample); }
    float EstimateAccZ(const VIMotionSensorData& sample) const { return EstimateAcc(2, sample); }
    float InterpolateAccValue(float a, float b, float c, int numClipped) const;
};

/// The accelerometer direction of an acceleration: Center for (0, 0, 0); otherwise each component
/// of the unit vector beyond 0.4 adds its direction (x Right/Left, y Down/Up, z Out/In).
VIDirection ConvertAccToDir(float x, float y, float z);

/// The swing threshold in g of a sensitivity: ImpulseSensitivityMin + s * (Max - Min), from the
/// registry key Input\MotionSensor.
float GetImpulseSensitivity(float sensitivity);
