// The global shortcuts: their actions, labels and default chords, and the
// stored map of the user's chords.
import { atom } from "jotai";
import { atomWithSettings } from "../../shared/settings/storage";

export type ShortcutCategory = "playback" | "mode" | "window";

export type ShortcutActionId =
  | "playPause"
  | "prevTrack"
  | "nextTrack"
  | "toggleMute"
  | "volumeUp"
  | "volumeDown"
  | "toggleWallpaper"
  | "openOverlay"
  | "bypassOverlay"
  | "toggleMainWindow"
  | "frameWindows";

export interface ShortcutDefinition {
  id: ShortcutActionId;
  label: string;
  defaultAccelerator: string;
  category: ShortcutCategory;
}

/** In display order. */
export const shortcutDefinitions: readonly ShortcutDefinition[] = [
  {
    id: "playPause",
    label: "Play / Pause",
    defaultAccelerator: "CmdOrCtrl+Alt+Shift+Space",
    category: "playback",
  },
  {
    id: "prevTrack",
    label: "Previous",
    defaultAccelerator: "CmdOrCtrl+Alt+Shift+Left",
    category: "playback",
  },
  {
    id: "nextTrack",
    label: "Next",
    defaultAccelerator: "CmdOrCtrl+Alt+Shift+Right",
    category: "playback",
  },
  {
    id: "toggleMute",
    label: "Toggle Mute",
    defaultAccelerator: "CmdOrCtrl+Alt+Shift+M",
    category: "playback",
  },
  {
    id: "volumeUp",
    label: "Volume Up",
    defaultAccelerator: "CmdOrCtrl+Alt+Shift+Up",
    category: "playback",
  },
  {
    id: "volumeDown",
    label: "Volume Down",
    defaultAccelerator: "CmdOrCtrl+Alt+Shift+Down",
    category: "playback",
  },
  {
    id: "toggleWallpaper",
    label: "Toggle Wallpaper",
    defaultAccelerator: "CmdOrCtrl+Alt+Shift+W",
    category: "mode",
  },
  {
    id: "openOverlay",
    label: "Open Overlay",
    defaultAccelerator: "CmdOrCtrl+Alt+Shift+O",
    category: "mode",
  },
  {
    id: "bypassOverlay",
    label: "Emergency Bypass",
    defaultAccelerator: "CmdOrCtrl+Alt+Shift+Escape",
    category: "mode",
  },
  {
    id: "toggleMainWindow",
    label: "Show / Hide Window",
    defaultAccelerator: "CmdOrCtrl+Alt+Shift+T",
    category: "window",
  },
  { id: "frameWindows", label: "Frame Windows", defaultAccelerator: "", category: "window" },
];

export const shortcutCategories: readonly { id: ShortcutCategory; label: string }[] = [
  { id: "playback", label: "Playback" },
  { id: "mode", label: "Mode" },
  { id: "window", label: "Window" },
];

/** Categories in order with their actions in table order; empty categories left out. */
export function groupShortcuts(definitions: readonly ShortcutDefinition[] = shortcutDefinitions) {
  return shortcutCategories
    .map((category) => ({
      ...category,
      shortcuts: definitions.filter((d) => d.category === category.id),
    }))
    .filter((group) => group.shortcuts.length > 0);
}

export function shortcutLabel(id: string): string {
  return shortcutDefinitions.find((d) => d.id === id)?.label ?? id;
}

/** Action id -> accelerator text; "" or missing means unset. */
export type ShortcutMap = Partial<Record<ShortcutActionId, string>>;

export function defaultShortcutMap(): ShortcutMap {
  return Object.fromEntries(
    shortcutDefinitions.map((d) => [d.id, d.defaultAccelerator]),
  ) as ShortcutMap;
}

export { SHORTCUTS_KEY } from "../../shared/acceleratorText";
import { SHORTCUTS_KEY } from "../../shared/acceleratorText";

export const shortcutMapAtom = atomWithSettings<ShortcutMap>(SHORTCUTS_KEY, defaultShortcutMap(), {
  getOnInit: true,
});

/** Writes the default map again. */
export const resetShortcutsAtom = atom(null, (_get, set) =>
  set(shortcutMapAtom, defaultShortcutMap()),
);

/** Framing paddings in percent of the screen, 0..40. */
export const framingPaddingHAtom = atomWithSettings<number>("nolu:windowFramingPaddingH", 15, {
  getOnInit: true,
});
export const framingPaddingVAtom = atomWithSettings<number>("nolu:windowFramingPaddingV", 15, {
  getOnInit: true,
});

/** How many key recorders are recording: the global chords rest meanwhile. In memory only. */
export const shortcutRecordingAtom = atom(0);
