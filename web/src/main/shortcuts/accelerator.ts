// Accelerator texts: how they are shown, recorded from a key press, and
// compared. Texts are modifiers then one key, joined by "+", for example
// "CmdOrCtrl+Alt+Shift+W". On Linux "CmdOrCtrl" is the Control key and the
// Super key is written "Super".
import { useEffect, useState } from "react";
import { platform as osPlatform } from "../../shared/ipc/os";
import type { ShortcutActionId, ShortcutMap } from "./table";
import { shortcutDefinitions } from "./table";

import type { DisplayPlatform } from "../../shared/acceleratorText";

export { formatAccelerator, type DisplayPlatform } from "../../shared/acceleratorText";

export function displayPlatformFromOsName(name: string): DisplayPlatform {
  if (name === "windows" || name === "linux") return name;
  return "macos";
}

let asked: Promise<DisplayPlatform> | undefined;

/** Asks the shell once per page. */
export function detectDisplayPlatform(
  query: () => Promise<string> = osPlatform,
): Promise<DisplayPlatform> {
  asked ??= query().then(displayPlatformFromOsName, () => "macos" as const);
  return asked;
}

/** "macos" until the shell has said otherwise. */
export function useDisplayPlatform(): DisplayPlatform {
  const [value, setValue] = useState<DisplayPlatform>("macos");
  useEffect(() => {
    let gone = false;
    void detectDisplayPlatform().then((p) => {
      if (!gone) setValue(p);
    });
    return () => {
      gone = true;
    };
  }, []);
  return value;
}

/** Framing other applications' windows is there on every platform but Windows. */
export function hasWindowFraming(platform: DisplayPlatform): boolean {
  return platform !== "windows";
}

const bareModifierKeys = new Set([
  "Meta",
  "Shift",
  "Control",
  "Alt",
  "OS",
  "Super",
  "Hyper",
  "AltGraph",
]);

export interface KeyLike {
  key: string;
  code: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/**
 * The accelerator a key press records, or null (a bare modifier, or no
 * modifier at all). On Linux the Super key is recorded as "Super", so the
 * chord registered is the one pressed.
 */
export function acceleratorFromKeyEvent(
  event: KeyLike,
  platform: DisplayPlatform = "macos",
): string | null {
  if (bareModifierKeys.has(event.key)) return null;
  const parts: string[] = [];
  if (event.metaKey) parts.push(platform === "linux" ? "Super" : "CmdOrCtrl");
  if (event.ctrlKey) parts.push("Ctrl");
  if (event.altKey) parts.push("Alt");
  if (event.shiftKey) parts.push("Shift");
  if (parts.length === 0 || !event.code) return null;
  const prefix = ["Key", "Digit", "Arrow"].find(
    (p) => event.code.startsWith(p) && event.code.length > p.length,
  );
  parts.push(prefix ? event.code.slice(prefix.length) : event.code);
  return parts.join("+");
}

/**
 * One spelling per chord: on Linux and Windows "CmdOrCtrl" is the Control
 * key, so "Ctrl+K" and "CmdOrCtrl+K" are the same keys.
 */
export function chordOf(accelerator: string, platform: DisplayPlatform): string {
  const parts = accelerator.split("+");
  const key = parts.pop() ?? "";
  const mods = new Set(
    parts.map((m) => {
      if (m === "Meta" || m === "Super") return platform === "macos" ? "CmdOrCtrl" : "Super";
      if (m === "CmdOrCtrl" && platform !== "macos") return "Ctrl";
      return m;
    }),
  );
  return [...[...mods].sort(), key.toLowerCase()].join("+");
}

/** The first other action whose accelerator is the same chord, or null. */
export function findShortcutConflict(
  map: ShortcutMap,
  actionId: ShortcutActionId,
  accelerator: string,
  platform: DisplayPlatform = "macos",
): ShortcutActionId | null {
  const wanted = chordOf(accelerator, platform);
  for (const { id } of shortcutDefinitions) {
    const other = map[id];
    if (id !== actionId && other && chordOf(other, platform) === wanted) return id;
  }
  return null;
}
