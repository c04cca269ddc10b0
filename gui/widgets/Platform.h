#pragma once

// The few places where the application differs between macOS and the other desktops.
// Windows and screens ask these instead of testing the platform themselves.

#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

namespace tessamir::desktop {

#ifdef Q_OS_MACOS
inline constexpr bool kIsMac = true;
#else
inline constexpr bool kIsMac = false;
#endif

// macOS has its own open panel and sheets; elsewhere Qt's own file dialog is used, so it
// looks and behaves the same on every desktop (and in tests).
inline constexpr bool kUseNativeFileDialog = kIsMac;

// Whether a window can be brought to the front: the offscreen and minimal platforms (tests,
// pictures, a session without a display) cannot, and say so on every try.
inline bool canRaiseWindows() {
    const QString name = QGuiApplication::platformName();
    return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

}  // namespace tessamir::desktop
