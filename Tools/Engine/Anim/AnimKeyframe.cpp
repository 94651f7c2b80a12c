/*
 * Loads timed keys from a big-endian stream into one memory block and samples them by time. Load
 * lays the block out as a 64-byte controller record, its keys, the next record, and so on, and
 * m_ControllerList holds pointers into that block. The GetValue methods share one scheme: FindKey
 * picks the key after the requested time, and the value is interpolated from the key before it, or
 * held at the first or last key outside the range. Free drops block and list together, so
 * controller pointers handed out earlier do not survive another Load.
 */
#include "Tools/Engine/Anim/AnimKeyframe.h"

#include "Tools/Engine/Data/Stream.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <cstdint>
#include <cstring>
#include <new>

// Load puts the first key exactly kControllerRecordSize bytes after the start of its record, so a
// record type that outgrew 64 bytes would have its tail overwritten by keys.
static_assert(sizeof(AnimKeyframe::FloatController) <= AnimKeyframe::kControllerRecordSize &&
                  sizeof(AnimKeyframe::TransformController) <= AnimKeyframe::kControllerRecordSize &&
                  AnimKeyframe::kControllerRecordSize % 16 == 0,
              "a controller record keeps the keys after it on a 16-byte boundary");
// Keys are read straight over these structs, so a changed member would shift every later key. A
// vector key is 16 bytes of value, 4 of time and 12 of pad.
static_assert(sizeof(AnimKeyframe::VectorKey) == 32 && sizeof(AnimKeyframe::TransformKey) == 48, "key layouts");

namespace
{
/// The file is big-endian and every field of a header or key is 4 bytes wide: swap them in place.
void SwapWords(void* pData, int numBytes)
{
    // Going through bytes and memcpy puts no alignment demand on pData. One to three bytes left
    // over at the end stay unswapped.
    unsigned char* p = static_cast<unsigned char*>(pData);
    for (int i = 0; i + 4 <= numBytes; i += 4)
    {
        const uint32_t word = Endian::ReadBigU32(p + i);
        std::memcpy(p + i, &word, 4);
    }
}

float KeyTime(const AnimKeyframe::FloatKey& key)
{
    return key.time;
}
float KeyTime(const AnimKeyframe::VectorKey& key)
{
    return key.time;
}
float KeyTime(const AnimKeyframe::TransformKey& key)
{
    return key.time;
}

void TransformAt(Matrix* pOut, const AnimKeyframe::TransformKey& key)
{
    pOut->Set(key.rotation, key.translation);
}
} // namespace

template <class Key> int AnimKeyframe::KeyedController<Key>::FindKey(float localTime) const
{
    // Needs at least one key and ascending times. With times 0, 1, 2 and localTime 1 the scan
    // passes keys 0 and 1 and returns 2, so the caller interpolates from key 1 with t = 0.
    int i = 0;
    // The negated comparison sends a NaN time to the last key, where the callers' matching test
    // returns that key's value instead of interpolating.
    while (i < header.numKeys - 1 && !(localTime < KeyTime(m_pKeys[i])))
        ++i;
    return i;
}

float AnimKeyframe::FloatController::GetValue(float localTime) const
{
    const int i = FindKey(localTime);
    // Index 0 means the time lies before the first key or there is only one key; either way no
    // earlier key exists to interpolate from.
    if (i == 0)
        return m_pKeys[0].value;
    const FloatKey& b = m_pKeys[i];
    if (!(localTime < b.time))
        return b.value;
    const FloatKey& a = m_pKeys[i - 1];
    // Here a.time <= localTime < b.time, so the divisor is above zero even when other keys share a
    // time. Times 1 and 3 with localTime 1.5 give t = 0.25.
    const float t = (localTime - a.time) / (b.time - a.time);
    return a.value + t * (b.value - a.value);
}

namespace
{
/// Vector and colour keys share a layout and an interpolation.
void VectorAt(const AnimKeyframe::KeyedController<AnimKeyframe::VectorKey>& controller, float localTime, Vector* pValue)
{
    const AnimKeyframe::VectorKey* pKeys = controller.m_pKeys;
    const int i = controller.FindKey(localTime);
    // Both ends hold their key: index 0 has no predecessor, and a time at or past the last key
    // must not extrapolate.
    if (i == 0 || !(localTime < pKeys[i].time))
    {
        *pValue = pKeys[i].value;
        return;
    }
    const AnimKeyframe::VectorKey& a = pKeys[i - 1];
    const AnimKeyframe::VectorKey& b = pKeys[i];
    Math::Lerp(pValue, a.value, b.value, (localTime - a.time) / (b.time - a.time));
}
} // namespace

