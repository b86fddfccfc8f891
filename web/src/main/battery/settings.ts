// The user's choices for running on battery, stored in the settings.
import { atom } from "jotai";
import type { PowerSource } from "../../shared/commands";
import {
  atomWithSettings,
  settingsStorage,
  type SyncStringStorage,
} from "../../shared/settings/storage";

export type BatteryBehavior = "off" | "continue";

export const BATTERY_BEHAVIOR_KEY = "nolu:batteryBehavior";
export const BATTERY_MUTE_KEY = "nolu:batteryMute";

/** An older build's word for hiding the wallpaper on battery. */
const LEGACY_OFF = JSON.stringify("still");

/**
 * The settings as the behaviour key is read: the first read in a page turns
 * a stored legacy value into "off" and writes that back once.
 */
export class LegacyBehaviorStorage implements SyncStringStorage {
  private checked = false;

  constructor(private readonly inner: SyncStringStorage) {}

  getItem = (key: string): string | null => {
    const raw = this.inner.getItem(key);
    if (this.checked || key !== BATTERY_BEHAVIOR_KEY) return raw;
    this.checked = true;
    if (raw !== LEGACY_OFF) return raw;
    const off = JSON.stringify("off");
    this.inner.setItem(key, off);
    return off;
  };

  setItem = (key: string, value: string): void => this.inner.setItem(key, value);
  removeItem = (key: string): void => this.inner.removeItem(key);
}

/** May hold a value no option matches (the select then shows none). */
export const batteryBehaviorAtom = atomWithSettings<BatteryBehavior | string>(
  BATTERY_BEHAVIOR_KEY,
  "off",
  {
    getOnInit: true,
    storage: new LegacyBehaviorStorage(settingsStorage),
  },
);
export const batteryMuteAtom = atomWithSettings<boolean>(BATTERY_MUTE_KEY, true, {
  getOnInit: true,
});

/** The wallpaper window is hidden because the computer runs on battery. In memory only. */
export const wallpaperHiddenByBatteryAtom = atom(false);

/** The latest power source, for readers outside React (the overlay's chime). */
export const powerSourceAtom = atom<PowerSource>("unknown");
