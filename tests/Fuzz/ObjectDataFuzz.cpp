// Loads arbitrary bytes as editor object data and as a registry file: walks every object through
// the object serializer's enumerations and typed reads (and every "System.Byte[]" blob through a
// platform stream), then loads the bytes into the registry and drops what the load made. Asserts
// are answered Continue: only crashes, hangs and reads out of bounds count as findings.
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/PlatformStream.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/BoundingVolume.h"
#include "Tools/Engine/Foundation/Spline.h"
#include "Tools/Engine/Foundation/VQMath.h"

#include <cstdint>
#include <vector>

namespace
{
// Each input is parsed twice from one private copy of its bytes. The first pass loads an object
// tree and recurses through it, trying every typed read under a fixed set of names at each object.
// The second pass hands the same bytes to the registry singleton, which outlives the input, so its
// handles are freed before returning.
AssertAction ContinueQuietly(const AssertReport&)
{
    return AssertAction_Continue;
}

// Used both as field names and as child list names, so one name is read as every type and also
// enumerated.
const char* const kNames[] = {"Name", "Data", "Values", "Keys", "ResourceData", "Vertices", "Shape", "Value"};

void ReadFields(ObjectSerializer& serializer)
{
    for (const char* pName : kNames)
    {
        // Declared afresh for each name, so nothing read under one name carries over to the next.
        int i = 0;
        unsigned int u = 0;
        float f[3];
        bool b = false;
        char text[16];
        Matrix m;
        Vector v(0.0f, 0.0f, 0.0f, 0.0f);
        ResourceID id;
        serializer.ReadInt(pName, &i);
        serializer.ReadUInt(pName, &u);
        serializer.ReadFloat(pName, f);
        serializer.ReadBool(pName, &b);
        serializer.ReadString(pName, text, sizeof(text));
        serializer.ReadMatrix(pName, &m);
        serializer.ReadColor(pName, &v);
        serializer.ReadVector(pName, &v);
        serializer.ReadResourceID(pName, &id);
        serializer.ReadFloatArray(pName, f, 3);
        serializer.GetNumVectors(pName);
        serializer.GetEnumPointer(pName);
        Volume volume;
        BoundingVolume bounds;
        serializer.ReadVolume(pName, &volume);
        serializer.ReadBoundingVolume(pName, &bounds);
        const void* pData = nullptr;
        int size = 0;
        if (serializer.GetBytes(pName, &pData, &size) && size > 0)
        {
            PlatformStream stream(pData, static_cast<u32>(size));
            char name[37];
            int flag = 0;
            // Results are not checked between these reads, so a short blob also exercises reads
            // made after the data has run out.
            stream.Get(&id, 1);
            stream.GetString(name, sizeof(name));
            stream.Get(&flag, 1);
            stream.Get(f, 1);
        }
    }
}

// Objects at depths 0 to 8 have their fields read, but depth 8 opens no lists. With 8 names and at
// most 16 children each, an object leads to at most 128 recursive calls.
void Walk(ObjectSerializer& serializer, int depth)
{
    ReadFields(serializer);
    if (depth >= 8)
        return;
    for (const char* pName : kNames)
    {
        serializer.EnumChildren(pName);
        for (int i = 0; i < 16 && serializer.EnumNext(); ++i)
        {
            ResourceID id;
            bool b = false;
            serializer.ReadResourceID(&id);
            serializer.ReadBool(&b);
            Walk(serializer, depth + 1);
        }
        // Also reached when the 16-child cap stops the loop early, so the list is closed before
        // the caller resumes its own enumeration.
        serializer.EnumEnd();
    }
}

void DropUnreferencedLoads()
{
    Registry* pRegistry = Registry::Instance();
    // Handles are gathered under the lock and freed after it, so no entry is removed while the
    // enumeration is running.
    std::vector<RegistryHandle*> loaded;
    pRegistry->Lock();
    pRegistry->EnumReset();
    while (RegistryHandle* pHandle = pRegistry->EnumNext())
        loaded.push_back(pHandle);
    pRegistry->Unlock();
    for (RegistryHandle* pHandle : loaded)
        pRegistry->FreeHandle(pHandle);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_Initialized = []
    {
        SetAssertCaptureHook(ContinueQuietly);
        return true;
    }();
    (void)s_Initialized;
    // The 1 MiB cap also keeps the size casts to int in range.
    if (size == 0 || size > 0x100000)
        return 0;
    std::vector<char> bytes(data, data + size);
    {
        MemoryInputStream stream;
        stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
        ObjectSerializer serializer;
        if (serializer.Load(&stream))
        {
            Walk(serializer, 0);
            // Walk has closed every list it opened, so this read is made back at the root.
            Spline spline;
            serializer.ReadSpline("Path", &spline);
        }
    }
    // A new stream starts again at byte 0, whatever the first pass consumed.
    MemoryInputStream stream;
    stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    Registry::Instance()->Load(&stream);
    // Runs whatever Load returned, so values from a partly read file are dropped too.
    DropUnreferencedLoads();
    return 0;
}
