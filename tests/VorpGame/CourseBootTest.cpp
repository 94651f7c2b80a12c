// The sample course booted as VQ_LEVEL=SampleCourse asks, in a process of its own: the game loads the
// course's level package after the sample, whose level settings, lights, gate, material order and
// plane are checked after a few frames, then a fog fade run to its end; the start frame must match
// its golden picture. The course's hero, driven by impulses, lands, walks and rides the platform.
#include "Platform/Console/GX/GXCapture.h"
#include "Tools/Engine/Anim/AnimTreeComponent.h"
#include "Tools/Engine/Camera/CameraBehaviorEntity.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/GameSystem.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Effects/EffectComponent.h"
#include "Tools/Engine/Effects/EffectsSystem.h"
#include "Tools/Engine/Foundation/Spline.h"
#include "Tools/Engine/Foundation/TimeScaler.h"
#include "Tools/Engine/Input/Player.h"
#include "Tools/Engine/Model/MaterialAsset.h"
#include "Tools/Engine/Physics/CollisionEntity.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"
#include "Tools/Engine/Physics/PhysicsBase.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "Tools/Engine/Physics/TriggerComponent.h"
#include "Tools/Engine/Physics/TriggerGateComponent.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/MkData/DataCommands.h"
#include "VorpGame/AttachEntity.h"
#include "VorpGame/AvatarEntity.h"
#include "VorpGame/BumperEntity.h"
#include "VorpGame/CharacterEntity.h"
#include "VorpGame/CheckPointEntity.h"
#include "VorpGame/CollectibleEntity.h"
#include "VorpGame/CollectionEntity.h"
#include "VorpGame/DestructibleEntity.h"
#include "VorpGame/FogEntity.h"
#include "VorpGame/ModelEntity.h"
#include "VorpGame/MovingPlatformToyEntity.h"
#include "VorpGame/NPCEntities.h"
#include "VorpGame/ProjectileEntity.h"
#include "VorpGame/ProjectileManagerEntity.h"
#include "VorpGame/StateChangeGateToyEntity.h"
#include "VorpGame/TraversalPlaneEntity.h"
#include "VorpGame/TriggerGateEntity.h"
#include "tests/Platform/Console/GX/GXCaptureGolden.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/EngineBoot.h"
#include "tests/Support/FreshProcess.h"
#include "tests/Support/RasterOff.h"

#include "Platform/Havok/Physics/hkpWorld.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kStartFrames = 10;
/// At most this many frames for the course to load.
constexpr int kLoadFrames = 600;
constexpr int kFadeFrames = 60;
constexpr int kWidth = 640;
constexpr int kHeight = 456;

struct MaterialOrder
{
    int m_Found;
    int m_Stage;
    float m_Position;
};

/// What a run reports; plain data, copied back from the child.
struct RunResult
{
    int m_Failures;
    int m_Loaded;
    /// The straight start's "Preload" ran the global scripts and its "G" brought the pop-up movie.
    int m_GlobalVarsTicking;
    int m_PopupMovieLoaded;
    int m_FrontEndLoaded;
    unsigned char m_BackColor[4];
    int m_BackColorEnabled;
    float m_Ambient[3];
    float m_DefaultFogStart, m_DefaultFogEnd;
    int m_DefaultFogType;
    float m_Gravity[3];
    float m_TextureLight[3];
    float m_Gate[3];
    MaterialOrder m_Crate, m_Barrel, m_Floor;
    float m_Pinned[3];
    float m_Aligned[3];
    float m_AlignedMatrix[3];
    int m_RotationKept;
    int m_Finished;
    float m_FogColor[3];
    float m_FogStart, m_FogEnd;
    int m_FogType;
    float m_RendererFogStart;
    char m_Level[32];
    char m_Checkpoint[32];
    float m_IdentityLight[3];
    float m_DisabledLight[3];
    float m_MovedGate[3];
    /// A second level info with no loaded fog, its clear colour off and half time.
    float m_KeptFogStart;
    int m_BackColorOff;
    float m_HalfTimeScale;
    /// Pixels of pure red (no green, no blue) before and after the crate's "ModulateColor".
    int m_RedBefore, m_RedAfter;
    /// A frame's game time and its unscaled time under the half time scale.
    float m_HalfDelta, m_HalfUnscaledDelta;
    unsigned char m_Pixels[kWidth * kHeight * 4];
};

constexpr int kPlatformFrames = 420;
constexpr int kMaxEnds = 8;

/// The platform and its rider frame by frame after the course has loaded, and the platform's ends,
/// as the entity reports them and as the step predicts them; plain data, compared between runs.
struct PlatformRun
{
    int m_Failures;
    int m_Found;
    float m_Length;
    float m_T[kPlatformFrames];
    float m_PredictedT[kPlatformFrames];
    float m_Position[kPlatformFrames][3];
    float m_PredictedPoint[kPlatformFrames][3];
    float m_Rider[kPlatformFrames][3];
    int m_NumEnds;
    int m_EndFrame[kMaxEnds];
    int m_EndAtStart[kMaxEnds];
    int m_NumPredictedEnds;
    int m_PredictedEndFrame[kMaxEnds];
    int m_PredictedEndAtStart[kMaxEnds];
};

/// "EndOfSpline" with the frame it was heard in.
struct EndRecorder
{
    void OnEnd(const ArgList& list)
    {
        if (m_pRun->m_NumEnds < kMaxEnds)
        {
            m_pRun->m_EndFrame[m_pRun->m_NumEnds] = m_Frame;
            m_pRun->m_EndAtStart[m_pRun->m_NumEnds] = list.GetBool(1) ? 1 : 0;
        }
        ++m_pRun->m_NumEnds;
    }
    PlatformRun* m_pRun = nullptr;
    int m_Frame = 0;
};

/// The start level and checkpoint in the registry after a boot, and whether the course came.
struct LevelResult
{
    int m_Failures;
    int m_CourseLoaded;
    char m_Level[32];
    char m_Checkpoint[32];
};

struct FinishedCount
{
    void OnFinished(const ArgList&) { ++m_Count; }
    int m_Count = 0;
};

Resource* Named(const char* pName)
{
    ResourceHandleScope scope(pName);
    return scope.GetHandle() ? scope.GetHandle()->m_pResource : nullptr;
}

MaterialOrder OrderOf(const char* pId)
{
    MaterialOrder order = {0, -1, -1.0f};
    ResourceHandleScope scope{ResourceID(pId)};
    MaterialAsset* pMaterial =
        scope.GetHandle() ? dynamic_cast<MaterialAsset*>(scope.GetHandle()->m_pResource) : nullptr;
    if (!pMaterial)
        return order;
    order.m_Found = 1;
    order.m_Stage = pMaterial->GetRenderStage();
    order.m_Position = pMaterial->GetRenderPosition();
    return order;
}

void CopyRegistryString(const char* pValue, char* pOut)
{
    RegistryHandle* pHandle = Registry::Instance()->GetHandle("Startup", pValue, false);
    const char* pText = "(none)";
    if (pHandle && pHandle->GetDataType() == RegistryHandle::DataType_String)
        pHandle->GetValue(&pText);
    std::snprintf(pOut, 32, "%s", pText);
}

void Copy3(float* pOut, const Vector& v)
{
    pOut[0] = v.GetX();
    pOut[1] = v.GetY();
    pOut[2] = v.GetZ();
}

/// Pixels with no green and no blue but some red: what a crate tinted pure red shows.
int CountRed(const unsigned char* pPixels)
{
    int count = 0;
    for (int i = 0; i < kWidth * kHeight; ++i)
        if (pPixels[4 * i] > 16 && pPixels[4 * i + 1] == 0 && pPixels[4 * i + 2] == 0)
            ++count;
    return count;
}

void RunFrames(Engine* pEngine, int count)
{
    for (int frame = 0; frame < count; ++frame)
    {
        OSTestAdvanceTime(static_cast<OSTime>(OS_TIMER_CLOCK / 60));
        pEngine->Tick();
    }
}

/// The last frame written into the capture folder, or false.
bool ReadLastFrame(const char* pFolder, int framesRun, RunResult* pResult)
{
    for (int i = framesRun + 8; i > 0; --i)
    {
        char path[256];
        std::snprintf(path, sizeof(path), "%s/frame_%06d.png", pFolder, i);
        if (access(path, R_OK) != 0)
            continue;
        std::vector<u8> rgba;
        u32 w = 0, h = 0;
        if (!GXCaptureReadPng(path, &rgba, &w, &h) || w != kWidth || h != kHeight)
            return false;
        std::memcpy(pResult->m_Pixels, rgba.data(), rgba.size());
        return true;
    }
    return false;
}

/// A level info whose default fog is not loaded, with its clear colour off and half time, bound
/// over the course's settings and taken down again.
void RunSecondLevelInfo(Engine* pEngine, Renderer* pRenderer, RunResult* pResult)
{
    const std::string text = R"(<_Object name="Scene" type="QN.Data.Level.SceneData">
<_Object name="Entities" type="System.Collections.ArrayList">
<_Object name="Entity" type="QN.Data.Level.LevelInfoEntityData">
<_Object name="EntityData" type="QN.Data.Level.EntityData">
<_Object name="ResourceData" type="System.Byte[]"><id>00000000-0000-0000-0000-000000000cf1</id><string>OtherInfo</string><int>1</int><float>1000</float></_Object>
<_Object name="Data" type="System.Byte[]"><int>1</int></_Object>
</_Object>
<_Object name="BackColor" type="System.Drawing.Color">-1</_Object>
<_Object name="UseBackColor" type="System.Boolean">false</_Object>
<_Object name="TimeScale" type="System.Single">0.5</_Object>
<_Object name="Gravity" type="Microsoft.DirectX.Vector3">0 -9.8 0</_Object>
<_Object name="DefaultFog" type="System.Guid">00000000-0000-0000-0000-000000000cf2</_Object>
</_Object>
</_Object>
</_Object>
)";
    const std::string data = MkData::MakeObjectData(text, "scene", ICompression::COMPLEVEL_NONE);
    std::vector<char> bytes(data.begin(), data.end());
    MemoryInputStream stream;
    stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    ObjectSerializer serializer;
    Entity* entities[1] = {};
    if (!serializer.Load(&stream) || Entity::LoadEntities(&serializer, entities, 1) != 1)
    {
        pResult->m_Failures += 1;
        return;
    }
    Entity* pInfo = entities[0];
    ResourceSystem::Instance()->AddResource(pInfo);
    pInfo->Prebind();
    pInfo->Bind();
    pResult->m_KeptFogStart = pRenderer->GetDefaultFog().startDistance;
    pResult->m_BackColorOff = pRenderer->GetBackColor().enable == 0;
    pResult->m_HalfTimeScale = Engine::Instance()->GetTimeScaler()->GetTimeScale();
    RunFrames(pEngine, 1);
    pResult->m_HalfDelta = pEngine->GetDeltaSeconds();
    pResult->m_HalfUnscaledDelta = pEngine->GetUnclampedDeltaSeconds();
    pInfo->Unbind();
    ResourceSystem::Instance()->RemoveResource(pInfo);
    pInfo->Uninit();
    delete pInfo;
}

