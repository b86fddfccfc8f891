// The user's bypass shortcut as the overlay and bypass-hint pages show it.
// Those pages never load the settings file into memory, so they ask the
// settings store for the one key each time they show it.
import { formatAccelerator, SHORTCUTS_KEY } from "./acceleratorText";
import { Store } from "./ipc/store";
import { SETTINGS_FILE } from "./settings/storage";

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
  if (typeof map !== "object" || map === null || Array.isArray(map))
    return DEFAULT_BYPASS_ACCELERATOR;
  const value = (map as Record<string, unknown>)[BYPASS_ACTION];
  return typeof value === "string" ? value : "";
}

/** The display text of the stored bypass shortcut; the default when the store cannot be read. */
export async function readBypassShortcutText(): Promise<string> {
  let stored: unknown = null;
  try {
    stored = await (await Store.load(SETTINGS_FILE)).get(SHORTCUTS_KEY);
  } catch (error) {
    console.warn("[bypassShortcut] could not read the shortcuts:", error);
  }
  return formatAccelerator(bypassAcceleratorOf(stored), "linux");
}
