import { atomWithSettings } from "../shared/settings/storage";

export interface DebugFlags {
  /** Keep the wallpaper and overlay windows ordinary windows (no desktop level). */
  wallpaperDebug: boolean;
}

export const defaultDebugFlags: DebugFlags = { wallpaperDebug: false };

export const debugFlagsAtom = atomWithSettings<DebugFlags>("nolu:debugFlags", defaultDebugFlags, {
  getOnInit: true,
});
