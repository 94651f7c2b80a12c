#pragma once
// The tools' command handlers drive subsystems the link itself does not link (the Lua debugger, the
// editor camera, the visual scripts' watch list): the engine installs them before the link starts.

/// Makes RealtimePreviewSystem::Init add the 29 command handlers to the link's channel (and Uninit
/// remove them).
void InstallRealtimePreviewCommands();