void BootAndRun(RunResult* pResult)
{
    char folder[] = "/tmp/vq-course-boot-XXXXXX";
    if (!mkdtemp(folder))
    {
        pResult->m_Failures = 1;
        return;
    }
    setenv("VQ_CAPTURE", folder, 1);
    setenv("VQ_LEVEL", "SampleCourse", 1);
    // The picture is taken a fixed number of frames after the course has arrived, never a fixed
    // number after the boot.
    int frames = 0;
    Engine* pEngine = BootEngineOnDiscToLevel(VQ_TEST_DISC, kLoadFrames, &frames);
    if (!pEngine)
    {
        pResult->m_Failures = 1;
        return;
    }
    RunFrames(pEngine, kStartFrames);
    if (!ReadLastFrame(folder, frames + kStartFrames, pResult))
        pResult->m_Failures += 1;
    // The crate tinted pure red (a time of 0 fades over 0.001 s), read a few frames later, once the
    // captured pictures show frames drawn after the call; the start picture is put back afterwards.
    pResult->m_RedBefore = CountRed(pResult->m_Pixels);
    if (ModelEntity* pCrate = dynamic_cast<ModelEntity*>(Named("CourseCrate")))
    {
        std::vector<unsigned char> start(pResult->m_Pixels, pResult->m_Pixels + sizeof(pResult->m_Pixels));
        ResourceHandle* pSelf = nullptr;
        pCrate->GetChannel()->ExecuteMethod(ArgList("ModulateColor", pSelf, 0.0f, 255, 0, 0, 255));
        RunFrames(pEngine, 4);
        if (!ReadLastFrame(folder, frames + kStartFrames + 4, pResult))
            pResult->m_Failures += 1;
        pResult->m_RedAfter = CountRed(pResult->m_Pixels);
        std::memcpy(pResult->m_Pixels, start.data(), start.size());
        pCrate->GetChannel()->ExecuteMethod(ArgList("ClearModulatedColor", pSelf));
    }
    unsetenv("VQ_CAPTURE");

    FogEntity* pFog = dynamic_cast<FogEntity*>(Named("CourseFog"));
    pResult->m_Loaded = pFog != nullptr;
    if (VorpGame* pGame = dynamic_cast<VorpGame*>(GameSystem::Instance()))
    {
        pResult->m_GlobalVarsTicking = pGame->IsTickingGlobalVars();
        pResult->m_FrontEndLoaded = pGame->IsFrontEndUILoaded();
    }
    pResult->m_PopupMovieLoaded = Named("UI_PopupTRC") != nullptr;
    CopyRegistryString("Level", pResult->m_Level);
    CopyRegistryString("Checkpoint", pResult->m_Checkpoint);
    Renderer* pRenderer = RenderSystem::Instance()->GetRenderer();
    const Renderer::BackColor& back = pRenderer->GetBackColor();
    const unsigned char rgba[4] = {back.gxColor.r, back.gxColor.g, back.gxColor.b, back.gxColor.a};
    std::memcpy(pResult->m_BackColor, rgba, sizeof(rgba));
    pResult->m_BackColorEnabled = back.enable;
    Copy3(pResult->m_Ambient, pRenderer->GetAmbientColor());
    pResult->m_DefaultFogStart = pRenderer->GetDefaultFog().startDistance;
    pResult->m_DefaultFogEnd = pRenderer->GetDefaultFog().endDistance;
    pResult->m_DefaultFogType = pRenderer->GetDefaultFog().type;
    {
        HavokWorldScopedWriteLock lock;
        if (hkpWorld* pWorld = lock.GetWorld())
            for (int i = 0; i < 3; ++i)
                pResult->m_Gravity[i] = pWorld->getGravity()(i);
    }
    Copy3(pResult->m_TextureLight, pRenderer->GetTextureLightDirection());
    if (TriggerGateEntity* pGate = dynamic_cast<TriggerGateEntity*>(Named("CourseGate")))
    {
        Matrix gate(Math::IdentityMatrix);
        if (pGate->GetGateComponent())
            pGate->GetGateComponent()->GetWorldMatrix(&gate);
        Copy3(pResult->m_Gate, gate.GetTranslation());
    }
    if (TriggerGateEntity* pGate = dynamic_cast<TriggerGateEntity*>(Named("CourseGate")))
    {
        pGate->ResetWorldMatrix(Matrix(Vector(5.0f, 1.0f, -1.0f)));
        Matrix gate(Math::IdentityMatrix);
        if (pGate->GetGateComponent())
            pGate->GetGateComponent()->GetWorldMatrix(&gate);
        Copy3(pResult->m_MovedGate, gate.GetTranslation());
    }
    if (Entity* pLight = dynamic_cast<Entity*>(Named("CourseTextureLight")))
    {
        pLight->ResetWorldMatrix(Math::IdentityMatrix);
        pLight->Resolve();
        Copy3(pResult->m_IdentityLight, pRenderer->GetTextureLightDirection());
        pLight->Enable(false);
        Copy3(pResult->m_DisabledLight, pRenderer->GetTextureLightDirection());
        pLight->Enable(true);
    }
    pResult->m_Crate = OrderOf("Crate.material");
    pResult->m_Barrel = OrderOf("Barrel.material");
    pResult->m_Floor = OrderOf("Floor.material");
    if (ModelEntity* pStep = dynamic_cast<ModelEntity*>(Named("CourseStep1")))
        Copy3(pResult->m_Pinned, pStep->GetWorldMatrix()->GetTranslation());
    if (TraversalPlaneEntity* pPlane = dynamic_cast<TraversalPlaneEntity*>(Named("CoursePlane")))
    {
        Vector aligned;
        pPlane->GetAlignedPosition(&aligned, Vector(0.0f, 2.0f, 3.0f, 1.0f));
        Copy3(pResult->m_Aligned, aligned);
        // A turned destination, distinct from the source: only its translation is written.
        const Matrix source(Vector(3.0f, 2.0f, 4.0f));
        Matrix destination(Vector(0.0f, 1.0f, 0.0f), 0.5f);
        destination.SetTranslation(Vector(9.0f, 9.0f, 9.0f, 1.0f));
        const Matrix before = destination;
        pPlane->GetAlignedMatrix(&destination, source);
        Copy3(pResult->m_AlignedMatrix, destination.GetTranslation());
        destination.SetTranslation(before.GetTranslation());
        pResult->m_RotationKept = destination == before;
    }

    if (pFog)
    {
        FinishedCount finished;
        const EventMap<FinishedCount> map(ArgSig("InterpolateFinished"), &finished, &FinishedCount::OnFinished);
        pFog->GetChannel()->AddEventListener(map);
        ResourceHandle* pSelf = nullptr;
        pFog->GetChannel()->ExecuteMethod(ArgList("Interpolate", pSelf, 0.5f, 255, 0, 0, 5.0f, 50.0f));
        RunFrames(pEngine, kFadeFrames);
        pFog->GetChannel()->RemoveEventListener(map);
        pResult->m_Finished = finished.m_Count;
        const FogComponent::Desc& fog = pFog->GetFogComponent()->GetDesc();
        Copy3(pResult->m_FogColor, fog.color);
        pResult->m_FogStart = fog.startDistance;
        pResult->m_FogEnd = fog.endDistance;
        pResult->m_FogType = fog.type;
        pResult->m_RendererFogStart = pRenderer->GetDefaultFog().startDistance;
    }
    RunSecondLevelInfo(pEngine, pRenderer, pResult);
    const std::string clean = std::string("rm -rf ") + folder;
    if (std::system(clean.c_str()) != 0)
        pResult->m_Failures += 1;
}

/// The platform's step as the game specifies it, on the course's data: easing within a quarter of
/// the spline of either end to half speed at the very end, back and forth.
void PredictStep(float dt, float length, float* pT, float* pSpeed, PlatformRun* pRun, int frame)
{
    const float kEaseBuffer = 0.25f / length;
    const float kEaseFactor = 0.5f;
    float& t = *pT;
    float speed = *pSpeed;
    const float d = std::min(t, 1.0f - t);
    if (d < kEaseBuffer)
        speed = *pSpeed * (1.0f - kEaseFactor) +
                *pSpeed * kEaseFactor * std::sin(1.57079632679489661923f * d / kEaseBuffer);
    t += speed * dt / length;
    int atStart = -1;
    if (t > 1.0f)
    {
        t = 2.0f - t;
        atStart = 0;
    }
    else if (t < 0.0f)
    {
        t = -t;
        atStart = 1;
    }
    if (atStart < 0)
        return;
    *pSpeed = -*pSpeed;
    if (pRun->m_NumPredictedEnds < kMaxEnds)
    {
        pRun->m_PredictedEndFrame[pRun->m_NumPredictedEnds] = frame;
        pRun->m_PredictedEndAtStart[pRun->m_NumPredictedEnds] = atStart;
    }
    ++pRun->m_NumPredictedEnds;
}

