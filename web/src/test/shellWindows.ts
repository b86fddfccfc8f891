// The shell's windows in a fake bridge: shown or hidden by label, placed on
// one 1920 x 1080 monitor. An unknown label fails as the shell's does.
import { fail, type FakeBridge } from "../shared/ipc/fakeBridge";

export function answerWindows(
  ipc: FakeBridge,
  windows: Record<string, boolean>,
  /** Sees every operation but the visibility query (which finds windows). */
  seen: (op: string, label: string) => void = () => {},
): FakeBridge {
  const windowOp =
    (op: (label: string) => unknown) => (args: Record<string, unknown>, cmd: string) => {
      const label = args.label as string;
      if (cmd !== "plugin:window|is_visible") seen(cmd.slice("plugin:window|".length), label);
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
    });
}
