/*
 * Turns the controllers of a keyframe asset into one flat byte table of values that callers read
 * by controller name. Binding an asset sizes the table from the controllers' types, and sampling
 * evaluates each controller at a time and copies the result into its slot. `CalculateKeyframes`
 * leaves absolute values in the table while `Tick` leaves changes, so what a reader gets depends
 * on which of the two ran last. The asset is looked up through its handle at each use, and without
 * one the table is empty and the duration is 0.
 */
#include "Tools/Engine/Anim/KeyframeBlendedAnim.h"

#include "Tools/Engine/Anim/AnimAsset.h"
#include "Tools/Engine/Anim/AnimKeyframe.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/Assert.h"

#include <cstring>

namespace
{
/// Bytes of a controller's slot in the value table: a float, a vector or a matrix; 0 when unknown.
int ValueSize(int type)
{
    // These sizes fix the slot layout, so they must agree with the number of bytes `Sample` and
    // `Tick` copy for the same type. A new controller type has to be added in all three switches.
    switch (type)
    {
    case AnimKeyframe::Float:
        return static_cast<int>(sizeof(float));
    case AnimKeyframe::Vector:
    case AnimKeyframe::Color:
        return static_cast<int>(sizeof(Vector));
    case AnimKeyframe::Transform:
        return static_cast<int>(sizeof(Matrix));
    default:
        return 0;
    }
}
} // namespace

// The pointers must start out null because `SetAnimAsset` frees the old tables before it builds
// new ones.
KeyframeBlendedAnim::KeyframeBlendedAnim(ResourceHandle* pAnimResourceHandle)
    : m_pAnimResourceHandle(nullptr), m_LocalTime(0.0f), m_LastLocalTime(0.0f), m_NumControllers(0),
      m_pCurrentControllerValue(nullptr), m_pControllerData(nullptr), m_pPreviousData(nullptr), m_DataSize(0)
{
    SetAnimAsset(pAnimResourceHandle);
}

KeyframeBlendedAnim::~KeyframeBlendedAnim()
{
    FreeTables();
}

// Leaves the object as if nothing were bound, which `SetAnimAsset` relies on: it may return
// straight afterwards without an asset, and otherwise adds up `m_DataSize` from 0.
void KeyframeBlendedAnim::FreeTables()
{
    delete[] m_pCurrentControllerValue;
    delete[] m_pControllerData;
    delete[] m_pPreviousData;
    m_pCurrentControllerValue = nullptr;
    m_pControllerData = nullptr;
    m_pPreviousData = nullptr;
    m_NumControllers = 0;
    m_DataSize = 0;
}

const AnimKeyframe* KeyframeBlendedAnim::GetKeyframe() const
{
    // A handle whose asset has not arrived (or is kit data) plays as an empty animation.
    if (!m_pAnimResourceHandle)
        return nullptr;
    // The cast gives null both for a resource that is absent and for one of another type, so
    // callers have a single case to test.
    const AnimAsset* pAsset = dynamic_cast<const AnimAsset*>(m_pAnimResourceHandle->m_pResource);
    return pAsset ? pAsset->GetAnimKeyframe() : nullptr;
}

void KeyframeBlendedAnim::SetAnimAsset(ResourceHandle* pAnimResourceHandle)
{
    // Only the pointer is kept, with no AddRef here and no Release in the destructor, so the
    // handle must outlive its use by this object.
    m_pAnimResourceHandle = pAnimResourceHandle;
    m_LocalTime = 0.0f;
    m_LastLocalTime = 0.0f;
    FreeTables();
    const AnimKeyframe* pKeyframe = GetKeyframe();
    if (!pKeyframe)
        return;
    m_NumControllers = pKeyframe->GetNumControllers();
    m_pCurrentControllerValue = new unsigned char*[m_NumControllers > 0 ? m_NumControllers : 1];
    // The first pass only adds up sizes, because the slots point into one block that must be
    // allocated whole. With a float followed by a transform, the total is sizeof(float) +
    // sizeof(Matrix) and the slots start at offsets 0 and sizeof(float).
    for (int i = 0; i < m_NumControllers; ++i)
    {
        const int type = pKeyframe->GetController(i)->GetType();
        VQASSERT(ValueSize(type) != 0, "Unrecognized keyframe value: %d", type);
        m_DataSize += ValueSize(type);
    }
    // The trailing parentheses zero the bytes, so a read before the first sample gives 0 for a
    // float and an all-zero matrix, not the identity, for a transform.
    m_pControllerData = new unsigned char[m_DataSize > 0 ? m_DataSize : 1]();
    m_pPreviousData = new unsigned char[m_DataSize > 0 ? m_DataSize : 1]();
    int offset = 0;
    for (int i = 0; i < m_NumControllers; ++i)
    {
        m_pCurrentControllerValue[i] = m_pControllerData + offset;
        offset += ValueSize(pKeyframe->GetController(i)->GetType());
    }
}