void AnimKeyframe::VectorController::GetValue(float localTime, ::Vector* pValue) const
{
    VectorAt(*this, localTime, pValue);
}

void AnimKeyframe::ColorController::GetValue(float localTime, ::Vector* pValue) const
{
    VectorAt(*this, localTime, pValue);
}

void AnimKeyframe::TransformController::GetValue(float localTime, Matrix* pValue) const
{
    const int i = FindKey(localTime);
    if (i == 0 || !(localTime < m_pKeys[i].time))
    {
        TransformAt(pValue, m_pKeys[i]);
        return;
    }
    const TransformKey& a = m_pKeys[i - 1];
    const TransformKey& b = m_pKeys[i];
    const float t = (localTime - a.time) / (b.time - a.time);
    // Only translation and rotation are filled in, which is all that TransformAt reads.
    TransformKey key;
    Math::Lerp(&key.translation, a.translation, b.translation, t);
    // Not renormalised: the keys are close enough that the converter's curves stay unit length.
    Math::Lerp(&key.rotation, a.rotation, b.rotation, t);
    TransformAt(pValue, key);
}

AnimKeyframe::AnimKeyframe() : m_pMemoryBlock(nullptr), m_Type{}, m_ControllerList(8, 8, 0x7FFFFFFF) {}

AnimKeyframe::~AnimKeyframe()
{
    Free();
}

// The list goes with the block because its pointers lead into it. No destructors run: the records
// hold only plain data.
void AnimKeyframe::Free()
{
    VQfree(m_pMemoryBlock);
    m_pMemoryBlock = nullptr;
    m_ControllerList.Clear();
}

int AnimKeyframe::GetKeySize(int type)
{
    switch (type)
    {
    case Float:
        return static_cast<int>(sizeof(FloatKey));
    case Vector:
    case Color:
        return static_cast<int>(sizeof(VectorKey));
    case Transform:
        return static_cast<int>(sizeof(TransformKey));
    default:
        return 0;
    }
}

