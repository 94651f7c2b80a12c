// The pointer cursor on the booted sample course and the console pop-up movie on the sample disc
// booted through the front end, each run in a child process of its own: a scripted remote moves
// the pointer and presses A, and the checks read the cursor, the movies and the game's answers.
#include "Platform/Console/GX/VI.h"
#include "Platform/Console/WPAD.h"
#include "Tools/Engine/Anim/AnimTreeComponent.h"
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/GameSystem.h"
#include "Tools/Engine/Core/IViewport.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Effects/EffectComponent.h"
#include "Tools/Engine/Effects/EffectsSystem.h"
#include "Tools/Engine/Model/MaterialAsset.h"
#include "Tools/Engine/Model/Model.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/UI/FlashComponent.h"
#include "Tools/MkData/DataCommands.h"
#include "VorpGame/CursorEntity.h"
#include "VorpGame/TraversalPlaneEntity.h"
#include "VorpGame/UIFlashEntity.h"
#include "VorpGame/VorpGame.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/EngineBoot.h"
#include "tests/Support/RasterOff.h"
#include "tests/VorpGame/SceneTextEntity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Both boots pass this same count. If the entities a run needs are not there afterwards, the run
// returns early with m_Found still 0.
constexpr int kLoadFrames = 600;

// Null comes back both when the name yields no handle and when its resource is not an Entity, so
// callers test one pointer. The handle scope ends on return, and only the bare pointer goes out.
Entity* Named(const char* pName)
{
    ResourceHandleScope scope(pName);
    return scope.GetHandle() ? dynamic_cast<Entity*>(scope.GetHandle()->m_pResource) : nullptr;
}

// These are whole game ticks, while LoadScript counts retraces, so the waits below aim for the
// middle of the gap between two script lines rather than the exact frame of one.
void Frames(Engine* pEngine, int count)
{
    for (int i = 0; i < count; ++i)
        TickGameFrame(pEngine);
}

/// The remote script's lines, "FRAME-OFFSET rest", with frames counted from the retrace now.
bool LoadScript(const char* const* pLines, int count)
{
    // Read once, so that all lines of a script share one base. Because the offsets are relative,
    // the same script can be loaded again later, as the pop-up run does four times with kPress.
    const u32 now = VIGetRetraceCount();
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        char* pRest = nullptr;
        // strtol leaves pRest at the space after the number, so the rest is appended as it stands:
        // with the retrace count at 700, "12 0 - ptr=0.5,-0.5" becomes "712 0 - ptr=0.5,-0.5".
        const long offset = std::strtol(pLines[i], &pRest, 10);
        text += std::to_string(now + static_cast<u32>(offset)) + pRest + "\n";
    }
    char error[160] = "";
    const bool loaded = WPADTestLoadScript(text.c_str(), error, sizeof(error));
    // A refused script is recorded as a failure here, which RunInChild folds into m_Failures. The
    // cursor run also stops on the false result, while the pop-up run carries on.
    EXPECT_TRUE(loaded) << error;
    return loaded;
}

// Vectors are flattened to floats so that the records stay plain data: RunInChild passes them
// between the processes by their size in bytes.
void Copy3(float* pOut, const Vector& v)
{
    pOut[0] = v.GetX();
    pOut[1] = v.GetY();
    pOut[2] = v.GetZ();
}

// A tolerance of 0 asks for exactly equal components, which the check that a miss keeps the plane
// point relies on. The trace names the check, since a failure reports only a component number.
void ExpectNear3(const float* pExpected, const float* pActual, float tolerance, const char* pWhat)
{
    SCOPED_TRACE(pWhat);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(pExpected[i], pActual[i], tolerance) << "component " << i;
}

// A null handle or a resource that is not a material counts as Opaque, so a missing material can
// never pass for one in the cursor stage.
Renderer::RenderStage StageOf(ResourceHandle* pMaterial)
{
    MaterialAsset* pAsset = pMaterial ? dynamic_cast<MaterialAsset*>(pMaterial->m_pResource) : nullptr;
    return pAsset ? pAsset->GetRenderStage() : Renderer::RenderStage_Opaque;
}

