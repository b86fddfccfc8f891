// How an accelerator text is shown on a keyboard: "CmdOrCtrl+Alt+Shift+W"
// reads as "Ctrl+Alt+Shift+W" on Linux. Shared by the main window and the
// pages that only show the user's shortcuts.

export type DisplayPlatform = "macos" | "windows" | "linux";

/** The settings key of the shortcut map. */
export const SHORTCUTS_KEY = "nolu:shortcuts:v2";

const arrows: [string, string][] = [
  ["ArrowUp", "↑"],
  ["ArrowDown", "↓"],
  ["ArrowLeft", "←"],
  ["ArrowRight", "→"],
];
const wholeArrows: Record<string, string> = { Up: "↑", Down: "↓", Left: "←", Right: "→" };

function keysAndArrows(text: string, separator: string): string {
  let out = text;
  for (const [from, to] of arrows) out = out.replace(from, to);
  return out
    .split(separator)
    .map((part) => wholeArrows[part] ?? part)
    .join(separator)
    .replace("Comma", ",");
}

/** The text shown for an accelerator on the platform. */
export function formatAccelerator(
  accelerator: string,
  platform: DisplayPlatform = "macos",
): string {
  if (platform === "macos") {
    let out = accelerator;
    for (const [from, to] of [
      ["CmdOrCtrl", "⌘"],
      ["Meta", "⌘"],
      ["Super", "⌘"],
      ["Shift", "⇧"],
      ["Alt", "⌥"],
      ["Ctrl", "⌃"],
    ])
      out = out.replace(from, to);
    out = keysAndArrows(out, "+").replace("Escape", "⎋");
    return out.replace(/Key([A-Z])/g, "$1").replace(/\+/g, " ");
  }
  const superName = platform === "windows" ? "Win" : "Super";
  let out = accelerator
    .replace("CmdOrCtrl", "Ctrl")
    .replace("Meta", superName)
    .replace("Super", superName);
  out = keysAndArrows(out, "+").replace("Escape", "Esc");
  return out.replace(/Key([A-Z])/g, "$1");
}