// Writes absolute values and leaves the object's times alone, which lets `Tick` call it twice for
// two different times.
void KeyframeBlendedAnim::Sample(float time, unsigned char* pData) const
{
    const AnimKeyframe* pKeyframe = GetKeyframe();
    if (!pKeyframe)
        return;
    // The controllers are those the table was built on: a live reload rebinds through SetAnimAsset.
    const int count =
        pKeyframe->GetNumControllers() < m_NumControllers ? pKeyframe->GetNumControllers() : m_NumControllers;
    for (int i = 0; i < count; ++i)
    {
        const AnimKeyframe::Controller* pController = pKeyframe->GetController(i);
        // The slot pointers lead into `m_pControllerData`. Taking the offset from them lets the
        // same layout address the scratch buffer as well.
        unsigned char* pSlot = pData + (m_pCurrentControllerValue[i] - m_pControllerData);
        switch (pController->GetType())
        {
        case AnimKeyframe::Float:
        {
            const float value = static_cast<const AnimKeyframe::FloatController*>(pController)->GetValue(time);
            // Slots are packed without padding, so a vector or matrix after a float may be
            // misaligned for its type. Values therefore go in and out by memcpy and not through a
            // typed pointer.
            std::memcpy(pSlot, &value, sizeof(value));
            break;
        }
        case AnimKeyframe::Vector:
        case AnimKeyframe::Color:
        {
            Vector value;
            static_cast<const AnimKeyframe::VectorController*>(pController)->GetValue(time, &value);
            std::memcpy(pSlot, &value, sizeof(value));
            break;
        }
        case AnimKeyframe::Transform:
        {
            Matrix value;
            static_cast<const AnimKeyframe::TransformController*>(pController)->GetValue(time, &value);
            std::memcpy(pSlot, &value, sizeof(value));
            break;
        }
        default:
            break;
        }
    }
}

void KeyframeBlendedAnim::CalculateKeyframes(float totalTime)
{
    // Does not touch `m_LocalTime`, so the next `Tick` goes on from its own time and overwrites
    // these values.
    Sample(totalTime, m_pControllerData);
}

void KeyframeBlendedAnim::Tick(float deltaSeconds, bool shouldLoop)
{
    m_LocalTime += deltaSeconds;
    const float duration = GetDuration();
    // With a duration of 2 and a time of 1.9, a step of 0.3 gives 2.2, which becomes 0.2 when
    // looping and is held at 2 otherwise.
    if (m_LocalTime >= duration)
    {
        if (shouldLoop)
            m_LocalTime -= duration;
        else
            m_LocalTime = duration;
    }

    const AnimKeyframe* pKeyframe = GetKeyframe();
    if (pKeyframe && m_NumControllers > 0)
    {
        // Both times are sampled afresh because the table still holds the differences of the last
        // tick, which cannot serve as the earlier values. Once a clip that does not loop rests at
        // its end, both times are equal and the changes come out as zero.
        Sample(m_LastLocalTime, m_pPreviousData);
        Sample(m_LocalTime, m_pControllerData);
        for (int i = 0; i < m_NumControllers && i < pKeyframe->GetNumControllers(); ++i)
        {
            const ptrdiff_t offset = m_pCurrentControllerValue[i] - m_pControllerData;
            unsigned char* pNow = m_pControllerData + offset;
            const unsigned char* pBefore = m_pPreviousData + offset;
            switch (pKeyframe->GetController(i)->GetType())
            {
            case AnimKeyframe::Float:
            {
                float a, b;
                std::memcpy(&a, pBefore, sizeof(a));
                std::memcpy(&b, pNow, sizeof(b));
                // A value of 2 before and 2.5 now leaves 0.5 in the table.
                b -= a;
                std::memcpy(pNow, &b, sizeof(b));
                break;
            }
            case AnimKeyframe::Vector:
            case AnimKeyframe::Color:
            {
                Vector a, b;
                std::memcpy(&a, pBefore, sizeof(a));
                std::memcpy(&b, pNow, sizeof(b));
                b.Set(b.vector.x - a.vector.x, b.vector.y - a.vector.y, b.vector.z - a.vector.z,
                      b.constant - a.constant);
                std::memcpy(pNow, &b, sizeof(b));
                break;
            }
            case AnimKeyframe::Transform:
            {
                Matrix a, b, inverse, change;
                std::memcpy(&a, pBefore, sizeof(a));
                std::memcpy(&b, pNow, sizeof(b));
                Math::Inverse(&inverse, a);
                // The change of a transform is the new matrix combined with the inverse of the old
                // one, not a subtraction. A transform that did not move gives the identity, and
                // the old matrix must be invertible.
                Math::Multiply(&change, b, inverse);
                std::memcpy(pNow, &change, sizeof(change));
                break;
            }
            default:
                break;
            }
        }
    }
    // Moves on even when nothing was sampled, so the next change is measured from this tick.
    m_LastLocalTime = m_LocalTime;
}

