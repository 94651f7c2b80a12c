// One tick of 10,000 live particles (ten world-space 2-D elements of 1,000 with gravity and drag,
// colour and size over life and a four-frame flip book), against its peer: a flat loop doing the same
// per-particle arithmetic (ageing, Euler step, rotation drag, colour and size keys, flip book) over a
// plain array. The goal is at most twice the flat loop's time.
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Effects/Effect.h"
#include "Tools/Engine/Effects/EffectAsset.h"
#include "Tools/Engine/Effects/EffectElementData.h"
#include "Tools/Engine/Effects/ParticleSystemElement2D.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Ten elements of 1,000 particles give 10,000; BM_FlatLoop sizes its array from the same two
// constants, so both sides stay equal when either changes.
const int kElements = 10;
const int kParticlesEach = 1000;
const float kTick = 1.0f / 30.0f;

// Sets the behaviour whose cost is measured. BM_FlatLoop repeats these figures as its own literals
// (gravity, drag, rotation drag, fades, size keys, colours, aspect ratio), so a change here has to
// be made there too or the two times no longer describe the same work.
void Describe(Effects::ParticleSystem2DElementData* pData, const Effects::EffectAssetData& asset)
{
    pData->m_PlayCount = 1;
    pData->m_DurationMin = pData->m_DurationMax = 1.0e6f;
    // With a zero rate, the particles come from the EmitParticle loop in Scene, which fills the
    // element before timing starts.
    pData->m_EmissionRateMin = pData->m_EmissionRateMax = 0.0f;
    // Long enough that nobody dies while the benchmark runs.
    pData->m_LifeSpanMin = 5.0e5f;
    pData->m_LifeSpanMax = 1.0e6f;
    pData->m_MaxParticles = kParticlesEach;
    pData->m_EmitterVolume = Vector(10.0f, 10.0f, 10.0f);
    pData->m_EmissionSpeedMin = 1.0f;
    pData->m_EmissionSpeedMax = 3.0f;
    pData->m_EmissionSpeedRange = 2.0f;
    pData->m_EmissionCone = 0.5f;
    pData->m_ForceGravity = Vector(0.0f, -9.8f, 0.0f);
    pData->m_ForceDrag = 0.1f;
    pData->m_RotationSpeedMin = -0.1f;
    pData->m_RotationSpeedMax = 0.1f;
    pData->m_RotationDrag = 0.05f;
    // Fractions of a particle's life. The flat loop turns them into thresholds on remaining life:
    // for a life of 1000, fading in lasts until 800 is left and fading out starts at 300.
    pData->m_FadeIn = 0.2f;
    pData->m_FadeOut = 0.3f;
    pData->m_SizeStartMin = 0.5f;
    pData->m_SizeStartMax = 1.0f;
    pData->m_SizeMidMin = pData->m_SizeMidMax = 2.0f;
    pData->m_SizeEndMin = pData->m_SizeEndMax = 0.5f;
    pData->m_SizeMidRatioMarker = 0.4f;
    pData->m_AspectRatio = 1.5f;
    pData->m_Color1 = Vector(1.0f, 0.0f, 0.0f, 0.0f);
    pData->m_Color2 = Vector(1.0f, 1.0f, 0.0f, 1.0f);
    pData->m_Color3 = Vector(0.0f, 1.0f, 1.0f, 0.5f);
    pData->m_Color4 = Vector(0.0f, 0.0f, 1.0f, 0.0f);
    // Four frames at 10 frames a second.
    pData->m_FrameSet = asset.GetFrameSet(0)->GetFrameSetID();
}

/// An effect built by hand around the fixture's data (not owned), with its render lists.
class BenchEffect : public Effects::Effect
{
public:
    explicit BenchEffect(Effects::EffectAssetData* pData)
    {
        m_pEffectAssetDataCopy = pData;
        CreateRenderLists();
    }
    // Runs before the base destructor, which therefore finds null here instead of a pointer to
    // data that the Scene holds by value.
    ~BenchEffect() override { m_pEffectAssetDataCopy = nullptr; }
};

