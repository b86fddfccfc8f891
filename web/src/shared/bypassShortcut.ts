// The user's bypass shortcut as the overlay and bypass-hint pages show it.
// Those pages never load the settings file into memory, so they ask the
// settings store for the one key each time they show it.
import { Store } from "./ipc/store";
import { SETTINGS_FILE } from "./settings/storage";

export const SHORTCUTS_KEY = "nolu:shortcuts:v2";
export const BYPASS_ACTION = "bypassOverlay";
export const DEFAULT_BYPASS_ACCELERATOR = "CmdOrCtrl+Alt+Shift+Escape";

/**
 * The bypass accelerator of a stored shortcut map (its JSON text): the default
 * when nothing usable is stored, "" when the stored map leaves it unset.
 */
export function bypassAcceleratorOf(stored: unknown): string {
  let map: unknown = stored;
  if (typeof stored === "string") {
    try {
      map = JSON.parse(stored);
    } catch {
      return DEFAULT_BYPASS_ACCELERATOR;
    }
  }
  if (typeof map !== "object" || map === null || Array.isArray(map)) return DEFAULT_BYPASS_ACCELERATOR;
  const value = (map as Record<string, unknown>)[BYPASS_ACTION];
  return typeof value === "string" ? value : "";
}

const ARROWS: Record<string, string> = { Up: "↑", Down: "↓", Left: "←", Right: "→" };

/** An accelerator as printed on this keyboard: "Ctrl+Alt+Shift+Esc". */
export function formatAccelerator(accelerator: string): string {
  if (!accelerator) return "";
  return accelerator
    .split("+")
    .map((part) => {
      if (part === "CmdOrCtrl") return "Ctrl";
      if (part === "Meta" || part === "Super") return "Super";
      if (part === "Escape") return "Esc";
      if (part === "Comma") return ",";
      const arrow = part.startsWith("Arrow") ? part.slice(5) : part;
      if (arrow in ARROWS) return ARROWS[arrow];
      return /^Key[A-Z]$/.test(part) ? part.slice(3) : part;
    })
    .join("+");
}

/** The display text of the stored bypass shortcut; the default when the store cannot be read. */
export async function readBypassShortcutText(): Promise<string> {
  let stored: unknown = null;
  try {
    stored = await (await Store.load(SETTINGS_FILE)).get(SHORTCUTS_KEY);
  } catch (error) {
    console.warn("[bypassShortcut] could not read the shortcuts:", error);
  }
  return formatAccelerator(bypassAcceleratorOf(stored));
}