/// What the cursor showed; plain data, filled in the child.
struct CursorRun
{
    // Raised by RunInChild when a check failed inside the child, because those failures would
    // otherwise stay in the child's own test state.
    int m_Failures = 0;
    // Set once the engine, cursor, plane and active model are all there. While it is 0, the other
    // members hold only their starting values and mean nothing.
    int m_Found = 0;
    float m_Width = 0.0f;
    float m_Height = 0.0f;
    float m_Aspect = 0.0f;
    float m_CentreScreen[3] = {};
    float m_CentreMatrix[3] = {};
    float m_CentreModel[3] = {};
    float m_Screen[3] = {};
    float m_Matrix[3] = {};
    float m_Plane[3] = {};
    // A distance cannot be negative, so -1 marks a value the run never reached. The pressures
    // below start at -1 for the same reason, being absolute values.
    float m_PlaneDistance = -1.0f;
    float m_EdgeScreen[3] = {};
    float m_EdgeMatrix[3] = {};
    float m_EdgePressure = -1.0f;
    float m_OffPressure = -1.0f;
    float m_OffLastPressure = -1.0f;
    float m_NoPlane[3] = {};
    float m_NoPlaneWorld[3] = {};
    float m_DepthPoint[3] = {};
    float m_MissKept[3] = {};
    float m_MissBefore[3] = {};
    float m_MissAt[3] = {};
    float m_MissFar[3] = {};
    int m_HandShown = 0;
    // Starts at the opposite of the expected 0, so that a run cut short fails the check instead of
    // passing it by default.
    int m_HandTreePlaying = 1;
    int m_DefaultHidden = 0;
    int m_HandStage = 0;
    int m_UnknownKeptLook = 0;
    int m_LongKeptLook = 0;
    int m_Surface0Stage = 0;
    int m_Surface1Stage = 0;
    int m_LongMaterialKept = 0;
    int m_SecondNotInstance = 0;
    int m_SecondEffectOnFirst = 0;
};

/// A second cursor, with the course's sparks as its effect, loaded, added and bound; null on failure.
CursorEntity* LoadSecondCursor()
{
    // The component's Name is what BootAndRunCursor later passes to GetComponent, so the two must
    // stay the same. The cursor has no model of its own, only the effect.
    const std::string text = R"(<_Object name="Scene" type="QN.Data.Level.SceneData">
<_Object name="Entities" type="System.Collections.ArrayList">
<_Object name="Entity" type="QN.Data.Level.CursorEntityData">
<_Object name="EntityData" type="QN.Data.Level.EntityData">
<_Object name="ResourceData" type="System.Byte[]"><id>00000000-0000-0000-0000-000000000cf9</id><string>SecondCursor</string><int>1</int><float>1000</float></_Object>
<_Object name="Data" type="System.Byte[]"><int>1</int></_Object>
<_Object name="Components" type="System.Collections.ArrayList">
<_Object name="Component" type="QN.Data.Level.EffectComponentData">
<_Object name="ComponentData" type="QN.Data.Level.ComponentData">
<_Object name="Name" type="System.String">EffectComponent</_Object>
<_Object name="Enable" type="System.Boolean">true</_Object>
</_Object>
<_Object name="EffectAsset" type="QN.Utility.Util.IntermediateAsset" value="SampleSparks.effect"/>
<_Object name="EffectMode" type="System.Enum" value="Point"/>
</_Object>
</_Object>
</_Object>
</_Object>
</_Object>
</_Object>
)";
    // An entity of another class also ends up null here. The caller takes over a successful result
    // and has to unbind, remove, uninitialise and delete it.
    return dynamic_cast<CursorEntity*>(LoadBoundSceneEntity(text));
}

/// The far point, at depth 0.9, under a back-buffer position of the main viewport.
bool DepthPoint(const Vector& screen, Vector* pOut)
{
    // Without the viewport or its camera the function returns false and leaves pOut untouched, so
    // callers copy the point only on true.
    IViewport* pView = RenderSystem::Instance()->GetViewport("MainViewport");
    if (!pView || !pView->GetCamera())
        return false;
    ShortRect rect = {};
    pView->GetRect(&rect);
    // Half extents turn pixels into the -1 to 1 range, with y flipped because screen y grows
    // downwards. In a 640x480 view, (480, 120) gives x = 160 / 320 = 0.5 and y = 120 / 240 = 0.5.
    const float hw = 0.5f * static_cast<float>(rect.m_Right - rect.m_Left);
    const float hh = 0.5f * static_cast<float>(rect.m_Bottom - rect.m_Top);
    pView->GetCamera()->Unproject(pOut, Vector((screen.GetX() - hw) / hw, -(screen.GetY() - hh) / hh, 0.9f));
    return true;
}

