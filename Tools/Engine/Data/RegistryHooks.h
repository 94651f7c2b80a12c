#pragma once
// Connects the foundation's stand-ins for registry values to the registry. The foundation cannot
// include the registry, so it asks through hooks and setters; the engine start-up calls these.

/// Points the assert window's "AutoSkipAssert" (under "Debug") and console "Font" (under
/// "Debug\Console") and the debug displays' boolean lookups at the registry. Main thread, at
/// start-up.
void InstallRegistryHooks();
/// Copies "Enabled" under "Profiler" into the profiler and "AsyncReads" and "HandleErrors" under
/// "DVDReader" into the disc reader, which keep them as plain settings; call after each registry
/// load and once a frame.
void ApplyRegistrySettings();