/// The engine booted with VQ_LEVEL=SampleCourse and run until the course has loaded, or null.
Engine* BootCourse(const char* pLevel = "SampleCourse")
{
    setenv("VQ_LEVEL", pLevel, 1);
    return BootEngineOnDiscToLevel(VQ_TEST_DISC, kLoadFrames);
}

void BootAndRunPlatform(PlatformRun* pRun)
{
    GXRasterOffScope rasterOff;
    Engine* pEngine = BootCourse();
    if (!pEngine)
    {
        pRun->m_Failures = 1;
        return;
    }
    MovingPlatformToyEntity* pPlatform = dynamic_cast<MovingPlatformToyEntity*>(Named("CoursePlatform"));
    ModelEntity* pRider = dynamic_cast<ModelEntity*>(Named("CourseRider"));
    if (!pPlatform || !pRider || !pPlatform->GetSpline())
        return;
    pRun->m_Found = 1;
    const Spline* pSpline = pPlatform->GetSpline();
    pRun->m_Length = pSpline->GetSplineLength();
    float t = pPlatform->GetSplineTPosition();
    float speed = pPlatform->GetSplineSpeed();
    EndRecorder recorder;
    recorder.m_pRun = pRun;
    const EventMap<EndRecorder> map(ArgSig("EndOfSpline", typeid(ResourceHandle*), typeid(bool)), &recorder,
                                    &EndRecorder::OnEnd);
    pPlatform->GetChannel()->AddEventListener(map);
    for (int frame = 0; frame < kPlatformFrames; ++frame)
    {
        recorder.m_Frame = frame;
        RunFrames(pEngine, 1);
        PredictStep(Engine::Instance()->GetDeltaSeconds(), pRun->m_Length, &t, &speed, pRun, frame);
        pRun->m_T[frame] = pPlatform->GetSplineTPosition();
        pRun->m_PredictedT[frame] = t;
        Copy3(pRun->m_Position[frame], pPlatform->GetWorldMatrix()->GetTranslation());
        Vector point;
        pSpline->GetPointSpline(t, &point);
        Copy3(pRun->m_PredictedPoint[frame], point);
        Copy3(pRun->m_Rider[frame], pRider->GetWorldMatrix()->GetTranslation());
    }
    pPlatform->GetChannel()->RemoveEventListener(map);
}

constexpr int kHeroFrames = 170;

/// The course's hero driven by impulses after the course has loaded (a fall, a walk, a ride on the
/// platform and a step off it), and what the camera behaviours and the NPC hold; plain data,
/// compared between runs.
struct HeroRun
{
    int m_Failures;
    int m_Found;
    int m_Human;
    int m_Focal;
    char m_FocalBone[32];
    char m_Behavior[32];
    int m_IdlePlaying;
    float m_Landed[3];
    int m_LandedOnFloor;
    float m_Walked[3];
    int m_OnPlatform;
    float m_Carried, m_PlatformMoved;
    float m_SteppedOff[3];
    int m_OffOnFloor;
    int m_BoneRead;
    float m_Bone[3];
    float m_HeroAtBone[3];
    int m_NPCFound;
    int m_NPCAI;
    float m_NPCActivation;
    int m_NPCMovement;
    int m_NPCHasRoamPath;
    float m_Path[kHeroFrames][3];
};

bool OnResource(const Resource* pSurface, const char* pName)
{
    return pSurface && std::strcmp(pSurface->GetName(), pName) == 0;
}

void BootAndRunHero(HeroRun* pRun)
{
    GXRasterOffScope rasterOff;
    Engine* pEngine = BootCourse();
    if (!pEngine)
    {
        pRun->m_Failures = 1;
        return;
    }
    CharacterEntity* pHero = dynamic_cast<CharacterEntity*>(Named("PLIB_Character"));
    MovingPlatformToyEntity* pPlatform = dynamic_cast<MovingPlatformToyEntity*>(Named("CoursePlatform"));
    CameraBehaviorEntity* pCamera = CameraBehaviorEntity::GetInstance();
    if (!pHero || !pPlatform || !pCamera || !pHero->GetAnimTreeComponent())
        return;
    pRun->m_Found = 1;
    pRun->m_Human = pHero->GetPlayer()->GetPlayerType() == PlayerHuman ? 1 : 0;
    ResourceHandle* pFocal = pCamera->GetFocalEntity();
    pRun->m_Focal = pFocal && pFocal->m_pResource == pHero ? 1 : 0;
    std::snprintf(pRun->m_FocalBone, sizeof(pRun->m_FocalBone), "%s",
                  pCamera->GetFocalBone() ? pCamera->GetFocalBone() : "(none)");
    std::snprintf(pRun->m_Behavior, sizeof(pRun->m_Behavior), "%s",
                  pCamera->GetCurrentBehaviorName() ? pCamera->GetCurrentBehaviorName() : "(none)");
    // No script plays the idle tree: the test does, as the idle state would.
    pHero->GetAnimTreeComponent()->StartAnimTree("HeroIdle");
    pRun->m_IdlePlaying = pHero->GetAnimTreeComponent()->IsAnimTreePlaying("HeroIdle") ? 1 : 0;

    int frame = 0;
    // Each frame's impulse, as a script gives it: a velocity times the frame's time.
    auto drive = [&](float vx, int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            const float dt = 1.0f / 60.0f;
            pHero->AddImpulse(Impulse(Vector(vx * dt, -5.0f * dt, 0.0f), Vector(0.0f, 0.0f, 0.0f)));
            RunFrames(pEngine, 1);
            if (frame < kHeroFrames)
                Copy3(pRun->m_Path[frame], pHero->GetWorldMatrix()->GetTranslation());
            ++frame;
        }
    };
    drive(0.0f, 60);
    Copy3(pRun->m_Landed, pHero->GetWorldMatrix()->GetTranslation());
    pRun->m_LandedOnFloor = OnResource(pHero->GetWalkingSurface(), "CourseFloor") ? 1 : 0;
    // Walking scripts let go of the standing grip first.
    pHero->SetStaticFriction(0.0f);
    drive(1.0f, 30);
    Copy3(pRun->m_Walked, pHero->GetWorldMatrix()->GetTranslation());

    pHero->SetStaticFriction(1.0f);

    // Onto the platform's top, its box set down on the floor first to make room: it carries the
    // hero along.
    if (ModelEntity* pRider = dynamic_cast<ModelEntity*>(Named("CourseRider")))
        pRider->ResetWorldMatrix(Matrix(Vector(-3.0f, 0.15f, -1.0f)));
    pHero->ResetWorldMatrix(Matrix(pPlatform->GetWorldMatrix()->GetTranslation() + Vector(0.0f, 1.0f, 0.0f)));
    drive(0.0f, 5);
    pRun->m_OnPlatform = pHero->GetWalkingSurface() == pPlatform ? 1 : 0;
    const float before = pHero->GetWorldMatrix()->GetTranslation().GetX();
    const float platformBefore = pPlatform->GetWorldMatrix()->GetTranslation().GetX();
    drive(0.0f, 30);
    pRun->m_Carried = pHero->GetWorldMatrix()->GetTranslation().GetX() - before;
    pRun->m_PlatformMoved = pPlatform->GetWorldMatrix()->GetTranslation().GetX() - platformBefore;

    // Back on the floor: the next ground search stops the carry.
    pHero->ResetWorldMatrix(Matrix(Vector(-7.5f, 0.85f, -1.0f)));
    drive(0.0f, 30);
    Copy3(pRun->m_SteppedOff, pHero->GetWorldMatrix()->GetTranslation());
    pRun->m_OffOnFloor = OnResource(pHero->GetWalkingSurface(), "CourseFloor") ? 1 : 0;

    Matrix bone;
    pRun->m_BoneRead = CharacterEntity::ReadBoneMatrix(pHero, "PLIB:camera", &bone) ? 1 : 0;
    Copy3(pRun->m_Bone, bone.GetTranslation());
    Copy3(pRun->m_HeroAtBone, pHero->GetWorldMatrix()->GetTranslation());

    if (OffensiveNPCEntity* pNPC = dynamic_cast<OffensiveNPCEntity*>(Named("CoursePatroller")))
    {
        pRun->m_NPCFound = 1;
        pRun->m_NPCAI = pNPC->GetPlayer()->GetPlayerType() == PlayerAI ? 1 : 0;
        pRun->m_NPCActivation = pNPC->GetActivationDistance();
        pRun->m_NPCMovement = pNPC->GetRoamPathMovementType();
        pRun->m_NPCHasRoamPath = pNPC->GetRoamPath() ? 1 : 0;
    }
}

/// The course's enemy shots fired by the NPC at the hero, and the hero walking into a waiting shot and
/// then through the NPC; plain data.
struct ShotRun
{
    int m_Failures;
    int m_Found;
    int m_NumPools;
    int m_PoolSize;
    int m_Fired;
    int m_HitFrame;
    float m_HitDamage;
    int m_HitsBeforeFlush;
    int m_CollisionFrame;
    int m_CollisionOnHero;
    char m_CollisionType[32];
    char m_CollisionLayer[32];
    int m_ShotRetired;
    int m_ImpactPlaying;
    int m_FlightStopped;
    float m_ShotAt[3];
    int m_NPCEvents;
    int m_WaitingHits;
    float m_Blocked[3];
    int m_Retired;
    int m_CharHits;
    float m_Through[3];
};

/// What the hero, the NPC and the projectiles' type channel hear, with the frame they heard it in.
struct ShotListener
{
    void OnHit(const ArgList& list)
    {
        if (m_pRun->m_HitFrame < 0)
        {
            m_pRun->m_HitFrame = m_Frame;
            m_pRun->m_HitDamage = list.GetFloat(1);
        }
        ++m_Hits;
    }
    void OnCharHit(const ArgList&) { ++m_pRun->m_CharHits; }
    void OnNPC(const ArgList&) { ++m_pRun->m_NPCEvents; }
    void OnCollision(const ArgList& list)
    {
        if (m_pRun->m_CollisionFrame >= 0)
            return;
        m_pRun->m_CollisionFrame = m_Frame;
        ResourceHandle* pCharacter = list.GetResourceHandle(2);
        m_pRun->m_CollisionOnHero = pCharacter && pCharacter->m_pResource == m_pHero ? 1 : 0;
        std::snprintf(m_pRun->m_CollisionType, sizeof(m_pRun->m_CollisionType), "%s", list.GetString(1));
        std::snprintf(m_pRun->m_CollisionLayer, sizeof(m_pRun->m_CollisionLayer), "%s", list.GetString(3));
    }
    ShotRun* m_pRun = nullptr;
    Resource* m_pHero = nullptr;
    int m_Frame = 0;
    int m_Hits = 0;
};