void BootAndRunCursor(CursorRun* pRun)
{
    // Held for the whole run. What the checks read are positions, component states and material
    // stages, not pixels.
    GXRasterOffScope rasterOff;
    // Has to be set before the boot. The change stays in the child process, so the pop-up test
    // does not inherit it.
    setenv("VQ_LEVEL", "SampleCourse", 1);
    Engine* pEngine = BootEngineOnDiscToLevel(VQ_TEST_DISC, kLoadFrames);
    CursorEntity* pCursor = CursorEntity::GetInstance();
    Entity* pPlane = Named("CoursePlane");
    if (!pEngine || !pCursor || !pPlane || !pCursor->GetActiveModelComponent())
        return;
    pRun->m_Found = 1;
    ShortRect rect = {};
    Renderer* pRenderer = RenderSystem::Instance()->GetRenderer();
    // The size and aspect go back with the results because the parent works out its expected
    // positions from them instead of assuming a fixed buffer.
    pRenderer->GetBackBufferRect(&rect);
    pRun->m_Width = static_cast<float>(rect.m_Right - rect.m_Left);
    pRun->m_Height = static_cast<float>(rect.m_Bottom - rect.m_Top);
    pRun->m_Aspect = pRenderer->GetAspectRatio();

    // One schedule serves the whole run: centre from 2, upper right from 12, left edge from 22 and
    // no pointer from 32. The waits of 8, 10 and 10 frames end near 8, 18 and 28, each between two
    // lines. A pointer coordinate p maps to (p + 1) / 2 of the screen, so -1 is sx = 0.
    const char* const kScript[] = {
        "1 0 extension nunchuk",        "2 0 - ptr=0,0 stick=0,0",     "12 0 - ptr=0.5,-0.5 stick=0,0",
        "22 0 - ptr=-1,0 stick=0,-0.6", "32 0 - ptr=none stick=0,0.3",
    };
    if (!LoadScript(kScript, 5))
        return;
    Vector v;
    // Past the line at 2 and short of the one at 12, so the pointer rests at the centre while
    // these values are read.
    Frames(pEngine, 8);
    pCursor->GetScreenPosition(&v);
    Copy3(pRun->m_CentreScreen, v);
    Copy3(pRun->m_CentreMatrix, pCursor->GetWorldMatrix()->GetTranslation());
    Copy3(pRun->m_CentreModel, pCursor->GetActiveModelComponent()->GetModel()->GetWorldMatrix()->GetTranslation());

    // On the course's plane the pointer's point lies on it.
    ResourceHandleScope plane(pPlane);
    // The plane is set while the pointer still rests at the centre, so the move scheduled for
    // offset 12 is already resolved against it.
    pCursor->SetTraversalPlane(plane.GetHandle());
    Frames(pEngine, 10);
    pCursor->GetScreenPosition(&v);
    Copy3(pRun->m_Screen, v);
    Copy3(pRun->m_Matrix, pCursor->GetWorldMatrix()->GetTranslation());
    Vector onPlane;
    pCursor->GetTraversalPlanePosition(&onPlane);
    Copy3(pRun->m_Plane, onPlane);
    // The plane point is wrapped in a matrix because GetAlignedMatrix works on matrices. If the
    // point already lies on the plane, aligning does not move it and the distance comes out as 0.
    Matrix aligned = Math::IdentityMatrix;
    aligned.SetTranslation(onPlane);
    Matrix pulled = aligned;
    // The cast is unchecked, as only null was ruled out above: CoursePlane in the course has to be
    // a TraversalPlaneEntity.
    static_cast<TraversalPlaneEntity*>(pPlane)->GetAlignedMatrix(&pulled, aligned);
    pRun->m_PlaneDistance = Math::Magnitude(pulled.GetTranslation() - onPlane);

    // At sx = 0, and with the pointer gone, the cursor stays; the pressure is read all the same.
    Frames(pEngine, 10);
    pCursor->GetScreenPosition(&v);
    Copy3(pRun->m_EdgeScreen, v);
    Copy3(pRun->m_EdgeMatrix, pCursor->GetWorldMatrix()->GetTranslation());
    // The stick moved to y = -0.6 in the same script line that took the pointer to the edge, so
    // 0.6 here shows the pressure updating while the position does not.
    pRun->m_EdgePressure = pCursor->GetPressure();
    // The frame the new pressure arrives, the last one is the previous frame's.
    for (int i = 0; i < 15 && std::fabs(pCursor->GetPressure() - 0.3f) > 1e-3f; ++i)
        Frames(pEngine, 1);
    // The loop stops at the first frame within 0.001 of 0.3 and gives up after 15. Waiting a fixed
    // count instead could step past the single frame on which the current and last pressures
    // differ.
    pRun->m_OffPressure = pCursor->GetPressure();
    pRun->m_OffLastPressure = pCursor->GetLastPressure();

    // A ray that misses the plane (the camera moved past it, so the ray leads away from it, for one
    // resolve) keeps the plane point; the query for a position gives the far point.
    Camera* pCamera = RenderSystem::Instance()->GetViewport("MainViewport")->GetCamera();
    // Kept so that the camera can be put back below: the later DepthPoint call unprojects through
    // this same camera.
    Matrix saved;
    pCamera->GetWorldMatrix(&saved);
    Matrix aside = saved;
    aside.SetTranslation(saved.GetTranslation() + Vector(0.0f, 0.0f, 200.0f));
    pCamera->SetWorldMatrix(aside);
    pCursor->GetTraversalPlanePosition(&v);
    Copy3(pRun->m_MissBefore, v);
    // Called directly rather than through a game frame, so only this one resolve sees the moved
    // camera.
    pCursor->Resolve();
    pCursor->GetTraversalPlanePosition(&v);
    Copy3(pRun->m_MissKept, v);
    Vector screen;
    pCursor->GetScreenPosition(&screen);
    pCursor->GetTraversalPlanePositionAt(&v, &screen);
    Copy3(pRun->m_MissAt, v);
    // Worked out while the camera is still moved, since the query above used that camera as well.
    // After the restore the two points would no longer belong together.
    if (DepthPoint(screen, &v))
        Copy3(pRun->m_MissFar, v);
    pCamera->SetWorldMatrix(saved);

    // Without a plane the plane point is the depth-0.9 point.
    pCursor->SetTraversalPlane(nullptr);
    // Resolved again by hand so that the plane point is worked out without a plane before it is
    // read.
    pCursor->Resolve();
    pCursor->GetTraversalPlanePosition(&v);
    Copy3(pRun->m_NoPlane, v);
    pCursor->GetWorldPosition(&v);
    Copy3(pRun->m_NoPlaneWorld, v);
    if (DepthPoint(screen, &v))
        Copy3(pRun->m_DepthPoint, v);

    // Looks: the hand without a tree, then prefixes naming none keep it.
    ModelComponent* pDefault = pCursor->GetActiveModelComponent();
    pCursor->SwapCursor("Hand", nullptr);
    ModelComponent* pHand = pCursor->GetActiveModelComponent();
    // The prefix "Hand" is joined to "ModelComponent" to find the component, so the name is
    // compared as well as the enabled state.
    pRun->m_HandShown =
        pHand && std::strcmp(pHand->GetName(), "HandModelComponent") == 0 && pHand->GetState().IsEnabled();
    pRun->m_HandTreePlaying = pCursor->GetActiveAnimTreeComponent()->IsAnimTreePlaying() ? 1 : 0;
    pRun->m_DefaultHidden = pDefault->GetState().IsEnabled() ? 0 : 1;
    pRun->m_HandStage = StageOf(pHand->GetModel()->GetMaterialResourceHandle(0));
    pCursor->SwapCursor("Nothing", nullptr);
    ExpectAssert("Invalid component prefix: Nothing");
    pRun->m_UnknownKeptLook = pCursor->GetActiveModelComponent() == pHand ? 1 : 0;
    // A prefix so long that "%sAnimTreeComponent" no longer fits its 64 characters.
    const std::string longPrefix = std::string(50, 'x');
    // 50 characters plus the 17 of "AnimTreeComponent" make 67, before the terminating zero.
    pCursor->SwapCursor(longPrefix.c_str(), nullptr);
    ExpectAssert("Invalid component prefix: xxxx");
    pRun->m_LongKeptLook = pCursor->GetActiveModelComponent() == pHand ? 1 : 0;

    // Reloaded materials: surface 0's goes back to the cursor stage, surface 1's does not.
    pCursor->SwapCursor("Default", nullptr);
    // Read after the swap back to "Default", so both materials belong to the arrow and not to the
    // hand.
    Model* pArrow = pCursor->GetActiveModelComponent()->GetModel();
    ResourceHandle* pHead = pArrow->GetMaterialResourceHandle(0);
    ResourceHandle* pTail = pArrow->GetMaterialResourceHandle(1);
    for (ResourceHandle* pMaterial : {pHead, pTail})
    {
        MaterialAsset* pAsset = dynamic_cast<MaterialAsset*>(pMaterial->m_pResource);
        // Stands in for a reload: the material is put in the opaque stage, as if it had come back
        // from disc that way, and then announced as reloaded. The stages are read straight
        // afterwards with no tick between, so the cursor has to react within SendEvent.
        pAsset->SetRenderOrder(Renderer::RenderStage_Opaque, pAsset->GetRenderPosition());
        ResourceSystem::Instance()->GetChannel()->SendEvent(ArgList("PostAssetReloaded", pMaterial));
    }
    pRun->m_Surface0Stage = StageOf(pHead);
    pRun->m_Surface1Stage = StageOf(pTail);

    // An over-long material name finds nothing and leaves the surface as it is.
    const std::string longName(60, 'm');
    pCursor->SwapMaterial(0, longName.c_str());
    ExpectAssert("Material not found.");
    // Handles are compared rather than stages, so a swap to some other material in the same stage
    // would be noticed too.
    pRun->m_LongMaterialKept = pArrow->GetMaterialResourceHandle(0) == pHead ? 1 : 0;

    // A second cursor is not the instance, and its effect starts on the first.
    CursorEntity* pSecond = LoadSecondCursor();
    // Returning here leaves the last two results at 0, which the parent's checks then report.
    if (!pSecond)
        return;
    pRun->m_SecondNotInstance = CursorEntity::GetInstance() == pCursor ? 1 : 0;
    pSecond->StartEffect();
    EffectComponent* pEffect = dynamic_cast<EffectComponent*>(pSecond->GetComponent("EffectComponent"));
    // FindEffect is asked about the first cursor's handle although the second cursor started the
    // effect, which is the point being tested.
    ResourceHandleScope first(pCursor);
    ContainerList<unsigned int>* pFound =
        Effects::EffectsSystem::Instance()->FindEffect(pEffect->GetEffectAsset(), first.GetHandle(), "", 1, 1);
    // An effect of this asset on the first cursor is not enough: the list also has to contain the
    // id held by the second cursor's component.
    pRun->m_SecondEffectOnFirst = pFound && pFound->GetIndex(0, pEffect->GetEffectID()) != -1 ? 1 : 0;
    // Undone from the outside in: the effect stops, the bindings go, the resource system forgets
    // the entity, and only then is it uninitialised and deleted.
    pSecond->StopEffect();
    pSecond->Unbind();
    ResourceSystem::Instance()->RemoveResource(pSecond);
    pSecond->Uninit();
    delete pSecond;
}

