// Reads arbitrary bytes as a keyframe animation file, samples every controller at a few times and
// frees it. Kit data is read as keyframes (its type is changed), since the kit has its own target.
// Asserts are answered Continue: only crashes, hangs, leaks and reads out of bounds count as findings.
#include "Tools/Engine/Anim/AnimAsset.h"
#include "Tools/Engine/Anim/AnimKeyframe.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
AssertAction ContinueQuietly(const AssertReport&)
{
    return AssertAction_Continue;
}

void Sample(const AnimKeyframe& keys, float time)
{
    for (int i = 0; i < keys.GetNumControllers(); ++i)
    {
        const AnimKeyframe::Controller* pController = keys.GetController(i);
        Vector v;
        Matrix m;
        switch (pController->GetType())
        {
        case AnimKeyframe::Float:
            static_cast<const AnimKeyframe::FloatController*>(pController)->GetValue(time);
            break;
        case AnimKeyframe::Vector:
            static_cast<const AnimKeyframe::VectorController*>(pController)->GetValue(time, &v);
            break;
        case AnimKeyframe::Color:
            static_cast<const AnimKeyframe::ColorController*>(pController)->GetValue(time, &v);
            break;
        default:
            static_cast<const AnimKeyframe::TransformController*>(pController)->GetValue(time, &m);
            break;
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetAssertCaptureHook(ContinueQuietly);
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    ProfilerProbes::Instance().Init();
    ResourceSystem::Instance()->Init();
    Asset::Register();
    AnimAsset::Register();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 0x100000)
        return 0;
    std::vector<char> bytes(data, data + size);
    if (bytes.size() >= 26 && std::memcmp(bytes.data() + 20, "Havok", 6) == 0)
        bytes[20] = 'h';
    MemoryInputStream stream;
    stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    ObjectSerializer serializer;
    serializer.Wrap(&stream);
    AnimAsset asset;
    asset.Resource::Init("Fuzz", false);
    asset.Init(&serializer);
    if (const AnimKeyframe* pKeys = asset.GetAnimKeyframe())
    {
        const float duration = pKeys->GetDuration();
        for (float t : {-1.0f, 0.0f, 0.5f * duration, duration, duration + 1.0f})
            Sample(*pKeys, t);
    }
    asset.Uninit();
    return 0;
}
