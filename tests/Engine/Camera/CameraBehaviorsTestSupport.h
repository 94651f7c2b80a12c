/*
 * Builds the surroundings a camera behaviour needs: heaps, registered resource types, a camera and
 * a listener for behaviour changes. MakeEntity and StartInput are optional extras, called by the
 * tests that need them; their pointers stay null until then. With input, each frame runs from the
 * script through a retrace and the input tick, and the test then ticks its camera. TearDown takes
 * it all apart, the entity first and the resource system last.
 */
#pragma once
#include "Tools/Engine/Render/DefaultRenderSystem.h"
// The camera behaviour entity as the game makes it, on a test camera, with the remote library's
// stand-in driven by a script when a test needs input. Each test runs in a process of its own.
#include "Platform/Console/GX/VI.h"
#include "Platform/Console/KPAD.h"
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Camera/CameraBehaviorEntity.h"
#include "Tools/Engine/Camera/DebugOrthoCamera.h"
#include "Tools/Engine/Camera/FlyCamera.h"
#include "Tools/Engine/Camera/SideScrollingCamera.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Input/InputClock.h"
#include "Tools/Engine/Input/InputHooks.h"
#include "Tools/Engine/Input/InputSystem.h"
#include "Tools/Engine/Input/KeyMappings.h"
#include "Tools/Engine/Render/EditorCamera.h"
#include "Tools/Engine/Physics/PhysicsBase.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/TestHeaps.h"
#include "tests/Support/ResourceSystemReset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// Tests share nothing but this set-up. Behavior needs MakeEntity first, and InputFrame needs
// StartInput.
class CameraBehaviorsTest : public AssertCaptureTest
{
protected:
    /// One "CameraBehaviorChanged".
    struct Change
    {
        // A switch to "DebugOrtho" straight after MakeEntity is recorded as "SideScrolling", then
        // "DebugOrtho".
        std::string m_Previous;
        std::string m_Current;
    };

    void SetUp() override
    {
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
        // 256 << 10 is 262,144 bytes.
        static const MemoryRegistryValue kController[] = {
            {"Size", 256 << 10, nullptr}, {"Alignment", 32, nullptr}, {"Bank", 2, nullptr}};
        // Animation assets load in the kit's heap, as in the engine.
        static const MemoryRegistryValue kHavok[] = {
            {"Size", 256 << 10, nullptr}, {"Alignment", 16, nullptr}, {"Bank", 2, nullptr}};
        // The 3s count the values in each table and the 2 below counts the heaps; change them
        // together with the arrays.
        static const MemoryRegistryHeap kHeaps[] = {{"Controller", kController, 3}, {"Havok", kHavok, 3}};
        UseTestHeaps(kHeaps, 2);
        ResourceSystem* pResources = ResourceSystem::Instance();
        pResources->Init();
        // A render system's renderer registers its render targets' textures.
        Asset::Register();
        // General types are registered ahead of the ones that build on them, such as
        // CameraBehavior before the cameras. Keep that order when adding a type.
        TextureAsset::Register();
        RenderSystem::Register();
        DefaultRenderSystem::Register();
        Entity::Register();
        CameraBehavior::Register();
        FlyCamera::Register();
        EditorCamera::Register();
        SideScrollingCamera::Register();
        DebugOrthoCamera::Register();
        CameraBehaviorEntity::Register();
        Component::Register();
        PhysicsComponent::Register();
        // A fixed 16:9 answer, about 1.778, keeps the view independent of any display. TearDown
        // sets the hook back to null.
        g_CameraHooks.m_pGetAspectRatio = [] { return 16.0f / 9.0f; };
        m_Camera.SetPosition(Vector(0.0f, 0.0f, -10.0f));
        // StaticType is dereferenced here, so the entity's type must be registered by now.
        m_pChannel = pResources->GetResourceTypeChannel(*CameraBehaviorEntity::StaticType());
        m_pChannel->AddEventListener(ChangedMap());
    }

    void TearDown() override
    {
        // Null in tests that tick a camera of their own and make no entity.
        if (m_pEntity)
        {
            // The entity leaves the resource system before it is uninitialised and deleted, so the
            // system is not left holding a deleted object.
            m_pEntity->Unbind();
            ResourceSystem::Instance()->RemoveResource(m_pEntity);
            m_pEntity->Uninit();
            delete m_pEntity;
        }
        // The map is built afresh, so it has to describe the same listener as the one added in
        // SetUp. This must happen while the resource system, which supplied the channel, is still
        // running.
        m_pChannel->RemoveEventListener(ChangedMap());
        g_CameraHooks.m_pGetAspectRatio = nullptr;
        InputTestUseEngineClock();
        InputSystem::DestroyInstance();
        KeyMappings::Instance()->TestReset();
        AssertCaptureTest::TearDown();
        StopResourceSystem();
    }

