#pragma once
// Every text the plug-in logs or prints, each in one place. Messages to the host are short
// sentences without a final period.

namespace quillory::plugin::message {

// ---- the instance ---------------------------------------------------------------------------
inline constexpr char kNullPlugin[] = "Plugin method was called with null clap_plugin pointer";
inline constexpr char kDestroyed[] =
    "Plugin instance was already destroyed (clap_plugin.plugin_data pointer is null)";
inline constexpr char kNotInitialized[] = "Plugin was not properly initialized before use";
inline constexpr char kDuringInit[] = "Host tried to call plugin function during initialization";
inline constexpr char kDestroying[] = "Plugin is being destroyed";
inline constexpr char kInitFailed[] = "Plugin initialization has already failed";
inline constexpr char kAlreadyInitialized[] = "Plugin is already initialized";
inline constexpr char kAlreadyActive[] = "Plugin was already activated";
inline constexpr char kNotActive[] =
    "Plugin was not activated before calling a audio-thread method";
inline constexpr char kPanicked[] = "Plugin panicked";
inline constexpr char kWrongThread[] = "Host called a plugin function on the wrong thread";
inline constexpr char kNoOutputPort[] = "No output port";
inline constexpr char kExpectedF32[] = "Expected f32 output";
inline constexpr char kNullBuffers[] =
    "Invalid port channels buffers: both the data32 and data64 pointers were null";
inline constexpr char kNoOutputChannel[] = "No output channel";
inline constexpr char kInvalidParamId[] = "Invalid param_id";
inline constexpr char kStateSaveFailed[] = "Couldn't save the plugin state";
inline constexpr char kStateReadFailed[] = "Couldn't read the plugin state";
inline constexpr char kNullStream[] = "Host passed a null state stream";
inline constexpr char kStreamWriteError[] = "The host's state stream failed to take the bytes";
inline constexpr char kStreamReadError[] = "The host's state stream failed to give the bytes";

// ---- the editor -------------------------------------------------------------------------------
inline constexpr char kNoWindow[] = "The host didn't give the editor a window";
inline constexpr char kNoEditor[] = "No editor";
inline constexpr char kNoWebView[] = "Couldn't create the editor's web view";
inline constexpr char kNoResize[] = "Couldn't resize the editor";
inline constexpr char kNoEventLoop[] =
    "The host offers neither posix-fd nor timer support, so the editor can't talk to its page";
inline constexpr char kPageReady[] = "Editor page ready";  // debug severity, for tests and hosts

// ---- the factory and the log (printf formats) ------------------------------------------------
// A factory callback given a null pointer; the argument names the pointer's type.
inline constexpr char kNullFactoryPointer[] =
    "Plugin factory method was called with null %.*s pointer";
// A message the host cannot take (it holds a NUL byte); the argument is the byte's position.
inline constexpr char kNulInMessage[] =
    "Failed to serialize error message for host: nul byte found in provided data at position: %zu";
// Prefixes of the lines written to standard error.
inline constexpr char kPluginErrorPrefix[] = "[CLAP_PLUGIN_ERROR] ";
inline constexpr char kFactoryErrorPrefix[] = "[CLAP_PLUGIN_FACTORY_ERROR] ";

}  // namespace quillory::plugin::message