void BootAndRunShots(ShotRun* pRun)
{
    GXRasterOffScope rasterOff;
    pRun->m_HitFrame = pRun->m_CollisionFrame = -1;
    Engine* pEngine = BootCourse();
    if (!pEngine)
    {
        pRun->m_Failures = 1;
        return;
    }
    CharacterEntity* pHero = dynamic_cast<CharacterEntity*>(Named("PLIB_Character"));
    CharacterEntity* pNPC = dynamic_cast<CharacterEntity*>(Named("CoursePatroller"));
    ProjectileManagerEntity* pManager = ProjectileManagerEntity::GetInstance();
    if (!pHero || !pNPC || !pManager || pManager->GetNumPools() < 1)
        return;
    pRun->m_Found = 1;
    pRun->m_NumPools = pManager->GetNumPools();
    pRun->m_PoolSize = pManager->GetPool(0)->GetSize();

    ShotListener listener;
    listener.m_pRun = pRun;
    listener.m_pHero = pHero;
    const std::type_info& handle = typeid(ResourceHandle*);
    const std::type_info& vector = typeid(Vector);
    const ArgSig hitSig("ProjectileHitDetected", handle, typeid(float), vector, vector);
    const ArgSig charSig("CharHitDetected", handle, typeid(float), vector, vector);
    const ArgSig collisionSig("ProjectileCollision", handle, typeid(const char*), handle, typeid(const char*), vector,
                              vector);
    const EventMap<ShotListener> hit(hitSig, &listener, &ShotListener::OnHit);
    const EventMap<ShotListener> charHit(charSig, &listener, &ShotListener::OnCharHit);
    const EventMap<ShotListener> npcHit(hitSig, &listener, &ShotListener::OnNPC);
    const EventMap<ShotListener> npcCharHit(charSig, &listener, &ShotListener::OnNPC);
    const EventMap<ShotListener> collision(collisionSig, &listener, &ShotListener::OnCollision);
    Channel* pType = ResourceSystem::Instance()->GetResourceTypeChannel(*ProjectileEntity::StaticType());
    pHero->GetChannel()->AddEventListener(hit);
    pHero->GetChannel()->AddEventListener(charHit);
    pNPC->GetChannel()->AddEventListener(npcHit);
    pNPC->GetChannel()->AddEventListener(npcCharHit);
    pType->AddEventListener(collision);

    auto drive = [&](float vx, int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            const float dt = 1.0f / 60.0f;
            pHero->AddImpulse(Impulse(Vector(vx * dt, -5.0f * dt, 0.0f), Vector(0.0f, 0.0f, 0.0f)));
            RunFrames(pEngine, 1);
            ++listener.m_Frame;
        }
    };
    // The hero lands at the start, then stands 1.5 units right of the NPC, clear of the crate.
    drive(0.0f, 60);
    pHero->ResetWorldMatrix(Matrix(Vector(-2.5f, 0.85f, -1.0f)));
    drive(0.0f, 10);

    // From inside the NPC towards the hero, along its plane.
    Vector from = pNPC->GetWorldMatrix()->GetTranslation() + Vector(0.0f, 0.25f, 0.0f);
    Vector right(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    ResourceHandleScope npc(pNPC);
    pRun->m_Fired = pManager->FireProjectile("enemyshot", &from, &right, &up, npc.GetHandle(),
                                             pHero->GetTraversalPlane(), -1.0f)
                        ? 1
                        : 0;
    ProjectileEntity* pShot = dynamic_cast<ProjectileEntity*>(pManager->GetPool(0)->Get(0)->m_pResource);
    for (int i = 0; i < 90 && pShot->IsEnabled(); ++i)
    {
        drive(0.0f, 1);
        if (listener.m_Hits > 0 && pRun->m_HitsBeforeFlush == 0)
            pRun->m_HitsBeforeFlush = pRun->m_CollisionFrame < 0 ? 1 : 2;
    }
    pRun->m_ShotRetired = pShot->IsEnabled() ? 0 : 1;
    pRun->m_ImpactPlaying = pShot->GetImpactEffectComponent()->GetEffectID() != 0 ? 1 : 0;
    pRun->m_FlightStopped = pShot->GetFlightEffectComponent()->GetEffectID() == 0 ? 1 : 0;
    Copy3(pRun->m_ShotAt, pShot->GetWorldMatrix()->GetTranslation());
    drive(0.0f, 2);

    // A shot waiting in the hero's path (no speed, its ray pointing up): the hero walks into it and
    // is stopped; the scripts' "OnHit" on the game system retires it.
    listener.m_Hits = 0;
    Vector waiting = pHero->GetWorldMatrix()->GetTranslation() + Vector(-1.0f, 0.0f, 0.0f);
    Vector upward(0.0f, 1.0f, 0.0f), side(0.0f, 0.0f, 1.0f);
    pManager->FireProjectile("EnemyShot", &waiting, &upward, &side, npc.GetHandle(), pHero->GetTraversalPlane(), 0.0f);
    ProjectileEntity* pWaiting = dynamic_cast<ProjectileEntity*>(pManager->GetPool(0)->Get(0)->m_pResource);
    pHero->SetStaticFriction(0.0f);
    drive(-2.0f, 60);
    pRun->m_WaitingHits = listener.m_Hits;
    Copy3(pRun->m_Blocked, pHero->GetWorldMatrix()->GetTranslation());
    ResourceHandleScope shot(pWaiting);
    ResourceHandle* pNone = nullptr;
    const Vector at = pWaiting->GetWorldMatrix()->GetTranslation();
    GameSystem::Instance()->GetChannel()->ExecuteMethod(
        ArgList("OnHit", shot.GetHandle(), "EnemyShot", pNone, "", at, Vector(0.0f, 1.0f, 0.0f)));
    pRun->m_Retired = pWaiting->IsEnabled() ? 0 : 1;

    // On through the NPC, short of the crate.
    pRun->m_CharHits = 0;
    drive(-2.0f, 45);
    Copy3(pRun->m_Through, pHero->GetWorldMatrix()->GetTranslation());

    pHero->GetChannel()->RemoveEventListener(hit);
    pHero->GetChannel()->RemoveEventListener(charHit);
    pNPC->GetChannel()->RemoveEventListener(npcHit);
    pNPC->GetChannel()->RemoveEventListener(npcCharHit);
    pType->RemoveEventListener(collision);
}

ArgSig HandleSig(const char* pName, int strings = 0, int ints = 0)
{
    ArgSig sig(pName);
    sig.AddResourceHandle();
    for (int i = 0; i < strings; ++i)
        sig.AddString();
    for (int i = 0; i < ints; ++i)
        sig.AddInt();
    return sig;
}

/// The course's spring, breakable crate and the ball on the hero's head: plain data.
struct ToyRun
{
    int m_Failures;
    int m_Found;
    int m_Attached;
    int m_SpringHits;
    int m_SpringHitIsSpring;
    char m_SpringKind[16];
    int m_SpringVelocity;
    int m_BouncePlaying;
    float m_BounceTime;
    int m_FlagsFrame;
    int m_DestroyedFrame;
    int m_CrateDisabled;
    int m_LaterBreaks;
    float m_HatOffset[3];
    float m_HatDrift;
    float m_Walked;
};

/// "BumperHit" on the spring, "SetCollectionFlags" and "Destroyed" on the crate, with their frames.
struct ToyListener
{
    void OnBumperHit(const ArgList& list)
    {
        if (m_pRun->m_SpringHits++ == 0)
        {
            ResourceHandle* pSelf = list.GetResourceHandle(0);
            m_pRun->m_SpringHitIsSpring = pSelf && pSelf->m_pResource == m_pSpring ? 1 : 0;
            std::snprintf(m_pRun->m_SpringKind, sizeof(m_pRun->m_SpringKind), "%s", list.GetString(1));
            m_pRun->m_SpringVelocity = list.GetInt(2);
        }
    }
    void OnFlags(const ArgList&)
    {
        if (m_pRun->m_FlagsFrame < 0)
            m_pRun->m_FlagsFrame = m_Frame;
        else
            ++m_pRun->m_LaterBreaks;
    }
    void OnDestroyed(const ArgList&)
    {
        if (m_pRun->m_DestroyedFrame < 0)
            m_pRun->m_DestroyedFrame = m_Frame;
        else
            ++m_pRun->m_LaterBreaks;
    }
    ToyRun* m_pRun = nullptr;
    Resource* m_pSpring = nullptr;
    int m_Frame = 0;
};

