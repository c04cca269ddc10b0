#pragma once

// Where a simulated world keeps its own state, as paths seen from the world root.
namespace tessamir::sim::layout {

inline constexpr const char* kStateDir = "/Library/Simulated";
inline constexpr const char* kRegistry = "/Library/Simulated/pluginkit.json";
inline constexpr const char* kRegistryLock = "/Library/Simulated/pluginkit.lock";
inline constexpr const char* kGenerators = "/Library/Simulated/generators.json";
inline constexpr const char* kFaults = "/Library/Simulated/faults.json";
inline constexpr const char* kManifest = "/Library/Simulated/manifest.json";
inline constexpr const char* kLogDir = "/Library/Logs/Simulated";
inline constexpr const char* kToolsLog = "/Library/Logs/Simulated/tools.log";

inline constexpr const char* kToolDir = "/usr/bin";
inline constexpr const char* kPs = "/bin/ps";
inline constexpr const char* kHostPs = "/bin/ps";

inline constexpr const char* kPreviewExtensionPoint = "com.apple.quicklook.preview";

}  // namespace tessamir::sim::layout
