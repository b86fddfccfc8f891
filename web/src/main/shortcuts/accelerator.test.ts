import { describe, expect, it } from "vitest";
import {
  acceleratorFromKeyEvent,
  findShortcutConflict,
  formatAccelerator,
  type DisplayPlatform,
  type KeyLike,
} from "./accelerator";
import { defaultShortcutMap, groupShortcuts, shortcutDefinitions } from "./table";

describe("shortcut table", () => {
  it("groups the actions by category in table order and leaves empty categories out", () => {
    expect(groupShortcuts().map((g) => [g.label, g.shortcuts.map((s) => s.id)])).toEqual([
      ["Playback", ["playPause", "prevTrack", "nextTrack", "toggleMute", "volumeUp", "volumeDown"]],
      ["Mode", ["toggleWallpaper", "openOverlay", "bypassOverlay"]],
      ["Window", ["toggleMainWindow", "frameWindows"]],
    ]);
    expect(
      groupShortcuts(shortcutDefinitions.filter((d) => d.category !== "mode")).map((g) => g.label),
    ).toEqual(["Playback", "Window"]);
    expect(defaultShortcutMap()).toMatchObject({
      playPause: "CmdOrCtrl+Alt+Shift+Space",
      frameWindows: "",
    });
  });
});

describe("formatAccelerator", () => {
  it.each<[string, DisplayPlatform, string]>([
    ["CmdOrCtrl+Alt+Shift+Space", "macos", "⌘ ⌥ ⇧ Space"],
    ["CmdOrCtrl+Alt+Shift+Space", "windows", "Ctrl+Alt+Shift+Space"],
    ["CmdOrCtrl+Alt+Shift+Space", "linux", "Ctrl+Alt+Shift+Space"],
    ["Ctrl+Shift+Up", "macos", "⌃ ⇧ ↑"],
    ["CmdOrCtrl+Alt+Shift+Left", "windows", "Ctrl+Alt+Shift+←"],
    ["Meta+ArrowDown", "macos", "⌘ ↓"],
    ["Meta+Comma", "windows", "Win+,"],
    ["Super+Alt+W", "linux", "Super+Alt+W"],
    ["Super+Alt+W", "macos", "⌘ ⌥ W"],
    ["CmdOrCtrl+Alt+Shift+Escape", "macos", "⌘ ⌥ ⇧ ⎋"],
    ["CmdOrCtrl+Alt+Shift+Escape", "linux", "Ctrl+Alt+Shift+Esc"],
    ["Ctrl+KeyK", "windows", "Ctrl+K"],
    ["Alt+KeyK", "macos", "⌥ K"],
  ])("%s on %s shows as %s", (accelerator, platform, shown) => {
    expect(formatAccelerator(accelerator, platform)).toBe(shown);
  });
});

const key = (code: string, mods: Partial<KeyLike> = {}, keyName = code): KeyLike => ({
  key: keyName,
  code,
  metaKey: false,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});
const all = { metaKey: true, ctrlKey: true, altKey: true, shiftKey: true };

describe("acceleratorFromKeyEvent", () => {
  it.each<[string, KeyLike, DisplayPlatform, string | null]>([
    ["every modifier in order", key("KeyW", all, "w"), "macos", "CmdOrCtrl+Ctrl+Alt+Shift+W"],
    [
      "Super on Linux is Super, not Control",
      key("KeyW", { metaKey: true, altKey: true }, "w"),
      "linux",
      "Super+Alt+W",
    ],
    [
      "Control on Linux",
      key("KeyW", { ctrlKey: true, altKey: true, shiftKey: true }, "W"),
      "linux",
      "Ctrl+Alt+Shift+W",
    ],
    ["a digit", key("Digit5", { altKey: true }, "5"), "macos", "Alt+5"],
    ["an arrow", key("ArrowUp", { shiftKey: true }, "ArrowUp"), "windows", "Shift+Up"],
    ["other codes as they are", key("Space", { ctrlKey: true }, " "), "linux", "Ctrl+Space"],
    ["a comma", key("Comma", { metaKey: true }, ","), "macos", "CmdOrCtrl+Comma"],
    ["no modifier", key("KeyW", {}, "w"), "macos", null],
    ["a bare modifier", key("ShiftLeft", { shiftKey: true }, "Shift"), "macos", null],
    ["a bare Super key", key("MetaLeft", { metaKey: true }, "Meta"), "linux", null],
  ])("%s", (_what, event, platform, accelerator) => {
    expect(acceleratorFromKeyEvent(event, platform)).toBe(accelerator);
  });
});

describe("findShortcutConflict", () => {
  const map = defaultShortcutMap();
  it.each<[string, Parameters<typeof findShortcutConflict>, string | null]>([
    [
      "another action's chord",
      [map, "volumeUp", "CmdOrCtrl+Alt+Shift+W", "macos"],
      "toggleWallpaper",
    ],
    [
      "its own chord is no conflict",
      [map, "toggleWallpaper", "CmdOrCtrl+Alt+Shift+W", "macos"],
      null,
    ],
    [
      "Control and CmdOrCtrl are the same keys on Linux",
      [map, "volumeUp", "Ctrl+Alt+Shift+W", "linux"],
      "toggleWallpaper",
    ],
    ["but not on macOS", [map, "volumeUp", "Ctrl+Alt+Shift+W", "macos"], null],
    [
      "modifier order does not matter",
      [map, "volumeUp", "Shift+Alt+CmdOrCtrl+M", "macos"],
      "toggleMute",
    ],
    ["unset actions hold nothing", [{ ...map, frameWindows: "" }, "volumeUp", "", "linux"], null],
    ["a free chord", [map, "frameWindows", "CmdOrCtrl+Alt+Shift+F", "linux"], null],
  ])("%s", (_what, args, conflict) => {
    expect(findShortcutConflict(...args)).toBe(conflict);
  });
});