/// What the pop-up movie answered; plain data, filled in the child.
struct PopupRun
{
    int m_Failures = 0;
    int m_Found = 0;
    int m_ShownWhilePaused = 0;
    // Fixed arrays, because the record crosses between processes as raw bytes and a std::string
    // would carry a pointer. "TRCButton1" needs 11 of the 16.
    char m_Id[16] = "";
    char m_Button[16] = "";
    int m_AnsweredWhilePaused = 0;
    int m_HUDConfirmed = 0;
    int m_HUDRestartedWhilePaused = 0;
    int m_HiddenAfter = 0;
    // An unfilled record would also read 0 here, so this result counts only together with the
    // parent's check of m_Found.
    int m_AnswersWithNothingShown = 0;
};

// Counts the answers and keeps the id and button of the latest. The count is never reset, so the
// run compares it before and after each step.
struct PopupAnswers
{
    void OnAnswer(const ArgList& list)
    {
        ++m_Count;
        std::snprintf(m_Id, sizeof(m_Id), "%s", list.GetString(1));
        std::snprintf(m_Button, sizeof(m_Button), "%s", list.GetString(2));
    }
    // Built afresh for adding and for removing the listener, so both calls must describe the same
    // signature, object and method. The signature is the handle, id and button, which is why
    // OnAnswer reads strings 1 and 2.
    static EventMap<PopupAnswers> Map(PopupAnswers* pSelf)
    {
        ArgSig sig("TRCPopupResult");
        sig.AddResourceHandle();
        sig.AddString();
        sig.AddString();
        return EventMap<PopupAnswers>(sig, pSelf, &PopupAnswers::OnAnswer);
    }
    int m_Count = 0;
    char m_Id[16] = "";
    char m_Button[16] = "";
};

