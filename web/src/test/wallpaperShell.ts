// The shell as the wallpaper control sees it in tests: the windows of
// answerWindows, and the preparation commands answering.
import type { FakeBridge } from "../shared/ipc/fakeBridge";
import { answerWindows } from "./shellWindows";

/** Answers the window and preparation commands; `windows` maps a label to its visibility. */
export function answerWallpaperShell(
  ipc: FakeBridge,
  windows: Record<string, boolean>,
): FakeBridge {
  return answerWindows(ipc, windows)
    .answer("plugin:underlay|set_underlay", null)
    .answer("make_wallpaper_transparent", null)
    .answer("native_player_setup", null)
    .answer("native_player_teardown", null)
    .answer("raise_wallpaper_level", null)
    .answer("set_join_all_spaces", null);
}
