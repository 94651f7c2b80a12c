#pragma once
// The engine's named actions: one static key map per action, constructed (and registered) during
// start-up in this order, before anything reads input, and bound by name from the key-binding file.
// Files and scripts use the registered names; three differ from the globals: the debug-freeze pair
// registers "Freeze" and "StepFrame", g_KeyMap_FollowCamera3D_CameraCorrect "FollowCamera3D_Correct",
// and the UI actions their names with the prefix "MapKey_".
#include "Tools/Engine/Input/DebugKeyMap.h"
#include "Tools/Engine/Input/KeyMap.h"

enum
{
    /// The actions below, in registration order.
    NumCoreActionMaps = 67,
};

extern DebugKeyMap g_KeyMap_Debug_Freeze;
extern DebugKeyMap g_KeyMap_Debug_StepFrame;
extern DebugKeyMap g_KeyMap_ToggleDebugOverlay;
extern DebugKeyMap g_KeyMap_NextDebugPage;
extern DebugKeyMap g_KeyMap_PrevDebugPage;
extern DebugKeyMap g_KeyMap_DebugPageUp;
extern DebugKeyMap g_KeyMap_DebugPageDown;
extern DebugKeyMap g_KeyMap_CameraEntity_BehaviorToggle;
extern DebugKeyMap g_KeyMap_CameraEntity_Reset;
extern KeyMap g_KeyMap_FollowCamera3D_CameraCorrect;
extern KeyMap g_KeyMap_FlyCamera_Move;
extern KeyMap g_KeyMap_FlyCamera_Look;
extern KeyMap g_KeyMap_FlyCamera_Enable;
extern KeyMap g_KeyMap_FlyCamera_MoveUp;
extern KeyMap g_KeyMap_FlyCamera_MoveDown;
extern KeyMap g_KeyMap_FlyCamera_ZoomIn;
extern KeyMap g_KeyMap_FlyCamera_ZoomOut;
extern KeyMap g_KeyMap_FlyCamera_EnableLook;
extern KeyMap g_KeyMap_AimingCamera_Look;
extern KeyMap g_KeyMap_AimingCamera_ZoomIn;
extern KeyMap g_KeyMap_AimingCamera_ZoomOut;
extern DebugKeyMap g_KeyMap_RegionCamera_NextCamera;
extern PlayerKeyMap g_KeyMap_TestButton_A_Button;
extern PlayerKeyMap g_KeyMap_TestButton_B_Button;
extern PlayerKeyMap g_KeyMap_TestButton_1_Button;
extern PlayerKeyMap g_KeyMap_TestButton_2_Button;
extern PlayerKeyMap g_KeyMap_TestButton_Plus_Button;
extern PlayerKeyMap g_KeyMap_TestButton_Minus_Button;
extern PlayerKeyMap g_KeyMap_TestButton_Home_Button;
extern PlayerKeyMap g_KeyMap_TestButton_DPadUp_Button;
extern PlayerKeyMap g_KeyMap_TestButton_DPadRight_Button;
extern PlayerKeyMap g_KeyMap_TestButton_DPadDown_Button;
extern PlayerKeyMap g_KeyMap_TestButton_DPadLeft_Button;
extern PlayerKeyMap g_KeyMap_TestButton_Nunchuk_C_Button;
extern PlayerKeyMap g_KeyMap_TestButton_Nunchuk_Z_Button;
extern PlayerKeyMap g_KeyMap_TestButton_Classic_A_Button;
extern PlayerKeyMap g_KeyMap_TestButton_Classic_B_Button;
extern PlayerKeyMap g_KeyMap_TestButton_Classic_X_Button;
extern PlayerKeyMap g_KeyMap_TestButton_Classic_Y_Button;
extern PlayerKeyMap g_KeyMap_TestButton_Classic_L_Button;
extern PlayerKeyMap g_KeyMap_TestButton_Classic_R_Button;
extern PlayerKeyMap g_KeyMap_TestButton_Classic_LT_Button;
extern PlayerKeyMap g_KeyMap_TestButton_Classic_RT_Button;
extern PlayerKeyMap g_KeyMap_TestButton_Classic_Plus_Button;
extern PlayerKeyMap g_KeyMap_TestButton_Classic_Minus_Button;
extern PlayerKeyMap g_KeyMap_TestButton_Classic_Home_Button;
extern PlayerKeyMap g_KeyMap_TestButton_Classic_DPadUp_Button;
extern PlayerKeyMap g_KeyMap_TestButton_Classic_DPadRight_Button;
extern PlayerKeyMap g_KeyMap_TestButton_Classic_DPadDown_Button;
extern PlayerKeyMap g_KeyMap_TestButton_Classic_DPadLeft_Button;
extern PlayerKeyMap g_KeyMap_Player_LeftAxis;
extern KeyMap g_KeyMap_UI_Up;
extern KeyMap g_KeyMap_UI_Down;
extern KeyMap g_KeyMap_UI_Left;
extern KeyMap g_KeyMap_UI_Right;
extern KeyMap g_KeyMap_UI_Accept;
extern KeyMap g_KeyMap_UI_Back;
extern KeyMap g_KeyMap_UI_Cancel;
extern KeyMap g_KeyMap_UI_Toggle;
extern KeyMap g_KeyMap_UI_Start;
extern KeyMap g_KeyMap_UI_Select;
extern KeyMap g_KeyMap_UI_LB;
extern KeyMap g_KeyMap_UI_RB;
extern KeyMap g_KeyMap_UI_LT;
extern KeyMap g_KeyMap_UI_RT;
extern KeyMap g_KeyMap_UI_LeftAxis;
extern KeyMap g_KeyMap_UI_Pointer;