/// The effect's frame sets from the particle fixture, and ten full elements.
struct Scene
{
    // The order matters: thread identity and the resource system come first, then the types, then
    // the asset, and last the elements that take pointers to the asset, their data and the effect.
    Scene()
    {
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
        Engine::Instance()->TestSetInRenderSafeBlock(true);
        ResourceSystem::Instance()->Init();
        Asset::Register();
        Effects::EffectAsset::Register();
        std::ifstream in(VQ_BENCH_FIXTURE, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        MemoryInputStream stream;
        // The stream is given the vector's own memory; bytes is declared earlier and so outlives
        // both the stream and the serializer.
        stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
        ObjectSerializer serializer;
        serializer.Wrap(&stream);
        m_Asset.Init(&serializer);
        m_pEffect.reset(new BenchEffect(&m_Asset));
        for (int e = 0; e < kElements; ++e)
        {
            // Each description has its own allocation, so when m_Data grows just the unique_ptrs
            // move and the raw pointer given to Initialize below stays valid.
            m_Data.emplace_back(new Effects::ParticleSystem2DElementData);
            Describe(m_Data.back().get(), m_Asset);
            auto* pElement = new Effects::ParticleSystemElement2D(nullptr);
            pElement->Initialize(m_Data.back().get(), &m_Asset);
            pElement->PostInitialize(m_pEffect.get());
            // Elements stand 20 units apart along x: element 3 is at x = 60.
            const Matrix place(Vector(20.0f * static_cast<float>(e), 0.0f, 0.0f));
            pElement->SetMatrix(&place);
            pElement->SetMatrix(&place);
            // Emits until the element refuses another particle; the cap set for it is
            // m_MaxParticles, 1,000. The work is in the condition, hence the empty body.
            while (pElement->EmitParticle())
            {
            }
            m_Elements.push_back(pElement);
        }
    }
    // Declared before m_pEffect, which points at it, so members are torn down in an order that
    // drops the effect first.
    Effects::EffectAssetData m_Asset;
    std::unique_ptr<Effects::Effect> m_pEffect;
    std::vector<std::unique_ptr<Effects::ParticleSystem2DElementData>> m_Data;
    std::vector<Effects::ParticleSystemElement2D*> m_Elements;
};

/// Made once: the resource system starts only once a process. Never taken apart.
Scene& GetScene()
{
    static Scene* s_pScene = new Scene;
    return *s_pScene;
}

// The scene is kept between calls, so particles go on ageing through each run the library makes.
// At 1/30 s a tick, the shortest life of 5.0e5 s is about 15 million ticks.
void BM_ElementTick(benchmark::State& state)
{
    Scene& scene = GetScene();
    // Counted before the timed loop and reported as a counter, so the output shows whether the
    // elements really were full.
    int live = 0;
    for (Effects::ParticleSystemElement2D* pElement : scene.m_Elements)
        live += pElement->GetActiveParticles()->GetSize();
    for (auto _ : state)
    {
        for (Effects::ParticleSystemElement2D* pElement : scene.m_Elements)
            pElement->Tick(kTick);
    }
    state.counters["particles"] = static_cast<double>(live);
}
BENCHMARK(BM_ElementTick)->Unit(benchmark::kMicrosecond);

/// The same per-particle work as plain floats in one array.
struct FlatParticle
{
    // blendIn and blendOut are compared with the remaining life (left), but midTime with the age
    // (life - left).
    float life, left, blendIn, blendOut, midTime;
    float px, py, pz, vx, vy, vz;
    // spin is added to angle once a tick without being scaled by the tick length, so it is an
    // angle per tick.
    float spin, angle;
    float sizeStart, sizeMid, sizeEnd, sizeX, sizeY;
    float r, g, b, a;
    // Time left before the next flip-book frame, counting down.
    float frameTime;
    int frame;
    float u0, v0, u1, v1;
};

void BM_FlatLoop(benchmark::State& state)
{
    // The rows are m_Color1 to m_Color4 from Describe, with alpha last.
    const float c[4][4] = {{1, 0, 0, 0}, {1, 1, 0, 1}, {0, 1, 1, 0.5f}, {0, 0, 1, 0}};
    // Each row is u0, v0, u1, v1 of a quarter-wide strip: frame 2 covers u from 0.5 to 0.75 at
    // full height.
    const float frames[4][4] = {{0, 0, 0.25f, 1}, {0.25f, 0, 0.5f, 1}, {0.5f, 0, 0.75f, 1}, {0.75f, 0, 1, 1}};
    std::vector<FlatParticle> particles(kElements * kParticlesEach);
    Random random;
    for (FlatParticle& p : particles)
    {
        // frand() values of 0 and 1 would give 5.0e5 and 1.0e6, the life span bounds in Describe.
        p.life = 5.0e5f + 5.0e5f * random.frand();
        p.left = p.life;
        p.blendIn = p.life - p.life * 0.2f;
        p.blendOut = p.life * 0.3f;
        p.midTime = p.life * 0.4f;
        p.px = random.frand();
        p.py = random.frand();
        p.pz = random.frand();
        p.vx = random.frand();
        p.vy = 2.0f * random.frand();
        p.vz = random.frand();
        p.spin = 0.1f * random.frand();
        p.angle = 0.0f;
        p.sizeStart = 0.5f + 0.5f * random.frand();
        p.sizeMid = 2.0f;
        p.sizeEnd = 0.5f;
        p.frameTime = 0.1f;
        p.frame = 0;
    }
    const float drag = 0.1f, gravity = -9.8f, rotationDrag = 0.05f, aspect = 1.5f, frameDuration = 0.1f;
    for (auto _ : state)
    {
        for (FlatParticle& p : particles)
        {
            // An expired particle is skipped but keeps its slot; nothing is compacted or emitted
            // again.
            p.left -= kTick;
            if (p.left < 0.0f)
                continue;
            // Position moves by the velocity from before this tick's forces, so these three lines
            // must stay above the velocity updates.
            p.px += p.vx * kTick;
            p.py += p.vy * kTick;
            p.pz += p.vz * kTick;
            p.vx += (p.vx * -drag) * kTick;
            // Gravity acts on y alone. With vy = 2 the acceleration is -0.2 - 9.8 = -10, and vy
            // becomes about 1.67 after one tick.
            p.vy += (p.vy * -drag + gravity) * kTick;
            p.vz += (p.vz * -drag) * kTick;
            p.spin -= kTick * p.spin * rotationDrag;
            p.angle += p.spin;
            const float* from;
            const float* to;
            float t;
            // Picks the colour span by remaining life. For a life of 1000 (thresholds 800 and
            // 300), 900 left is halfway from colour 1 to 2, 550 left is halfway between colours 3
            // and 2, and 150 left is halfway between colours 4 and 3. Neighbouring spans agree at
            // the thresholds, so the colour does not jump.
            if (p.left > p.blendIn)
            {
                from = c[0], to = c[1], t = (p.life - p.left) / (p.life - p.blendIn);
            }
            else if (p.left < p.blendOut)
            {
                from = c[3], to = c[2], t = p.left / p.blendOut;
            }
            else
            {
                from = c[2], to = c[1], t = (p.left - p.blendOut) / (p.blendIn - p.blendOut);
            }
            p.r = from[0] + (to[0] - from[0]) * t;
            p.g = from[1] + (to[1] - from[1]) * t;
            p.b = from[2] + (to[2] - from[2]) * t;
            p.a = from[3] + (to[3] - from[3]) * t;
            const float age = p.life - p.left;
            // Two straight lines that meet at sizeMid. For a life of 1000, midTime is 400: from a
            // start size of 1, age 200 gives 1.5; age 700, with 300 left, gives 0.5 + 1.5 * 300 /
            // 600 = 1.25.
            const float size = age < p.midTime ? p.sizeStart + (p.sizeMid - p.sizeStart) * age / p.midTime
                                               : p.sizeEnd + (p.sizeMid - p.sizeEnd) * p.left / (p.life - p.midTime);
            p.sizeY = size * aspect;
            p.sizeX = size;
            p.frameTime -= kTick;
            // A frame lasts 0.1 s, about three ticks. One step per tick is enough because a tick
            // is shorter than a frame.
            if (p.frameTime < 0.0f)
            {
                // The mask wraps 3 back to 0 and works because the frame count, four, is a power
                // of two.
                p.frame = (p.frame + 1) & 3;
                // Adding the duration, not resetting to it, carries the overshoot into the next
                // frame, so the rate does not drift.
                p.frameTime += frameDuration;
                p.u0 = frames[p.frame][0];
                p.v0 = frames[p.frame][1];
                p.u1 = frames[p.frame][2];
                p.v1 = frames[p.frame][3];
            }
        }
        // Nothing reads the results, so these two calls make the compiler treat the array's stores
        // as needed.
        benchmark::DoNotOptimize(particles.data());
        benchmark::ClobberMemory();
    }
    state.counters["particles"] = static_cast<double>(particles.size());
}
BENCHMARK(BM_FlatLoop)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
