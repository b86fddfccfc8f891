// The main window's overlay control and the real overlay page on one
// in-memory event bus: the close handshake when closes and starts overlap.
import { createStore } from "jotai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ESC_HOLD_MS, type OverlayPage } from "../../overlay/OverlayPage";
import { PRIMARY_MONITOR, startTestPage } from "../../overlay/testing";
import { Events } from "../../shared/events";
import type { FakeBridge } from "../../shared/ipc/fakeBridge";
import { catalogVideo } from "../../test/catalogVideo";
import { installShellBridge } from "../../test/shellBridge";
import { answerWindows } from "../../test/shellWindows";
import { volumeAtom } from "../playback/state";
import { overlayActiveAtom } from "../sharedState";
import { currentVideoAtom, wallpaperActiveAtom } from "../wallpaper/state";
import type { OverlayPorts } from "./overlayBridge";
import { STOP_WAIT_MS } from "./OverlayController";
import { mainPageOverlay } from "./testing";

const PLAYING = { current_time: 0.3, duration: 10, paused: false, has_item: true };
/** Long enough for any close and start to have finished. */
const SETTLE_MS = 30_000;

const escape = (repeat = false) => ({
  key: "Escape",
  repeat,
  isTrusted: true,
  preventDefault: () => {},
  stopPropagation: () => {},
});

let page: OverlayPage | null = null;

async function setup(options: { slowExitMs?: number; slowShowMs?: number } = {}) {
  const windows: Record<string, boolean> = {
    main: true,
    wallpaper: true,
    overlay: false,
    "bypass-hint": false,
  };
  const ipc: FakeBridge = installShellBridge("main");
  answerWindows(ipc, windows)
    .answer("plugin:window|outer_size", { width: 260, height: 56 })
    .answer("plugin:window|primary_monitor", PRIMARY_MONITOR)
    .answer("enter_overlay_presentation", null)
    .answer("exit_overlay_presentation", () =>
      options.slowExitMs
        ? new Promise((resolve) => setTimeout(() => resolve(null), options.slowExitMs))
        : null,
    )
    .answer("set_overlay_alpha", null)
    .answer("activate_overlay_key_window", null)
    .answer("raise_bypass_hint_window", null)
    .answer("get_video_cache_path", null)
    .answer("plugin:window|show", async ({ label }) => {
      if (options.slowShowMs)
        await new Promise((resolve) => setTimeout(resolve, options.slowShowMs));
      windows[label as string] = true;
      return null;
    })
    .answer("cache_audio_file", ({ videoId }) => `/videos/${videoId}-audio.m4a`);
  for (const cmd of [
    "native_player_setup",
    "native_player_teardown",
    "native_player_load",
    "native_player_load_url",
    "native_player_play",
    "native_player_pause",
    "native_player_set_volume",
    "native_player_set_muted",
  ])
    ipc.answer(cmd, null);
  ipc.answer("native_player_get_status", PLAYING);
  // What the main window sends to the overlay reaches the page, a moment later.
  ipc.onEmitted((e) => {
    if (e.target === "overlay") queueMicrotask(() => ipc.emit(e.event, e.payload));
  });

  const store = createStore();
  store.set(volumeAtom, 0.5);
  store.set(wallpaperActiveAtom, true);
  store.set(currentVideoAtom, catalogVideo("lake"));
  const ports: OverlayPorts = {
    scheduleChimeId: () => "off",
    playChime: () => {},
    powerSource: () => "ac",
    batteryMute: () => false,
    // The wallpaper page comes back and says so.
    setWallpaperVideo: async () => {
      windows.wallpaper = true;
      store.set(wallpaperActiveAtom, true);
      queueMicrotask(() => ipc.emit(Events.wallpaperVideoReady, {}));
    },
    leaveDesktopLevel: async () => {},
    setYouTubeWallpaper: async () => {},
    youtube: null,
  };
  const { controller } = mainPageOverlay(ipc, store, ports);
  const started = await startTestPage();
  page = started;

  return {
    ipc,
    store,
    controller,
    page: started,
    windows,
    sent: (event: string) => ipc.emitted.filter((e) => e.event === event).map((e) => e.payload),
    /** Whether the user sees an overlay the main window counts as open. */
    overlayUp: () => ({ active: store.get(overlayActiveAtom), shown: windows.overlay }),
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  for (const level of ["info", "warn", "error", "debug"] as const) {
    vi.spyOn(console, level).mockImplementation(() => {});
  }
});

afterEach(async () => {
  await page?.stop();
  page = null;
  vi.useRealTimers();
});

describe("starts and stops overlapping the page's close", () => {
  it("a stop whose wait ran out, then a new start: the old close leaves the new overlay alone", async () => {
    // The page's close outlasts the stop's bounded wait.
    const h = await setup({ slowExitMs: STOP_WAIT_MS });
    const scheduled = h.controller.startOverlay(catalogVideo("lake"), "schedule");
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    await scheduled;
    expect(h.overlayUp()).toEqual({ active: true, shown: true });

    const stop = h.controller.stopOverlay();
    await vi.advanceTimersByTimeAsync(STOP_WAIT_MS);
    await stop;
    expect(h.sent(Events.overlayClosed)).toEqual([]);
    expect(h.store.get(overlayActiveAtom)).toBe(false);

    // The user opens the overlay while the page is still closing the last one.
    const opened = h.controller.startOverlay(catalogVideo("fern"));
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    await opened;
    expect(h.overlayUp()).toEqual({ active: true, shown: true });
  });

  it("a stop after the page closed by itself is answered at once: no second close, no late notice", async () => {
    const h = await setup();
    const first = h.controller.startOverlay(catalogVideo("lake"));
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    await first;

    // A held Escape closes it.
    h.page.onKeyDown(escape());
    await vi.advanceTimersByTimeAsync(ESC_HOLD_MS + SETTLE_MS);
    expect(h.overlayUp()).toEqual({ active: false, shown: false });

    // A stop asked for only now (the schedule's, say) ends at once.
    let stopped = false;
    void h.controller.stopOverlay().then(() => (stopped = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(stopped).toBe(true);

    const opened = h.controller.startOverlay(catalogVideo("fern"));
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    await opened;
    expect(h.overlayUp()).toEqual({ active: true, shown: true });
    expect(h.sent(Events.overlayWillClose)).toHaveLength(1);
    expect(h.sent(Events.overlayClosed)).toHaveLength(2);
  });

  it("a stop while a start puts the window up closes that window", async () => {
    const h = await setup({ slowShowMs: 200 });
    const start = h.controller.startOverlay(catalogVideo("lake"));
    await vi.advanceTimersByTimeAsync(100);
    expect(h.sent(Events.overlayShown)).toEqual([]);
    const stop = h.controller.stopOverlay();
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    await Promise.all([start, stop]);
    expect(h.overlayUp()).toEqual({ active: false, shown: false });
    expect(h.windows.wallpaper).toBe(true);
  });
});
