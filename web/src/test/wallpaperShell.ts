// The shell as the wallpaper control sees it in tests: windows that show and
// hide by label, one 1920x1080 screen, and the preparation commands answering.
import { fail, type FakeBridge } from "../shared/ipc/fakeBridge";

/** Answers the window and preparation commands; `windows` maps a label to its visibility. */
export function answerWallpaperShell(
  ipc: FakeBridge,
  windows: Record<string, boolean>,
): FakeBridge {
  const windowOp = (op: (label: string) => unknown) => (args: Record<string, unknown>) => {
    const label = args.label as string;
    if (!(label in windows)) return fail(`window not found: ${label}`);
    return op(label);
  };
  return ipc
    .answer(
      "plugin:window|is_visible",
      windowOp((label) => windows[label]),
    )
    .answer(
      "plugin:window|show",
      windowOp((label) => ((windows[label] = true), null)),
    )
    .answer(
      "plugin:window|hide",
      windowOp((label) => ((windows[label] = false), null)),
    )
    .answer(
      "plugin:window|focus",
      windowOp(() => null),
    )
    .answer(
      "plugin:window|set_position",
      windowOp(() => null),
    )
    .answer(
      "plugin:window|set_size",
      windowOp(() => null),
    )
    .answer(
      "plugin:window|set_fullscreen",
      windowOp(() => null),
    )
    .answer("plugin:window|current_monitor", {
      name: "Virtual-1",
      position: { x: 0, y: 0 },
      size: { width: 1920, height: 1080 },
      scaleFactor: 1,
    })
    .answer("plugin:underlay|set_underlay", null)
    .answer("make_wallpaper_transparent", null)
    .answer("native_player_setup", null)
    .answer("native_player_teardown", null)
    .answer("raise_wallpaper_level", null)
    .answer("set_join_all_spaces", null);
}