void AnimKeyframe::Load(IInputStream* pStream, unsigned int keyBlockSize, unsigned int numControllers,
                        const char* pType)
{
    Free();
    // Names longer than 31 characters are cut, and strncpy does not terminate a cut copy, hence
    // the explicit terminator.
    std::strncpy(m_Type, pType ? pType : "", sizeof(m_Type) - 1);
    m_Type[sizeof(m_Type) - 1] = '\0';

    // Sizes come from the file: refuse ones that cannot be a block rather than wrap.
    const uint64_t blockSize64 = static_cast<uint64_t>(keyBlockSize) +
                                 static_cast<uint64_t>(numControllers) * static_cast<uint64_t>(kControllerRecordSize);
    if (blockSize64 > 0x7FFFFFFFu)
    {
        VQASSERT(false, "Memory overwrite when allocating anim keyframes");
        return;
    }
    const size_t blockSize = static_cast<size_t>(blockSize64);
    if (blockSize == 0)
        return;
    m_pMemoryBlock = static_cast<unsigned char*>(VQmalloc(static_cast<unsigned long>(blockSize), __FILE__, __LINE__));
    if (!m_pMemoryBlock)
        return;
    VQASSERT((reinterpret_cast<uintptr_t>(m_pMemoryBlock) & 15) == 0,
             "Keyframe allocation must be aligned to 16 bytes");

    // `used` is the offset of the next free byte. Each pass advances it by one record and then by
    // that record's keys, both multiples of 16, which keeps every record and key run aligned.
    size_t used = 0;
    for (unsigned int c = 0; c < numControllers; ++c)
    {
        KeyHeader header;
        if (pStream->Read(&header, sizeof(header)) != static_cast<int>(sizeof(header)))
        {
            VQASSERT(false, "Memory overwrite when allocating anim keyframes");
            return;
        }
        // Only type and numKeys are numbers; swapping further would scramble the characters of the
        // name.
        SwapWords(&header, 8);
        header.name[KeyHeader::kNameLength - 1] = '\0';
        const int keySize = GetKeySize(header.type);
        if (keySize == 0)
        {
            // The key bytes cannot be skipped without knowing their size: nothing after is readable.
            VQASSERT(false, "unrecognized controller type %d", header.type);
            return;
        }
        if (header.numKeys <= 0)
        {
            VQASSERT(false, "Controller %s has no keys", header.name);
            return;
        }
        // Float keys are 8 bytes, so an odd count ends off a 16-byte boundary: 3 keys take 24
        // bytes plus 8 of padding, 32 in all. The stream carries the padding too, as it is read
        // along with the keys. The other key sizes, 32 and 48, need none.
        const size_t padding = (header.type == Float && (header.numKeys & 1)) ? 8 : 0;
        const size_t keyBytes = static_cast<size_t>(header.numKeys) * static_cast<size_t>(keySize) + padding;
        // The first test must come first: it ensures that the unsigned subtraction in the second
        // cannot wrap.
        if (used + kControllerRecordSize > blockSize || keyBytes > blockSize - used - kControllerRecordSize)
        {
            VQASSERT(false, "Memory overwrite when allocating anim keyframes");
            return;
        }

        // Every record type is the same size; construct the one of this type.
        unsigned char* pRecord = m_pMemoryBlock + used;
        std::memset(pRecord, 0, kControllerRecordSize);
        Controller* pController;
        // Points at the m_pKeys member of whichever type gets built, so the code after the switch
        // can set it without knowing the key type.
        const void** ppKeys;
        switch (header.type)
        {
        case Float:
        {
            FloatController* p = new (pRecord) FloatController();
            ppKeys = reinterpret_cast<const void**>(&p->m_pKeys);
            pController = p;
            break;
        }
        case Vector:
        {
            VectorController* p = new (pRecord) VectorController();
            ppKeys = reinterpret_cast<const void**>(&p->m_pKeys);
            pController = p;
            break;
        }
        case Color:
        {
            ColorController* p = new (pRecord) ColorController();
            ppKeys = reinterpret_cast<const void**>(&p->m_pKeys);
            pController = p;
            break;
        }
        default:
        {
            TransformController* p = new (pRecord) TransformController();
            ppKeys = reinterpret_cast<const void**>(&p->m_pKeys);
            pController = p;
            break;
        }
        }
        // Copied in after construction, because the `()` in the placement new clears the record.
        pController->header = header;
        used += kControllerRecordSize;

        unsigned char* pKeys = m_pMemoryBlock + used;
        *ppKeys = pKeys;
        if (pStream->Read(pKeys, static_cast<int>(keyBytes)) != static_cast<int>(keyBytes))
        {
            VQASSERT(false, "Memory overwrite when allocating anim keyframes");
            return;
        }
        SwapWords(pKeys, static_cast<int>(keyBytes));
        used += keyBytes;
        // Added only once its keys are completely read and swapped, so a load that stops early
        // leaves no half-filled controller in the list.
        m_ControllerList.Add(pController);
    }
    VQASSERT(used <= blockSize, "Memory overwrite when allocating anim keyframes");
}

float AnimKeyframe::GetDuration() const
{
    if (m_ControllerList.GetSize() == 0)
        return 0.0f;
    const Controller* pController = m_ControllerList[0];
    // Load refuses controllers without keys, so `last` is at least 0. A single key gives a
    // duration of 0.
    const int last = pController->header.numKeys - 1;
    switch (pController->header.type)
    {
    case Float:
    {
        const FloatKey* pKeys = static_cast<const FloatController*>(pController)->m_pKeys;
        return pKeys[last].time - pKeys[0].time;
    }
    case Vector:
    case Color:
    {
        const VectorKey* pKeys = static_cast<const VectorController*>(pController)->m_pKeys;
        return pKeys[last].time - pKeys[0].time;
    }
    case Transform:
    {
        const TransformKey* pKeys = static_cast<const TransformController*>(pController)->m_pKeys;
        return pKeys[last].time - pKeys[0].time;
    }
    default:
        VQASSERT(false, "Unrecognized keyframe value: %d", pController->header.type);
        return 0.0f;
    }
}