void BootAndRunToys(ToyRun* pRun)
{
    GXRasterOffScope rasterOff;
    pRun->m_FlagsFrame = pRun->m_DestroyedFrame = -1;
    Engine* pEngine = BootCourse();
    if (!pEngine)
    {
        pRun->m_Failures = 1;
        return;
    }
    CharacterEntity* pHero = dynamic_cast<CharacterEntity*>(Named("PLIB_Character"));
    BumperEntity* pSpring = dynamic_cast<BumperEntity*>(Named("CourseSpring"));
    DestructibleEntity* pCrate = dynamic_cast<DestructibleEntity*>(Named("CourseBreakable"));
    Entity* pHat = dynamic_cast<Entity*>(Named("CourseHat"));
    AttachEntity* pAttach = dynamic_cast<AttachEntity*>(Named("CourseHatAttach"));
    if (!pHero || !pSpring || !pCrate || !pHat || !pAttach)
        return;
    pRun->m_Found = 1;
    pRun->m_Attached = pAttach->GetNumAttached();
    ToyListener listener;
    listener.m_pRun = pRun;
    listener.m_pSpring = pSpring;
    ArgSig hitSig("BumperHit");
    hitSig.AddResourceHandle();
    hitSig.AddString();
    hitSig.AddInt();
    const EventMap<ToyListener> hit(hitSig, &listener, &ToyListener::OnBumperHit);
    const EventMap<ToyListener> flags(HandleSig("SetCollectionFlags"), &listener, &ToyListener::OnFlags);
    const EventMap<ToyListener> destroyed(HandleSig("Destroyed"), &listener, &ToyListener::OnDestroyed);
    pSpring->GetChannel()->AddEventListener(hit);
    pCrate->GetChannel()->AddEventListener(flags);
    pCrate->GetChannel()->AddEventListener(destroyed);

    // The ball keeps its place on the head bone while the hero lands and walks.
    const float dt = 1.0f / 60.0f;
    auto drive = [&](float vx, int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            pHero->AddImpulse(Impulse(Vector(vx * dt, -5.0f * dt, 0.0f), Vector(0.0f, 0.0f, 0.0f)));
            RunFrames(pEngine, 1);
            ++listener.m_Frame;
            Matrix bone;
            pHero->GetBoneMatrix(&bone, "PLIB:camera", nullptr);
            Vector offset;
            Math::Subtract(&offset, pHat->GetWorldMatrix()->GetTranslation(), bone.GetTranslation());
            if (listener.m_Frame == 1)
                Copy3(pRun->m_HatOffset, offset);
            for (int k = 0; k < 3; ++k)
            {
                const float component = k == 0 ? offset.GetX() : k == 1 ? offset.GetY() : offset.GetZ();
                pRun->m_HatDrift = std::max(pRun->m_HatDrift, std::fabs(component - pRun->m_HatOffset[k]));
            }
        }
    };
    const float start = pHero->GetWorldMatrix()->GetTranslation().GetX();
    drive(0.0f, 40);
    pHero->SetStaticFriction(0.0f);
    drive(1.0f, 30);
    pRun->m_Walked = pHero->GetWorldMatrix()->GetTranslation().GetX() - start;
    pHero->SetStaticFriction(1.0f);

    // Into the spring: one hit while the hero stays inside, and its bounce starts.
    pHero->ResetWorldMatrix(Matrix(Vector(3.25f, 0.85f, -1.0f)));
    drive(0.0f, 10);
    AnimTreeComponent* pBounce = pSpring->GetAnimTreeComponent();
    pRun->m_BouncePlaying = pBounce && pBounce->IsAnimTreePlaying("SpringBounce") ? 1 : 0;
    pRun->m_BounceTime = pRun->m_BouncePlaying ? pBounce->GetAnimTreeCurrentTime("SpringBounce") : -1.0f;

    // The roly-poly's stomp breaks the crate on the next frame; again, on the broken crate, nothing.
    listener.m_Frame = 0;
    ResourceHandle* pNone = nullptr;
    pCrate->GetChannel()->ExecuteMethod(ArgList("RolyPolyStompImpact", pNone));
    drive(0.0f, 3);
    pRun->m_CrateDisabled = pCrate->IsEnabled() ? 0 : 1;
    pCrate->GetChannel()->ExecuteMethod(ArgList("RolyPolyStompImpact", pNone));
    drive(0.0f, 45);

    pSpring->GetChannel()->RemoveEventListener(hit);
    pCrate->GetChannel()->RemoveEventListener(flags);
    pCrate->GetChannel()->RemoveEventListener(destroyed);
}

/// The hero walked into the course's form-change gate; plain data.
struct GateRun
{
    int m_Failures;
    int m_Found;
    int m_Triggered;
    int m_FromHero;
    char m_Forms[2][16];
    float m_Place[3];
    int m_FlippedRight;
    int m_Exited;
    char m_ExitedForm[16];
    float m_BalloonDrop;
    float m_HeroOffBalloon;
    float m_GlueOff;
    int m_BackToLeft;
};

/// Plays the level script's part: on "GateTriggered" for "Balloon" the balloon body takes over from
/// the proxy.
struct GateListener
{
    void OnTriggered(const ArgList& list)
    {
        if (m_pRun->m_Triggered < 2)
            std::snprintf(m_pRun->m_Forms[m_pRun->m_Triggered], sizeof(m_pRun->m_Forms[0]), "%s", list.GetString(1));
        if (m_pRun->m_Triggered == 0)
        {
            Matrix place;
            list.GetMatrix(2, &place);
            Copy3(m_pRun->m_Place, place.GetTranslation());
        }
        ++m_pRun->m_Triggered;
        m_pRun->m_FromHero += list.GetResourceHandle(0) && list.GetResourceHandle(0)->m_pResource == m_pHero ? 1 : 0;
        if (std::strcmp(list.GetString(1), "Balloon") != 0)
            return;
        m_pHero->GetBalloonPhysicsComponent()->Enable(true);
        m_pHero->GetPhysicsComponent()->Enable(false);
    }
    void OnExited(const ArgList& list)
    {
        if (m_pRun->m_Exited++ == 0)
            std::snprintf(m_pRun->m_ExitedForm, sizeof(m_pRun->m_ExitedForm), "%s", list.GetString(1));
    }
    GateRun* m_pRun = nullptr;
    AvatarEntity* m_pHero = nullptr;
};

float Distance(PhysicsComponent* pComponent, const Vector& at)
{
    Matrix body;
    pComponent->GetPhysicsBase()->GetPhysicsMatrix(&body);
    Vector delta;
    Math::Subtract(&delta, body.GetTranslation(), at);
    return std::sqrt(Math::MagnitudeSquared(delta));
}

void BootAndRunGate(GateRun* pRun)
{
    GXRasterOffScope rasterOff;
    Engine* pEngine = BootCourse();
    if (!pEngine)
    {
        pRun->m_Failures = 1;
        return;
    }
    AvatarEntity* pHero = dynamic_cast<AvatarEntity*>(Named("PLIB_Character"));
    StateChangeGateToyEntity* pGate = dynamic_cast<StateChangeGateToyEntity*>(Named("CourseFormGate"));
    if (!pHero || !pGate || !pHero->GetBalloonPhysicsComponent())
        return;
    pRun->m_Found = 1;
    GateListener listener;
    listener.m_pRun = pRun;
    listener.m_pHero = pHero;
    const std::type_info& handle = typeid(ResourceHandle*);
    const EventMap<GateListener> triggered(ArgSig("GateTriggered", handle, typeid(const char*), typeid(Matrix)),
                                           &listener, &GateListener::OnTriggered);
    const EventMap<GateListener> exited(ArgSig("GateExited", handle, typeid(const char*)), &listener,
                                        &GateListener::OnExited);
    pGate->GetChannel()->AddEventListener(triggered);
    pGate->GetChannel()->AddEventListener(exited);

    // Past the plane's turn, walking along it towards the gate's left side at 2 m/s.
    pHero->ResetWorldMatrix(Matrix(Vector(4.3f, 0.85f, -1.4f)));
    pHero->SetStaticFriction(0.0f);
    const float dt = 1.0f / 60.0f;
    for (int i = 0; i < 90 && pRun->m_Triggered == 0; ++i)
    {
        pHero->AddImpulse(Impulse(Vector(1.2f * dt, -5.0f * dt, -1.6f * dt), Vector(0.0f, 0.0f, 0.0f)));
        RunFrames(pEngine, 1);
    }
    pRun->m_FlippedRight = pGate->IsRightSideActive() ? 1 : 0;

    // The balloon falls from where the hero was; the hero goes with it, the other bodies with the hero.
    const float startY = pHero->GetWorldMatrix()->GetTranslation().GetY();
    RunFrames(pEngine, 20);
    const Vector at = pHero->GetWorldMatrix()->GetTranslation();
    pRun->m_BalloonDrop = startY - at.GetY();
    pRun->m_HeroOffBalloon = Distance(pHero->GetBalloonPhysicsComponent(), at);
    pRun->m_GlueOff =
        std::max({Distance(pHero->GetRolyPolyPhysicsComponent(), at), Distance(pHero->GetBubblePhysicsComponent(), at),
                  Distance(pHero->GetPhysicsComponent(), at)});

    // The balloon put into the right side, now the active one: it gives "Locomotion" and flips back.
    const Matrix right(Vector(7.0f, 1.0f, -5.0f));
    pHero->Reset(&right, false);
    RunFrames(pEngine, 3);
    pRun->m_BackToLeft = pGate->IsRightSideActive() ? 0 : 1;
    pGate->GetChannel()->RemoveEventListener(triggered);
    pGate->GetChannel()->RemoveEventListener(exited);
}

/// Two runs of `run`, each in a child process of its own, with the child's test failures counted.
template <typename Record> bool RunTwiceInChildren(std::unique_ptr<Record> (&runs)[2], void (*run)(Record*))
{
    for (std::unique_ptr<Record>& record : runs)
    {
        record.reset(new Record());
        if (!RunInChildProcess(record.get(), sizeof(Record),
                               [run](void* pRecord)
                               {
                                   Record* pRun = static_cast<Record*>(pRecord);
                                   run(pRun);
                                   pRun->m_Failures += ::testing::Test::HasFailure() ? 1 : 0;
                               }))
            return false;
    }
    return true;
}

bool RunInChild(RunResult* pResult)
{
    return RunInChildProcess(pResult, sizeof(*pResult),
                             [](void* pRecord)
                             {
                                 RunResult* pRun = static_cast<RunResult*>(pRecord);
                                 BootAndRun(pRun);
                                 pRun->m_Failures += ::testing::Test::HasFailure() ? 1 : 0;
                             });
}

