#pragma once
// The labels of the app's windows: the one place that spells them. The pages
// name the same windows through their own table in web/src/shared/ipc/window.ts.

namespace nolu::platform {

inline constexpr char kMainWindow[] = "main";
inline constexpr char kWallpaperWindow[] = "wallpaper";
inline constexpr char kOverlayWindow[] = "overlay";
inline constexpr char kTrayPanelWindow[] = "tray-panel";
inline constexpr char kBypassHintWindow[] = "bypass-hint";

}  // namespace nolu::platform
