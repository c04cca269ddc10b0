#pragma once

// The few places where the application differs between macOS and the other desktops.
// Windows and screens ask these instead of testing the platform themselves.

#include <QtGlobal>

namespace tessamir::platform {

#ifdef Q_OS_MACOS
inline constexpr bool kIsMac = true;
#else
inline constexpr bool kIsMac = false;
#endif

// macOS has its own open panel and sheets; elsewhere Qt's own file dialog is used, so it
// looks and behaves the same on every desktop (and in tests).
inline constexpr bool kUseNativeFileDialog = kIsMac;

}  // namespace tessamir::platform
