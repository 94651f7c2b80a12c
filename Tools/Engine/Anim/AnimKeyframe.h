#pragma once
// A keyframe animation: named controllers, each a run of timed keys of one value type, held with
// their keys in one 16-byte aligned block read straight from the file.
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/VQMath.h"

class IInputStream;

class AnimKeyframe
{
public:
    enum ControllerType
    {
        Invalid = -1,
        Float = 0,
        Vector = 1,
        Color = 2,
        Transform = 3,
        ControllerTypeCount = 4,
    };

    /// The 40-byte key header of a controller as the file holds it.
    struct KeyHeader
    {
        static constexpr int kNameLength = 32;
        int type;
        int numKeys;
        char name[kNameLength];
    };
    static_assert(sizeof(KeyHeader) == 40, "a key header is 40 bytes on disc");

    struct FloatKey
    {
        float time;
        float value;
    };
    struct VectorKey
    {
        ::Vector value;
        float time;
        float pad[3];
    };
    typedef VectorKey ColorKey;
    struct TransformKey
    {
        ::Vector translation;
        Quaternion rotation;
        float time;
        float pad[3];
    };

    /// A controller record inside the block; its keys follow it. Sized to a multiple of 16 bytes so
    /// that the keys after it stay aligned.
    struct alignas(16) Controller
    {
        KeyHeader header;
        int pad4Bytes;

        int GetType() const { return header.type; }
        const char* GetName() const { return header.name; }
        int GetNumKeys() const { return header.numKeys; }
    };

    template <class Key> struct alignas(16) KeyedController : Controller
    {
        const Key* m_pKeys;
        /// The index of the first key later than `localTime`, or the last key.
        int FindKey(float localTime) const;
    };

    struct FloatController : KeyedController<FloatKey>
    {
        float GetValue(float localTime) const;
    };
    struct VectorController : KeyedController<VectorKey>
    {
        void GetValue(float localTime, ::Vector* pValue) const;
    };
    struct ColorController : KeyedController<ColorKey>
    {
        void GetValue(float localTime, ::Vector* pValue) const;
    };
    struct TransformController : KeyedController<TransformKey>
    {
        void GetValue(float localTime, Matrix* pValue) const;
    };

    AnimKeyframe();
    ~AnimKeyframe();
    AnimKeyframe(const AnimKeyframe&) = delete;
    AnimKeyframe& operator=(const AnimKeyframe&) = delete;

    /// Reads `numControllers` controllers holding `keyBlockSize` bytes of keys. A controller with
    /// no keys or of an unknown type, keys that do not fit the block, or a short stream assert
    /// and end the load with the controllers read so far.
    void Load(IInputStream* pStream, unsigned int keyBlockSize, unsigned int numControllers, const char* pType);

    int GetNumControllers() const { return m_ControllerList.GetSize(); }
    const Controller* GetController(int index) const { return m_ControllerList[index]; }
    const char* GetType() const { return m_Type; }
    /// From controller 0 only: its last key's time less its first. 0 without controllers.
    float GetDuration() const;

    /// Bytes of one key of a controller type; 0 for an unknown type.
    static int GetKeySize(int type);
    /// Bytes a controller record takes in the block.
    static constexpr int kControllerRecordSize = 64;

private:
    void Free();

    unsigned char* m_pMemoryBlock;
    char m_Type[32];
    ContainerList<const Controller*> m_ControllerList;
};
