import { atomWithSettings } from "../shared/settings/storage";

export interface DebugFlags {
  /** Keep the wallpaper and overlay windows ordinary windows (no desktop level). */
  wallpaperDebug: boolean;
}

export const defaultDebugFlags: DebugFlags = { wallpaperDebug: false };

export const debugFlagsAtom = atomWithSettings<DebugFlags>("nolu:debugFlags", defaultDebugFlags, {
  getOnInit: true,
});

/** One toggle row of the debug panel per flag. */
export const debugFlagRows: { key: keyof DebugFlags; label: string }[] = [
  { key: "wallpaperDebug", label: "Wallpaper Debug" },
];

export interface BuildInfo {
  worktree: string;
  branch: string;
  port: string;
}

/** Fixed at build time (empty unless the build sets them) plus the page's own port. */
export function pageBuildInfo(): BuildInfo {
  return {
    worktree: __NOLU_BUILD_WORKTREE__,
    branch: __NOLU_BUILD_BRANCH__,
    port: window.location.port,
  };
}

/** The worktree, else the branch, else ":" and the port, else nothing. */
export function buildLabel(info: BuildInfo): string {
  if (info.worktree) return info.worktree;
  if (info.branch) return info.branch;
  if (info.port) return `:${info.port}`;
  return "";
}