// The movie's frame number serves as the sign of what it shows. A missing entity, component or
// view gives 0.
unsigned int CurrentFrame(UIFlashEntity* pEntity)
{
    FlashComponent* pFlash = pEntity ? pEntity->GetFlashComponent() : nullptr;
    GFxMovieView* pView = pFlash ? pFlash->GetPlayer()->GetGFxMovieView() : nullptr;
    return pView ? pView->GetCurrentFrame() : 0u;
}

void BootAndRunPopup(PopupRun* pRun)
{
    GXRasterOffScope rasterOff;
    // Cleared even if the parent had it set, so that this boot goes through the front end instead
    // of straight to a level.
    unsetenv("VQ_LEVEL");
    Engine* pEngine = BootEngineOnDiscToLevel(VQ_TEST_DISC, kLoadFrames);
    VorpGame* pGame = dynamic_cast<VorpGame*>(GameSystem::Instance());
    UIFlashEntity* pPopup = dynamic_cast<UIFlashEntity*>(Named("UI_PopupTRC"));
    UIFlashEntity* pHUD = dynamic_cast<UIFlashEntity*>(Named("SampleHUD"));
    if (!pEngine || !pGame || !pPopup || !pHUD || !pPopup->GetFlashComponent())
        return;
    pRun->m_Found = 1;
    PopupAnswers answers;
    // The listener points at a local object, so it has to be removed before the function returns.
    // The early return above comes before it is added.
    pPopup->GetChannel()->AddEventListener(PopupAnswers::Map(&answers));

    // The boot's own pop-up (the content being saved) is answered first; then A with nothing
    // shown answers nothing.
    const unsigned int idleHUDFrame = CurrentFrame(pHUD);
    // A goes down at offset 2 and is released at 6, so the ten frames ticked after each load cover
    // the whole press and the next one starts from a released button.
    const char* const kPress[] = {"2 0 a", "6 0 -"};
    LoadScript(kPress, 2);
    Frames(pEngine, 10);
    // Taken as a baseline only; the number of answers during the boot is not itself checked.
    const int bootAnswers = answers.m_Count;
    // After the answer the pop-up is hidden, and this frame is the reference for both the shown
    // and the hidden check below.
    const unsigned int hiddenFrame = CurrentFrame(pPopup);
    // The menu's choice took the display to its confirmation.
    pRun->m_HUDConfirmed = CurrentFrame(pHUD) != idleHUDFrame ? 1 : 0;
    LoadScript(kPress, 2);
    Frames(pEngine, 10);
    pRun->m_AnswersWithNothingShown = answers.m_Count - bootAnswers;

    // Paused, the display restarted enters its first frame again, which takes a tick; the pop-up
    // raised by the game shows and A answers it.
    ResourceSystem::Instance()->Pause(true);
    // The display left its idle frame during the boot's answer, so finding it there again while
    // paused shows that it ticked. Without m_HUDConfirmed that result would prove nothing.
    pHUD->GetFlashComponent()->Reset();
    Frames(pEngine, 2);
    pRun->m_HUDRestartedWhilePaused = CurrentFrame(pHUD) == idleHUDFrame ? 1 : 0;
    pGame->ShowTRCMessage("NAND_08");
    Frames(pEngine, 2);
    pRun->m_ShownWhilePaused = CurrentFrame(pPopup) != hiddenFrame ? 1 : 0;
    const int before = answers.m_Count;
    LoadScript(kPress, 2);
    Frames(pEngine, 10);
    pRun->m_AnsweredWhilePaused = answers.m_Count - before;
    pRun->m_HiddenAfter = CurrentFrame(pPopup) == hiddenFrame ? 1 : 0;
    ResourceSystem::Instance()->Pause(false);
    // Copied before the next message, whose answer overwrites the id and button kept in the
    // listener.
    std::snprintf(pRun->m_Id, sizeof(pRun->m_Id), "%s", answers.m_Id);
    std::snprintf(pRun->m_Button, sizeof(pRun->m_Button), "%s", answers.m_Button);

    // The game hears the answer: an id it does not know asserts in its handler.
    pGame->ShowTRCMessage("NAND_13");
    // The message gets two frames to show before the script presses A, just as in the paused case.
    // The assert is looked for once the answer has been handled.
    Frames(pEngine, 2);
    LoadScript(kPress, 2);
    Frames(pEngine, 10);
    ExpectAssert("ERROR: Unknown TRC NAND_13");
    pPopup->GetChannel()->RemoveEventListener(PopupAnswers::Map(&answers));
}