// Compares names exactly, case included, and the first match wins when two controllers share a
// name. A null name or an asset that is not there ends in the same assert and -1 as an unknown
// name.
int KeyframeBlendedAnim::FindController(const char* pName) const
{
    const AnimKeyframe* pKeyframe = GetKeyframe();
    if (pKeyframe && pName)
        for (int i = 0; i < m_NumControllers && i < pKeyframe->GetNumControllers(); ++i)
            if (std::strcmp(pKeyframe->GetController(i)->GetName(), pName) == 0)
                return i;
    VQASSERT(false, "%s was not found in the keyframe animation", pName ? pName : "(null)");
    return -1;
}

bool KeyframeBlendedAnim::GetValueFloat(const char* pName, float* pValue) const
{
    const int index = FindController(pName);
    if (index < 0)
        return false;
    // The controller's type is not checked here. A float is the smallest known slot, so the read
    // stays inside a vector or matrix slot too and returns its first bytes.
    std::memcpy(pValue, m_pCurrentControllerValue[index], sizeof(float));
    return true;
}

bool KeyframeBlendedAnim::GetValueMatrix(const char* pName, Matrix* pValue) const
{
    const int index = FindController(pName);
    if (index < 0)
        return false;
    // A smaller slot would be read past its end.
    const int type = GetKeyframe()->GetController(index)->GetType();
    if (type != AnimKeyframe::Transform)
    {
        VQASSERT(false, "%s is not a transform in the keyframe animation", pName);
        return false;
    }
    std::memcpy(pValue, m_pCurrentControllerValue[index], sizeof(Matrix));
    return true;
}

void KeyframeBlendedAnim::Blend(const IBlendedAnim*, const IBlendedAnim*, float)
{
    VQASSERT(false, "Blending is not yet supported across multiple keyframed animations");
}

AnimTreeNodes::IBlendedAnim* KeyframeBlendedAnim::Copy()
{
    // The copy shares the handle but starts at time 0 with a zeroed table, as the current time and
    // values are not carried over. The caller owns the new object.
    return new KeyframeBlendedAnim(m_pAnimResourceHandle);
}

void KeyframeBlendedAnim::ExtractMotion()
{
    VQASSERT(false, "Keyframe animations do not have individual delta frames");
}

const hkQsTransform* KeyframeBlendedAnim::GetDeltaFrame() const
{
    VQASSERT(false, "Keyframe animations do not have individual delta frames");
    return nullptr;
}

void KeyframeBlendedAnim::GetDeltaFrame(float, float, hkQsTransform*)
{
    VQASSERT(false, "KeyframeBlendedAnim::GetDeltaFrame - start/end frame version of GetDeltaFrame unsupported for "
                    "KeyFrameAnims.\n");
}

hkQsTransform* KeyframeBlendedAnim::WriteDeltaFrame()
{
    VQASSERT(false, "Keyframe animations do not have individual delta frames");
    return nullptr;
}

float KeyframeBlendedAnim::GetDuration()
{
    const AnimKeyframe* pKeyframe = GetKeyframe();
    // With a duration of 0, a `Tick` forward that does not loop holds the local time at 0.
    return pKeyframe ? pKeyframe->GetDuration() : 0.0f;
}