    /// As the game makes it: "Fly" and "Editor", then "SideScrolling" (current) and "DebugOrtho".
    CameraBehaviorEntity* MakeEntity()
    {
        // Stored in the member before Init, because OnChanged reads m_pEntity whenever a change is
        // delivered.
        m_pEntity = new CameraBehaviorEntity;
        m_pEntity->Init(&m_Camera);
        ResourceSystem::Instance()->AddResource(m_pEntity);
        m_pEntity->Bind();
        // The fixture keeps this pointer for the tests but does not delete the behaviour itself;
        // TearDown deletes only the entity.
        m_pSideScrolling = new SideScrollingCamera;
        m_pEntity->AddInitBehavior(m_pSideScrolling, "SideScrolling", true);
        m_pDebugOrtho = new DebugOrthoCamera;
        m_pEntity->AddInitBehavior(m_pDebugOrtho, "DebugOrtho", false);
        // Drops the changes recorded while the behaviours were being added, so a test's list
        // begins with its own switches.
        m_Changes.clear();
        return m_pEntity;
    }

    // Gives null both for a name the entity does not know and for a behaviour that is not a T, so
    // a caller can check for either in one test.
    template <class T = CameraBehavior> T* Behavior(const char* pName)
    {
        ResourceHandle* pHandle = m_pEntity->GetBehavior(pName);
        return pHandle ? dynamic_cast<T*>(pHandle->m_pResource) : nullptr;
    }

    /// Starts the remote library with one remote replaying `script` and binds the camera actions
    /// as the sample disc's key-binding file does.
    void StartInput(const char* script)
    {
        g_InputHooks = InputHooks();
        // This variable can name a script file for the input; cleared, it cannot compete with the
        // script loaded below.
        unsetenv("VQ_INPUT");
        setenv("VQ_REMOTES", "1", 1);
        // The resets come before the load, so the script starts on a fresh retrace count and a
        // fresh remote.
        VITestReset();
        WPADTestReset();
        char error[256] = {};
        ASSERT_TRUE(WPADTestLoadScript(script, error, sizeof(error))) << error;
        // Each pair is an input and the action it drives. "b" appears twice on purpose: it doubles
        // the debug camera's step and also enables the fly camera's look.
        static const char* const kBindings[][2] = {{"a", "TestButton_A_Button"},
                                                   {"b", "TestButton_B_Button"},
                                                   {"1", "TestButton_1_Button"},
                                                   {"2", "TestButton_2_Button"},
                                                   {"dp_up", "TestButton_DPadUp_Button"},
                                                   {"dp_right", "TestButton_DPadRight_Button"},
                                                   {"dp_down", "TestButton_DPadDown_Button"},
                                                   {"dp_left", "TestButton_DPadLeft_Button"},
                                                   {"n_ls", "FlyCamera_Move"},
                                                   {"ptr", "FlyCamera_Look"},
                                                   {"b", "FlyCamera_EnableLook"},
                                                   {"n_c", "FlyCamera_MoveUp"},
                                                   {"n_z", "FlyCamera_MoveDown"},
                                                   {"plus", "FlyCamera_ZoomIn"},
                                                   {"minus", "FlyCamera_ZoomOut"}};
        for (const auto& binding : kBindings)
            ASSERT_TRUE(KeyMappings::Instance()->BindJoystickInput(nullptr, binding[0], binding[1])) << binding[1];
        // Fetched once the script and bindings are in place. InputFrame goes through this pointer,
        // so calling it earlier would use null.
        m_pInput = InputSystem::Instance();
    }

    /// One frame of input: a retrace (the remote's sample), then the input tick on the test clock.
    void InputFrame(float seconds)
    {
        // The retrace comes first because it produces the remote's sample that the input tick then
        // reads.
        VITestAdvanceRetrace(1);
        m_Clock += seconds;
        // The timestamp is set before the tick so that clock and step agree: the first 1/60 s
        // frame runs at about 10.0167.
        InputTestSetTimestamp(m_Clock);
        m_pInput->Tick(seconds);
    }

    // Reads the camera itself and not a behaviour's target, so filter lag shows in the result.
    Vector CameraPosition() const
    {
        Vector position;
        m_Camera.GetPosition(&position);
        return position;
    }

    // The entity and the fly camera are given this object's address, so it must outlive their use
    // of it.
    Camera m_Camera;
    CameraBehaviorEntity* m_pEntity = nullptr;
    SideScrollingCamera* m_pSideScrolling = nullptr;
    DebugOrthoCamera* m_pDebugOrtho = nullptr;
    Channel* m_pChannel = nullptr;
    std::vector<Change> m_Changes;
    InputSystem* m_pInput = nullptr;
    float m_Clock = 10.0f;

private:
    // The argument order here is the one OnChanged reads by index: the handle at 0, then the two
    // strings at 1 and 2. SetUp and TearDown both call this, so one edit keeps adding and removing
    // in step.
    EventMap<CameraBehaviorsTest> ChangedMap()
    {
        ArgSig sig("CameraBehaviorChanged");
        sig.AddResourceHandle();
        sig.AddString();
        sig.AddString();
        return EventMap<CameraBehaviorsTest>(sig, this, &CameraBehaviorsTest::OnChanged);
    }
    void OnChanged(const ArgList& list)
    {
        EXPECT_EQ(m_pEntity->GetResourceID(), list.GetResourceHandle(0)->GetResourceID());
        // The names are copied into strings, so the record does not depend on the argument list
        // after the call.
        m_Changes.push_back({list.GetString(1), list.GetString(2)});
    }
};