// The record has to be plain data, because its address and size are what RunInChildProcess
// receives. The run is passed as a function pointer, so it can share nothing with the test except
// the record.
template <typename Record> bool RunInChild(Record* pRecord, void (*run)(Record*))
{
    return RunInChildProcess(pRecord, sizeof(Record),
                             [run](void* pData)
                             {
                                 Record* pRun = static_cast<Record*>(pData);
                                 run(pRun);
                                 // HasFailure covers failed checks at any depth of the run,
                                 // including those in LoadScript and ExpectAssert, and is read
                                 // last for that reason.
                                 pRun->m_Failures += ::testing::Test::HasFailure() ? 1 : 0;
                             });
}

class PointerAndPopupBootTest : public AssertCaptureTest
{
};
} // namespace

TEST_F(PointerAndPopupBootTest, TheCursorFollowsThePointerOntoThePlaneAndKeepsItsLookOnBadNames)
{
    std::unique_ptr<CursorRun> run(new CursorRun());
    ASSERT_TRUE(RunInChild(run.get(), &BootAndRunCursor));
    EXPECT_EQ(0, run->m_Failures);
    ASSERT_EQ(1, run->m_Found) << "no cursor on the course";
    const float w = run->m_Width;
    const float h = run->m_Height;
    // The correction for pixels that are not square. A 640x480 buffer shown at 16:9 gives 1.333 /
    // 1.778 = 0.75, and shown at 4:3 it gives 1.
    const float k = (w / h) / run->m_Aspect;

    const float centreScreen[3] = {w / 2.0f, h / 2.0f, 0.0f};
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    ExpectNear3(centreScreen, run->m_CentreScreen, 1e-3f, "centre: screen position");
    ExpectNear3(zero, run->m_CentreMatrix, 1e-3f, "centre: cursor matrix");
    ExpectNear3(zero, run->m_CentreModel, 1e-3f, "centre: the model takes the matrix");

    // ptr=0.5,-0.5 is (0.75, 0.25) of the screen; the matrix's y is scaled by k, the screen's not.
    const float screen[3] = {0.75f * w, 0.25f * h, 0.0f};
    // The matrix counts from the centre with y upwards. At 640x480 and k = 0.75, the screen
    // position (480, 120) becomes (160, 90).
    const float matrix[3] = {0.25f * w, 0.25f * h * k, 0.0f};
    ExpectNear3(screen, run->m_Screen, 1e-2f, "pointer: screen position");
    ExpectNear3(matrix, run->m_Matrix, 1e-2f, "pointer: cursor matrix");
    EXPECT_NEAR(0.0f, run->m_PlaneDistance, 1e-3f) << "the plane point lies on the plane";

    ExpectNear3(screen, run->m_EdgeScreen, 1e-2f, "sx = 0: the screen position stays");
    ExpectNear3(matrix, run->m_EdgeMatrix, 1e-2f, "sx = 0: the matrix stays");
    EXPECT_NEAR(0.6f, run->m_EdgePressure, 1e-3f) << "the pressure is |y| of the Nunchuk's stick";
    EXPECT_NEAR(0.3f, run->m_OffPressure, 1e-3f);
    EXPECT_NEAR(0.6f, run->m_OffLastPressure, 1e-3f);

    ExpectNear3(run->m_MissBefore, run->m_MissKept, 0.0f, "a miss keeps the plane point");
    ExpectNear3(run->m_MissFar, run->m_MissAt, 1e-3f, "the query's miss gives the far point");
    ExpectNear3(run->m_DepthPoint, run->m_NoPlane, 1e-3f, "no plane: the depth-0.9 point");
    ExpectNear3(run->m_DepthPoint, run->m_NoPlaneWorld, 1e-3f, "the world position");

    EXPECT_EQ(1, run->m_HandShown);
    EXPECT_EQ(0, run->m_HandTreePlaying) << "no tree named, none started";
    EXPECT_EQ(1, run->m_DefaultHidden);
    EXPECT_EQ(Renderer::RenderStage_Cursors, run->m_HandStage);
    EXPECT_EQ(1, run->m_UnknownKeptLook);
    EXPECT_EQ(1, run->m_LongKeptLook);
    EXPECT_EQ(Renderer::RenderStage_Cursors, run->m_Surface0Stage);
    EXPECT_EQ(Renderer::RenderStage_Opaque, run->m_Surface1Stage) << "surface 1 keeps the stage it came back with";
    EXPECT_EQ(1, run->m_LongMaterialKept);
    EXPECT_EQ(1, run->m_SecondNotInstance);
    EXPECT_EQ(1, run->m_SecondEffectOnFirst) << "the second cursor's effect follows the first";

    // On a 4:3 display the same pointer puts the model's y at 4/3 of the wide-screen one (wide-screen
    // is 0.75 of 4:3); the screen position stays.
    setenv("VQ_ASPECT", "standard", 1);
    std::unique_ptr<CursorRun> standard(new CursorRun());
    const bool ranStandard = RunInChild(standard.get(), &BootAndRunCursor);
    // Unset before the ASSERT, which leaves the test on failure and would otherwise pass the
    // setting on to later tests in this process.
    unsetenv("VQ_ASPECT");
    ASSERT_TRUE(ranStandard);
    ASSERT_EQ(1, standard->m_Found);
    EXPECT_EQ(0, standard->m_Failures);
    EXPECT_NEAR(16.0f / 9.0f, run->m_Aspect, 1e-5f) << "the default display is wide";
    EXPECT_NEAR(4.0f / 3.0f, standard->m_Aspect, 1e-5f);
    ExpectNear3(standard->m_Screen, run->m_Screen, 1e-3f, "wide: screen position");
    EXPECT_NEAR(standard->m_Matrix[0], run->m_Matrix[0], 1e-3f);
    EXPECT_NEAR(0.75f * standard->m_Matrix[1], run->m_Matrix[1], 1e-3f);
}

TEST_F(PointerAndPopupBootTest, APopupShownWhilePausedIsAnsweredByAAndTheDisplayKeepsTicking)
{
    std::unique_ptr<PopupRun> run(new PopupRun());
    ASSERT_TRUE(RunInChild(run.get(), &BootAndRunPopup));
    EXPECT_EQ(0, run->m_Failures);
    ASSERT_EQ(1, run->m_Found) << "no pop-up movie or heads-up display";
    EXPECT_EQ(0, run->m_AnswersWithNothingShown);
    EXPECT_EQ(1, run->m_ShownWhilePaused);
    // Exactly one, so a held button that answered on several frames would fail as well.
    EXPECT_EQ(1, run->m_AnsweredWhilePaused);
    EXPECT_STREQ("NAND_08", run->m_Id);
    EXPECT_STREQ("TRCButton1", run->m_Button);
    EXPECT_EQ(1, run->m_HiddenAfter);
    EXPECT_EQ(1, run->m_HUDConfirmed);
    EXPECT_EQ(1, run->m_HUDRestartedWhilePaused) << "paused, the heads-up display does not tick";
}