/// Boots with VQ_LEVEL set to `pLevel` (null: unset) and runs one frame.
void BootWithLevel(const char* pLevel, LevelResult* pResult)
{
    if (pLevel)
        setenv("VQ_LEVEL", pLevel, 1);
    else
        unsetenv("VQ_LEVEL");
    Engine* pEngine = BootEngineOnDisc(VQ_TEST_DISC);
    if (!pEngine)
    {
        pResult->m_Failures = 1;
        return;
    }
    RunFrames(pEngine, 1);
    pResult->m_CourseLoaded = Named("CourseFog") != nullptr;
    CopyRegistryString("Level", pResult->m_Level);
    CopyRegistryString("Checkpoint", pResult->m_Checkpoint);
}

void ExpectNear3(float x, float y, float z, const float* pActual, float tolerance = 1e-4f)
{
    EXPECT_NEAR(x, pActual[0], tolerance);
    EXPECT_NEAR(y, pActual[1], tolerance);
    EXPECT_NEAR(z, pActual[2], tolerance);
}

class CourseBootTest : public AssertCaptureTest
{
};

TEST_F(CourseBootTest, TheCoursesSettingsReachTheEngineAndItsFogFadesToItsEnd)
{
    std::unique_ptr<RunResult> run(new RunResult());
    ASSERT_TRUE(RunInChild(run.get()));
    EXPECT_EQ(0, run->m_Failures) << "the boot raised an assert or failed";
    ASSERT_EQ(1, run->m_Loaded) << "the course's package was not loaded";
    // Started straight in, the course's own "Preload" and "G" stand in for the front end's.
    EXPECT_EQ(0, run->m_FrontEndLoaded);
    EXPECT_EQ(1, run->m_GlobalVarsTicking);
    EXPECT_EQ(1, run->m_PopupMovieLoaded);
    EXPECT_STREQ("SampleCourse", run->m_Level);
    EXPECT_STREQ("", run->m_Checkpoint);

    SCOPED_TRACE("level info");
    EXPECT_EQ(32, run->m_BackColor[0]);
    EXPECT_EQ(48, run->m_BackColor[1]);
    EXPECT_EQ(96, run->m_BackColor[2]);
    EXPECT_NE(0, run->m_BackColorEnabled);
    ExpectNear3(96.0f / 255.0f, 80.0f / 255.0f, 64.0f / 255.0f, run->m_Ambient);
    EXPECT_EQ(20.0f, run->m_DefaultFogStart);
    EXPECT_EQ(120.0f, run->m_DefaultFogEnd);
    EXPECT_EQ(FogComponent::Type_Linear, run->m_DefaultFogType);
    ExpectNear3(0.0f, -20.0f, 0.0f, run->m_Gravity);

    // The light's look row is (0, -0.8, 0.6): it shines along the negation.
    ExpectNear3(0.0f, 0.8f, -0.6f, run->m_TextureLight);
    ExpectNear3(2.0f, 1.5f, -1.0f, run->m_Gate);

    // One custom stage lists the crate, then the barrel; the floor's material keeps its stage.
    EXPECT_EQ(1, run->m_Crate.m_Found);
    EXPECT_EQ(Renderer::RenderStage_Custom2, run->m_Crate.m_Stage);
    EXPECT_EQ(0.0f, run->m_Crate.m_Position);
    EXPECT_EQ(Renderer::RenderStage_Custom2, run->m_Barrel.m_Stage);
    EXPECT_EQ(1.0f, run->m_Barrel.m_Position);
    EXPECT_EQ(1, run->m_Floor.m_Found);
    EXPECT_EQ(Renderer::RenderStage_Opaque, run->m_Floor.m_Stage);

    // Placed half a unit in front, the step and its fixed body were pulled onto the plane (z = -1).
    ExpectNear3(1.0f, 0.5f, -1.0f, run->m_Pinned);
    ExpectNear3(0.0f, 2.0f, -1.0f, run->m_Aligned);
    ExpectNear3(3.0f, 2.0f, -1.0f, run->m_AlignedMatrix);
    EXPECT_EQ(1, run->m_RotationKept);

    SCOPED_TRACE("fog fade");
    EXPECT_EQ(1, run->m_Finished);
    ExpectNear3(1.0f, 0.0f, 0.0f, run->m_FogColor);
    EXPECT_EQ(5.0f, run->m_FogStart);
    EXPECT_EQ(50.0f, run->m_FogEnd);
    EXPECT_EQ(FogComponent::Type_Linear, run->m_FogType);
    // The level info hands the fading fog to the renderer every frame.
    EXPECT_EQ(5.0f, run->m_RendererFogStart);

    SCOPED_TRACE("lights, gate, a second level info");
    ExpectNear3(0.0f, 0.0f, -1.0f, run->m_IdentityLight);
    ExpectNear3(0.0f, 0.0f, 0.0f, run->m_DisabledLight);
    ExpectNear3(5.0f, 1.0f, -1.0f, run->m_MovedGate);
    // Its fog is not loaded: the renderer keeps the course's faded one.
    EXPECT_EQ(5.0f, run->m_KeptFogStart);
    EXPECT_EQ(1, run->m_BackColorOff);
    EXPECT_EQ(0.5f, run->m_HalfTimeScale);
    EXPECT_GT(run->m_HalfUnscaledDelta, 0.0f);
    EXPECT_FLOAT_EQ(0.5f * run->m_HalfUnscaledDelta, run->m_HalfDelta);

    SCOPED_TRACE("crate tint");
    EXPECT_EQ(0, run->m_RedBefore);
    EXPECT_GT(run->m_RedAfter, 400);

    std::vector<u8> picture(run->m_Pixels, run->m_Pixels + sizeof(run->m_Pixels));
    EXPECT_TRUE(GXMatchesGolden("CourseStart", picture, kWidth, kHeight));
}

TEST_F(CourseBootTest, ThePlatformCrossesTheGapCarryingTheBoxAndTwoRunsAgree)
{
    if (RanCurrentTestInAFreshProcess())
        return;
    std::unique_ptr<PlatformRun> runs[2];
    ASSERT_TRUE(RunTwiceInChildren(runs, &BootAndRunPlatform));
    const PlatformRun& run = *runs[0];
    EXPECT_EQ(0, run.m_Failures);
    ASSERT_EQ(1, run.m_Found) << "the course's platform or rider did not load";
    EXPECT_NEAR(1.0f, run.m_Length, 1e-5f);

    // At chosen frames the platform stands at the spline point of the t the step gives.
    for (int frame : {0, 30, 100, 143, 200, 300, kPlatformFrames - 1})
    {
        SCOPED_TRACE(frame);
        EXPECT_NEAR(run.m_PredictedT[frame], run.m_T[frame], 1e-5f);
        ExpectNear3(run.m_PredictedPoint[frame][0], run.m_PredictedPoint[frame][1], run.m_PredictedPoint[frame][2],
                    run.m_Position[frame], 1e-4f);
    }
    // The ends where the step predicts them, the far end first, then the start: queued in the
    // frame's post-tick, each reaches its listeners with the next frame's events.
    ASSERT_GE(run.m_NumPredictedEnds, 2);
    ASSERT_EQ(run.m_NumPredictedEnds, run.m_NumEnds);
    for (int i = 0; i < run.m_NumEnds && i < kMaxEnds; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(run.m_PredictedEndFrame[i] + 1, run.m_EndFrame[i]);
        EXPECT_EQ(run.m_PredictedEndAtStart[i], run.m_EndAtStart[i]);
        EXPECT_EQ(i % 2, run.m_EndAtStart[i]);
    }

    // Dropped onto the platform, the box lies on it (its centre half its size and two convex
    // shells of 0.05 above the platform's top at 0) and rides across to the far end with it.
    const int settled = 40;
    const int farEnd = run.m_EndFrame[0];
    const float offset = run.m_Rider[settled][0] - run.m_Position[settled][0];
    EXPECT_NEAR(0.25f, run.m_Rider[settled][1], 0.01f);
    EXPECT_NEAR(offset, run.m_Rider[farEnd][0] - run.m_Position[farEnd][0], 0.05f);
    EXPECT_GT(run.m_Rider[farEnd][0] - run.m_Rider[0][0], 0.8f);
    EXPECT_NEAR(0.25f, run.m_Rider[farEnd][1], 0.01f);

    EXPECT_EQ(0, std::memcmp(runs[0].get(), runs[1].get(), sizeof(PlatformRun))) << "two runs differ";
}

TEST_F(CourseBootTest, TheHeroLandsWalksAndRidesThePlatformUnderTheSideScrollingCameraAndTwoRunsAgree)
{
    if (RanCurrentTestInAFreshProcess())
        return;
    std::unique_ptr<HeroRun> runs[2];
    ASSERT_TRUE(RunTwiceInChildren(runs, &BootAndRunHero));
    const HeroRun& run = *runs[0];
    EXPECT_EQ(0, run.m_Failures) << "the boot raised an assert or failed";
    ASSERT_EQ(1, run.m_Found) << "the course's hero, platform or camera behaviours did not load";
    EXPECT_EQ(1, run.m_Human);
    EXPECT_EQ(1, run.m_Focal);
    EXPECT_STREQ("PLIB:camera", run.m_FocalBone);
    EXPECT_STREQ("SideScrolling", run.m_Behavior);
    EXPECT_EQ(1, run.m_IdlePlaying);

    SCOPED_TRACE("fall and walk");
    // The capsule's foot (0.75 below its centre) rests on the floor's top at 0 with the proxy's gap,
    // on the plane at z = -1; the probe below the foot names the floor.
    ExpectNear3(-7.5f, 0.85f, -1.0f, run.m_Landed, 0.01f);
    EXPECT_EQ(1, run.m_LandedOnFloor);
    ExpectNear3(-7.0f, 0.85f, -1.0f, run.m_Walked, 0.01f);
    EXPECT_NEAR(-1.0f, run.m_Walked[2], 1e-5f);

    SCOPED_TRACE("platform");
    EXPECT_EQ(1, run.m_OnPlatform);
    EXPECT_GT(run.m_PlatformMoved, 0.2f);
    // The carry lags the platform by its first frames on it; how far depends on the platform's
    // eased speed there, which follows the frame the course arrived at (after the loading road's
    // transition, no longer inside the game's start-up).
    EXPECT_NEAR(run.m_PlatformMoved, run.m_Carried, 0.06f);
    ExpectNear3(-7.5f, 0.85f, -1.0f, run.m_SteppedOff, 0.01f);
    EXPECT_EQ(1, run.m_OffOnFloor);

    SCOPED_TRACE("camera bone");
    // The head bone stands 1.5 to 1.55 above the character's origin as the idle tree breathes.
    EXPECT_EQ(1, run.m_BoneRead);
    EXPECT_NEAR(run.m_HeroAtBone[0], run.m_Bone[0], 1e-5f);
    EXPECT_NEAR(run.m_HeroAtBone[2], run.m_Bone[2], 1e-5f);
    EXPECT_GE(run.m_Bone[1] - run.m_HeroAtBone[1], 1.5f - 1e-4f);
    EXPECT_LE(run.m_Bone[1] - run.m_HeroAtBone[1], 1.55f + 1e-4f);

    SCOPED_TRACE("NPC");
    EXPECT_EQ(1, run.m_NPCFound);
    EXPECT_EQ(1, run.m_NPCAI);
    EXPECT_EQ(10.0f, run.m_NPCActivation);
    EXPECT_EQ(PingPong, run.m_NPCMovement);
    EXPECT_EQ(1, run.m_NPCHasRoamPath);

    EXPECT_EQ(0, std::memcmp(runs[0].get(), runs[1].get(), sizeof(HeroRun))) << "two runs differ";
}

