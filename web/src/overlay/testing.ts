// The overlay page for tests: on fake timers, silent, inside the shell.
import type { PageAudio } from "../wallpaper/WallpaperPage";
import { OverlayPage, type OverlayClock } from "./OverlayPage";

export const testOverlayClock: OverlayClock = {
  now: () => Date.now(),
  setTimeout: (step, ms) => setTimeout(step, ms),
  clearTimeout: (id) => clearTimeout(id),
  frame: (step) => {
    const id = setTimeout(step, 16);
    return () => clearTimeout(id);
  },
};

export function silentAudio(): PageAudio {
  const nothing = () => {};
  return {
    setTrack: nothing,
    setAudioState: nothing,
    syncPlayback: nothing,
    seek: nothing,
    resume: nothing,
    clear: nothing,
  };
}

export const PRIMARY_MONITOR = {
  name: "Virtual-1",
  position: { x: 0, y: 0 },
  size: { width: 1920, height: 1080 },
  scaleFactor: 1,
};

/** A started page on the installed bridge. */
export async function startTestPage(
  options: { reducedMotion?: boolean; shortcut?: string } = {},
): Promise<OverlayPage> {
  const page = new OverlayPage({
    audio: silentAudio(),
    clock: testOverlayClock,
    inShell: () => true,
    reducedMotion: () => options.reducedMotion ?? false,
    focusPage: () => {},
    bypassShortcutText: async () => options.shortcut ?? "Ctrl+Alt+Shift+Esc",
    log: () => {},
  });
  await page.start();
  return page;
}