TEST_F(CourseBootTest, TheHeroWalksIntoTheFormGateTakesTheBalloonAndTheRightSideGivesLocomotion)
{
    if (RanCurrentTestInAFreshProcess())
        return;
    std::unique_ptr<GateRun> runs[2];
    ASSERT_TRUE(RunTwiceInChildren(runs, &BootAndRunGate));
    const GateRun& run = *runs[0];
    EXPECT_EQ(0, run.m_Failures) << "the boot raised an assert or failed";
    ASSERT_EQ(1, run.m_Found) << "the course's hero or form gate did not load";
    ASSERT_EQ(2, run.m_Triggered);
    EXPECT_EQ(2, run.m_FromHero);
    EXPECT_STREQ("Balloon", run.m_Forms[0]);
    EXPECT_STREQ("Locomotion", run.m_Forms[1]);
    // The left move-to (-1.5, 3, 0) in the space of the gate at (6.1, 0, -3.8), turned along the plane.
    ExpectNear3(5.2f, 3.0f, -2.6f, run.m_Place, 1e-5f);
    EXPECT_EQ(1, run.m_FlippedRight);
    EXPECT_EQ(1, run.m_BackToLeft);
    EXPECT_GE(run.m_Exited, 1);
    EXPECT_STREQ("Balloon", run.m_ExitedForm);

    SCOPED_TRACE("balloon form");
    EXPECT_GT(run.m_BalloonDrop, 0.0f);
    EXPECT_EQ(0.0f, run.m_HeroOffBalloon);
    EXPECT_EQ(0.0f, run.m_GlueOff);
    EXPECT_EQ(0, std::memcmp(runs[0].get(), runs[1].get(), sizeof(GateRun))) << "two runs differ";
}

TEST_F(CourseBootTest, TheLevelSettingReplacesTheStartLevelForTheRunOnly)
{
    struct Case
    {
        const char* m_pSetting;
        const char* m_pLevel;
        const char* m_pCheckpoint;
    };
    // Unset, the registry keeps what "Engine.registry" says.
    const Case cases[] = {
        {nullptr, "UI_Greybox_v2", ""},
        {"Elsewhere:Gate", "Elsewhere", "Gate"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pSetting ? c.m_pSetting : "unset");
        LevelResult result = {};
        const char* pSetting = c.m_pSetting;
        ASSERT_TRUE(RunInChildProcess(&result, sizeof(result),
                                      [pSetting](void* pRecord)
                                      {
                                          LevelResult* pRun = static_cast<LevelResult*>(pRecord);
                                          BootWithLevel(pSetting, pRun);
                                          pRun->m_Failures += ::testing::Test::HasFailure() ? 1 : 0;
                                      }));
        EXPECT_EQ(0, result.m_Failures);
        EXPECT_STREQ(c.m_pLevel, result.m_Level);
        EXPECT_STREQ(c.m_pCheckpoint, result.m_Checkpoint);
        EXPECT_EQ(0, result.m_CourseLoaded);
    }
}
TEST_F(CourseBootTest, TheNPCsShotsHitTheHeroWhoWalksIntoOneAndThroughTheNPC)
{
    if (RanCurrentTestInAFreshProcess())
        return;
    std::unique_ptr<ShotRun> run(new ShotRun());
    ASSERT_TRUE(RunInChildProcess(run.get(), sizeof(ShotRun),
                                  [](void* pRecord)
                                  {
                                      ShotRun* pRun = static_cast<ShotRun*>(pRecord);
                                      BootAndRunShots(pRun);
                                      pRun->m_Failures += ::testing::Test::HasFailure() ? 1 : 0;
                                  }));
    EXPECT_EQ(0, run->m_Failures) << "the boot raised an assert or failed";
    ASSERT_EQ(1, run->m_Found) << "the course's hero, NPC or projectile manager did not load";
    EXPECT_EQ(1, run->m_NumPools);
    EXPECT_EQ(3, run->m_PoolSize);

    SCOPED_TRACE("a shot at the hero");
    EXPECT_EQ(1, run->m_Fired);
    EXPECT_GE(run->m_HitFrame, 70);
    EXPECT_EQ(1.0f, run->m_HitDamage);
    // "ProjectileCollision" is queued: heard with the next frame's events, after the hit.
    EXPECT_EQ(1, run->m_HitsBeforeFlush);
    EXPECT_EQ(run->m_HitFrame + 1, run->m_CollisionFrame);
    EXPECT_EQ(1, run->m_CollisionOnHero);
    EXPECT_STREQ("EnemyShot", run->m_CollisionType);
    EXPECT_STREQ("CharacterProxy", run->m_CollisionLayer);
    EXPECT_EQ(1, run->m_ShotRetired);
    EXPECT_EQ(1, run->m_ImpactPlaying);
    EXPECT_EQ(1, run->m_FlightStopped);
    // Placed at the hero's capsule (radius 0.25 about x = -2.5), on the plane.
    EXPECT_NEAR(-2.75f, run->m_ShotAt[0], 0.05f);
    EXPECT_NEAR(-1.0f, run->m_ShotAt[2], 1e-4f);
    EXPECT_EQ(0, run->m_NPCEvents) << "the NPC's own shot touched it";

    SCOPED_TRACE("a waiting shot");
    EXPECT_GE(run->m_WaitingHits, 1);
    // Stopped short of the shot 1 unit ahead (its radius 0.1 and the capsule's 0.25), not 2 units on.
    EXPECT_GT(run->m_Blocked[0], -2.5f - 1.0f + 0.3f);
    EXPECT_LT(run->m_Blocked[0], -2.6f);
    EXPECT_EQ(1, run->m_Retired);

    SCOPED_TRACE("through the NPC");
    EXPECT_GE(run->m_CharHits, 1);
    EXPECT_LT(run->m_Through[0], -4.4f);
}
} // namespace

TEST_F(CourseBootTest, TheSpringBouncesTheStompBreaksTheCrateAndTheBallStaysOnTheHerosHead)
{
    if (RanCurrentTestInAFreshProcess())
        return;
    std::unique_ptr<ToyRun> run(new ToyRun());
    ASSERT_TRUE(RunInChildProcess(run.get(), sizeof(ToyRun),
                                  [](void* pRecord)
                                  {
                                      ToyRun* pRun = static_cast<ToyRun*>(pRecord);
                                      BootAndRunToys(pRun);
                                      pRun->m_Failures += ::testing::Test::HasFailure() ? 1 : 0;
                                  }));
    EXPECT_EQ(0, run->m_Failures) << "the boot raised an assert or failed";
    ASSERT_EQ(1, run->m_Found) << "the course's spring, crate, ball or attach entity did not load";

    SCOPED_TRACE("the ball");
    EXPECT_EQ(1, run->m_Attached);
    // Placed on the drawn head, 0.6 below the head bone's matrix: the level puts the hero's matrix at
    // y = 2 (the bone 1.5 above it), the ball at 2.9.
    EXPECT_NEAR(0.0f, run->m_HatOffset[0], 1e-3f);
    EXPECT_NEAR(-0.6f, run->m_HatOffset[1], 1e-3f);
    EXPECT_LT(run->m_HatDrift, 1e-3f);
    EXPECT_GT(run->m_Walked, 0.2f);

    SCOPED_TRACE("the spring");
    EXPECT_EQ(1, run->m_SpringHits);
    EXPECT_EQ(1, run->m_SpringHitIsSpring);
    EXPECT_STREQ("Spring", run->m_SpringKind);
    EXPECT_EQ(12, run->m_SpringVelocity);
    EXPECT_EQ(1, run->m_BouncePlaying);
    EXPECT_GT(run->m_BounceTime, 0.0f);

    SCOPED_TRACE("the crate");
    // Both heard within the first frame after the stomp, whatever the crate's delay of 0.5 s.
    EXPECT_EQ(0, run->m_FlagsFrame);
    EXPECT_EQ(0, run->m_DestroyedFrame);
    EXPECT_EQ(1, run->m_CrateDisabled);
    EXPECT_EQ(0, run->m_LaterBreaks);
}

/// The course's progress entities after the hero has walked through the coin and then through the
/// end checkpoint: the events heard in order, and the hero's start with "CP_Start" as the checkpoint.
struct ProgressRun
{
    int m_Failures;
    int m_Found;
    char m_Events[12][40];
    int m_NumEvents;
    int m_SentByCoin;
    char m_CoinType[16];
    int m_CoinEnabled;
    int m_CoinCollected;
    int m_EndEntered;
    int m_EndIsLevelEnd;
    int m_EndEffectPlaying;
    int m_StartEntered;
    float m_PastCoin;
    float m_PastEnd;
    float m_CheckpointStart[3];
};

/// The names of the progress events, in the order heard, with what the coin's events carry.
struct ProgressRecorder
{
    void OnEvent(const ArgList& list)
    {
        if (m_pRun->m_NumEvents < 12)
            std::snprintf(m_pRun->m_Events[m_pRun->m_NumEvents], 40, "%s", list.GetName());
        ++m_pRun->m_NumEvents;
        ResourceHandle* pHandle = list.GetResourceHandle(0);
        if (std::strncmp(list.GetName(), "Collectible", 11) == 0 ||
            std::strcmp(list.GetName(), "SetCollectionFlags") == 0)
            m_pRun->m_SentByCoin += pHandle && pHandle->m_pResource == m_pCoin ? 1 : 0;
        if (std::strcmp(list.GetName(), "CollectibleCollected2") == 0)
            std::snprintf(m_pRun->m_CoinType, sizeof(m_pRun->m_CoinType), "%s", list.GetString(1));
    }
    void OnEntered(const ArgList& list)
    {
        ResourceHandle* pHandle = list.GetResourceHandle(0);
        *m_pEntered += pHandle && pHandle->m_pResource == m_pHero ? 1 : 0;
    }
    ProgressRun* m_pRun = nullptr;
    Resource* m_pCoin = nullptr;
    Resource* m_pHero = nullptr;
    int* m_pEntered = nullptr;
};

void BootAndRunProgress(ProgressRun* pRun)
{
    GXRasterOffScope rasterOff;
    Engine* pEngine = BootCourse();
    if (!pEngine)
    {
        pRun->m_Failures = 1;
        return;
    }
    CharacterEntity* pHero = dynamic_cast<CharacterEntity*>(Named("PLIB_Character"));
    CollectibleEntity* pCoin = dynamic_cast<CollectibleEntity*>(Named("Coin01"));
    CollectionEntity* pCoins = dynamic_cast<CollectionEntity*>(Named("SampleCoins"));
    CheckPointEntity* pEnd = dynamic_cast<CheckPointEntity*>(Named("CP_End"));
    CheckPointEntity* pStart = dynamic_cast<CheckPointEntity*>(Named("CP_Start"));
    if (!pHero || !pCoin || !pCoins || !pEnd || !pStart)
        return;
    pRun->m_Found = 1;
    pRun->m_EndIsLevelEnd = pEnd->IsLevelEnd() ? 1 : 0;
    pRun->m_EndEffectPlaying = pEnd->GetEffectComponent() && pEnd->GetEffectComponent()->GetEffectID() !=
                                                                 Effects::EffectsSystem::INVALID_HANDLE
                                   ? 1
                                   : 0;
    ProgressRecorder recorder;
    recorder.m_pRun = pRun;
    recorder.m_pCoin = pCoin;
    recorder.m_pHero = pHero;
    recorder.m_pEntered = &pRun->m_EndEntered;
    ProgressRecorder startRecorder = recorder;
    startRecorder.m_pEntered = &pRun->m_StartEntered;
    const EventMap<ProgressRecorder> coinMaps[] = {
        EventMap<ProgressRecorder>(HandleSig("SetCollectionFlags"), &recorder, &ProgressRecorder::OnEvent),
        EventMap<ProgressRecorder>(HandleSig("CollectibleCollected"), &recorder, &ProgressRecorder::OnEvent),
        EventMap<ProgressRecorder>(HandleSig("CollectibleCollected2", 1), &recorder, &ProgressRecorder::OnEvent),
    };
    const EventMap<ProgressRecorder> collectionMaps[] = {
        EventMap<ProgressRecorder>(HandleSig("Updated", 1, 3), &recorder, &ProgressRecorder::OnEvent),
        EventMap<ProgressRecorder>(HandleSig("Completed", 1, 1), &recorder, &ProgressRecorder::OnEvent),
    };
    const EventMap<ProgressRecorder> endMap(HandleSig("Entered"), &recorder, &ProgressRecorder::OnEntered);
    const EventMap<ProgressRecorder> startMap(HandleSig("Entered"), &startRecorder, &ProgressRecorder::OnEntered);
    for (const auto& map : coinMaps)
        pCoin->GetChannel()->AddEventListener(map);
    for (const auto& map : collectionMaps)
        pCoins->GetChannel()->AddEventListener(map);
    pEnd->GetChannel()->AddEventListener(endMap);
    pStart->GetChannel()->AddEventListener(startMap);

    // The hero set down on the plane's bend walks along it through the coin and on to the plane's
    // end inside the end checkpoint; its proxy reports the triggers it touches, and neither trigger
    // stops it.
    pHero->ResetWorldMatrix(Matrix(Vector(5.5f, 0.85f, -3.0f)));
    pHero->SetStaticFriction(0.0f);
    auto walkRightTo = [&](float x)
    {
        for (int frame = 0; frame < 600 && pHero->GetWorldMatrix()->GetTranslation().GetX() < x; ++frame)
        {
            const float dt = 1.0f / 60.0f;
            pHero->AddImpulse(Impulse(Vector(4.0f * dt, -5.0f * dt, 0.0f), Vector(0.0f, 0.0f, 0.0f)));
            RunFrames(pEngine, 1);
        }
        return pHero->GetWorldMatrix()->GetTranslation().GetX();
    };
    pRun->m_PastCoin = walkRightTo(8.0f);
    pRun->m_CoinCollected = pCoin->IsCollected() ? 1 : 0;
    ResourceHandle* pSelf = nullptr;
    pCoin->GetChannel()->ExecuteMethod(ArgList("Enable", pSelf, true));
    pRun->m_CoinEnabled = pCoin->IsEnabled() ? 1 : 0;
    pRun->m_PastEnd = walkRightTo(9.95f);
    RunFrames(pEngine, 3);

    for (const auto& map : coinMaps)
        pCoin->GetChannel()->RemoveEventListener(map);
    for (const auto& map : collectionMaps)
        pCoins->GetChannel()->RemoveEventListener(map);
    pEnd->GetChannel()->RemoveEventListener(endMap);
    pStart->GetChannel()->RemoveEventListener(startMap);
}

/// Boots on "SampleCourse:CP_Start" and reads where the hero is before the first frame of play.
void BootAtStartCheckpoint(ProgressRun* pRun)
{
    GXRasterOffScope rasterOff;
    if (!BootCourse("SampleCourse:CP_Start"))
    {
        pRun->m_Failures = 1;
        return;
    }
    CharacterEntity* pHero = dynamic_cast<CharacterEntity*>(Named("PLIB_Character"));
    CheckPointEntity* pStart = dynamic_cast<CheckPointEntity*>(Named("CP_Start"));
    if (!pHero || !pStart)
        return;
    pRun->m_Found = 1;
    Copy3(pRun->m_CheckpointStart, pHero->GetWorldMatrix()->GetTranslation());
    // Started inside the checkpoint's trigger, the hero enters it once as play begins.
    ProgressRecorder recorder;
    recorder.m_pRun = pRun;
    recorder.m_pHero = pHero;
    recorder.m_pEntered = &pRun->m_StartEntered;
    const EventMap<ProgressRecorder> startMap(HandleSig("Entered"), &recorder, &ProgressRecorder::OnEntered);
    pStart->GetChannel()->AddEventListener(startMap);
    RunFrames(Engine::Instance(), 10);
    pStart->GetChannel()->RemoveEventListener(startMap);
}

TEST_F(CourseBootTest, TheHeroCollectsTheCoinCompletingItsCollectionReachesTheEndAndCanStartAtACheckpoint)
{
    for (bool atCheckpoint : {false, true})
    {
        SCOPED_TRACE(atCheckpoint ? "CP_Start" : "the course");
        std::unique_ptr<ProgressRun> run(new ProgressRun());
        void (*pRunner)(ProgressRun*) = atCheckpoint ? &BootAtStartCheckpoint : &BootAndRunProgress;
        ASSERT_TRUE(RunInChildProcess(run.get(), sizeof(ProgressRun),
                                      [pRunner](void* pRecord)
                                      {
                                          ProgressRun* pRun = static_cast<ProgressRun*>(pRecord);
                                          pRunner(pRun);
                                          pRun->m_Failures += ::testing::Test::HasFailure() ? 1 : 0;
                                      }));
        EXPECT_EQ(0, run->m_Failures) << "the boot raised an assert or failed";
        ASSERT_EQ(1, run->m_Found) << "the course's hero or progress entities did not load";
        if (atCheckpoint)
        {
            // At the checkpoint's matrix, right of where the level puts the hero (and falling); read
            // at the level's arrival, a few physics steps after the package, so up to 2.05.
            EXPECT_NEAR(-6.0f, run->m_CheckpointStart[0], 1e-3f);
            EXPECT_NEAR(-1.0f, run->m_CheckpointStart[2], 1e-3f);
            EXPECT_LE(run->m_CheckpointStart[1], 2.05f);
            EXPECT_GT(run->m_CheckpointStart[1], 0.8f);
            EXPECT_EQ(1, run->m_StartEntered);
            continue;
        }
        // The collection hears the coin's report at once and completes with it; the coin's two
        // queued events follow.
        const char* const kExpected[] = {"SetCollectionFlags", "Updated", "Completed", "CollectibleCollected",
                                         "CollectibleCollected2"};
        ASSERT_EQ(5, run->m_NumEvents);
        for (int i = 0; i < 5; ++i)
            EXPECT_STREQ(kExpected[i], run->m_Events[i]) << i;
        EXPECT_EQ(3, run->m_SentByCoin);
        EXPECT_STREQ("Coin", run->m_CoinType);
        EXPECT_GE(run->m_PastCoin, 8.0f) << "the coin's trigger stopped the hero";
        EXPECT_GE(run->m_PastEnd, 9.95f) << "the end's trigger stopped the hero";
        EXPECT_EQ(1, run->m_CoinCollected);
        EXPECT_EQ(0, run->m_CoinEnabled);
        EXPECT_EQ(1, run->m_EndEntered);
        EXPECT_EQ(0, run->m_StartEntered);
        EXPECT_EQ(1, run->m_EndIsLevelEnd);
        EXPECT_EQ(1, run->m_EndEffectPlaying);
    }
}
