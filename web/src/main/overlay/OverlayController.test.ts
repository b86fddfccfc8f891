import { createStore } from "jotai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { YouTubeVideoItem } from "../../library/youtube/types";
import type { PowerSource } from "../../shared/commands";
import { Events } from "../../shared/events";
import type { FakeBridge } from "../../shared/ipc/fakeBridge";
import { toasts } from "../../shared/toast/toasts";
import { catalogVideo } from "../../test/catalogVideo";
import { answerWindows } from "../../test/shellWindows";
import { installShellBridge, SHELL_HOUSEKEEPING } from "../../test/shellBridge";
import { muteFlagAtom, volumeAtom } from "../playback/state";
import { overlayActiveAtom } from "../sharedState";
import { activeYouTubeVideoAtom, currentVideoAtom, wallpaperActiveAtom } from "../wallpaper/state";
import type { OverlayPorts } from "./overlayBridge";
import { CHIME_LEAD_MS, OPEN_FAILED, STOP_WAIT_MS } from "./OverlayController";
import { wallpaperHiddenByOverlayAtom } from "./state";
import { mainPageOverlay } from "./testing";

const DIR = "/data/com.nolu.app/videos";
const key = (id: string) => `${id}__macos__hevc`;

const video = catalogVideo;

const youtubeItem: YouTubeVideoItem = {
  id: "yt:abcdefghijk",
  videoId: "abcdefghijk",
  url: "",
  thumbnailUrl: "",
  addedAt: "2026-01-01T00:00:00.000Z",
  title: "",
  channelName: "",
  channelUrl: "",
};

/** How the stand-in overlay page behaves. */
interface PageScript {
  /** Answers a video or embed with "overlay-video-ready". */
  ready: boolean;
  /** Runs the close handshake on "request-overlay-close". */
  closes: boolean;
}

interface Options {
  cached?: string[];
  overlayWindow?: boolean;
  wallpaperActive?: boolean;
  power?: PowerSource;
  batteryMute?: boolean;
  youtube?: boolean;
}

function setup(options: Options = {}) {
  const windows: Record<string, boolean> = {
    main: true,
    wallpaper: options.wallpaperActive === true,
  };
  if (options.overlayWindow !== false) windows.overlay = false;
  const trail: string[] = [];
  const page: PageScript = { ready: true, closes: true };
  const ipc: FakeBridge = installShellBridge("main");
  const command = (value: unknown) => (args: Record<string, unknown>, cmd: string) => {
    trail.push(Object.keys(args).length ? `${cmd} ${JSON.stringify(args)}` : cmd);
    return value;
  };
  answerWindows(ipc, windows, (op, label) => trail.push(`${op} ${label}`))
    .answer("enter_overlay_presentation", command(null))
    .answer("exit_overlay_presentation", command(null))
    .answer("set_overlay_alpha", command(null))
    .answer("activate_overlay_key_window", command(null))
    .answer("get_youtube_proxy_origin", command("http://127.0.0.1:47000"))
    .answer("get_video_cache_path", ({ videoId }) =>
      (options.cached ?? []).some((id) => key(id) === videoId) ? `${DIR}/${videoId}.mp4` : null,
    )
    .answer("cache_audio_file", ({ videoId }) => `${DIR}/${videoId}-audio.m4a`);

  // The overlay page: answers what it is sent as the real page does.
  ipc.onEmitted((e) => {
    trail.push(`${e.target ?? "all"}<-${e.event}`);
    if (e.target !== "overlay") return;
    const answer = (event: string, payload: unknown) =>
      queueMicrotask(() => ipc.emit(event, payload));
    if (page.ready && e.event === Events.setOverlayVideo && (e.payload as { src: string }).src)
      answer(Events.overlayVideoReady, { reason: "status-ready" });
    if (page.ready && e.event === Events.setOverlayYoutube) answer(Events.overlayVideoReady, {});
    if (page.closes && e.event === Events.requestOverlayClose) {
      answer(Events.overlayWillClose, { reason: "unknown" });
      answer(Events.overlayClosed, { reason: "unknown" });
    }
  });

  const store = createStore();
  store.set(volumeAtom, 0.4);
  store.set(wallpaperActiveAtom, options.wallpaperActive === true);
  const chimes: [string, number][] = [];
  const restores: string[] = [];
  const ports: OverlayPorts = {
    scheduleChimeId: () => "ping",
    playChime: (id, volume) => void chimes.push([id, volume]),
    powerSource: () => options.power ?? "ac",
    batteryMute: () => options.batteryMute ?? false,
    setWallpaperVideo: async (v, opts) => void restores.push(`${v.id} ${JSON.stringify(opts)}`),
    leaveDesktopLevel: async () => void trail.push("leave desktop level"),
    setYouTubeWallpaper: async (item) => void restores.push(item.id),
    youtube: options.youtube
      ? {
          embedOrigin: () => "",
          buildEmbedUrl: (id, o) => `${o.proxyOrigin}/youtube-embed/${id}?mute=${o.mute ? 1 : 0}`,
        }
      : null,
  };
  const { controller } = mainPageOverlay(ipc, store, ports);

  return {
    ipc,
    store,
    controller,
    page,
    windows,
    chimes,
    restores,
    trail: () => trail.filter((line) => !SHELL_HOUSEKEEPING.test(line)),
    clearTrail: () => void (trail.length = 0),
    sent: (event: string) => ipc.emitted.filter((e) => e.event === event).map((e) => e.payload),
    toastTexts: () => toasts.snapshot().map((t) => t.message),
  };
}

/** The next send of event to another window fails, as when the shell cannot reach it. */
function failSendOnce(ipc: FakeBridge, event: string) {
  const emitTo = ipc.bridge.emitTo;
  let failed = false;
  (ipc.bridge as { emitTo: typeof emitTo }).emitTo = (target, name, payload) => {
    if (name !== event || failed) return emitTo(target, name, payload);
    failed = true;
    return Promise.reject("event channel closed");
  };
}

function flags(store: ReturnType<typeof createStore>) {
  return {
    overlay: store.get(overlayActiveAtom),
    wallpaper: store.get(wallpaperActiveAtom),
    hidden: store.get(wallpaperHiddenByOverlayAtom),
  };
}

beforeEach(() => {
  for (const level of ["info", "warn", "error", "debug"] as const) {
    vi.spyOn(console, level).mockImplementation(() => {});
  }
});

afterEach(() => {
  vi.useRealTimers();
});

describe("startOverlay", () => {
  it("covers the screen, hands the cached video over and hides the wallpaper after the fade", async () => {
    vi.useFakeTimers();
    const h = setup({ cached: ["lake"], wallpaperActive: true });
    const start = h.controller.startOverlay(video("lake"));
    await vi.advanceTimersByTimeAsync(0);

    expect(h.trail()).toEqual([
      "set_position overlay",
      "set_size overlay",
      "enter_overlay_presentation",
      'set_overlay_alpha {"alpha":0}',
      "show overlay",
      "overlay<-overlay-shown",
      "focus overlay",
      "activate_overlay_key_window",
      "overlay<-set-overlay-video",
      "overlay<-set-overlay-audio",
      "wallpaper<-set-wallpaper-audio",
    ]);
    expect(h.sent(Events.overlayShown)).toEqual([{ source: "manual", request: 1 }]);
    expect(h.sent(Events.setOverlayVideo)).toEqual([
      {
        src: "https://media.nolu.test/lake.mp4",
        audioSrc: `http://asset.localhost/${encodeURIComponent(`${DIR}/lake-audio.m4a`)}`,
        nativePath: `${DIR}/${key("lake")}.mp4`,
      },
    ]);
    expect(h.sent(Events.setOverlayAudio)).toEqual([{ volume: 0.4, muted: false }]);
    expect(h.sent(Events.setWallpaperAudio)).toEqual([{ volume: 0, muted: true }]);
    // Ready at once: the wallpaper stays until the page's fade-in is over.
    expect(flags(h.store)).toEqual({ overlay: false, wallpaper: true, hidden: true });

    h.clearTrail();
    await vi.advanceTimersByTimeAsync(1500 + 400);
    await start;
    expect(h.trail()).toEqual([
      "hide wallpaper",
      "leave desktop level",
      "wallpaper<-set-wallpaper-video",
    ]);
    expect(h.sent(Events.setWallpaperVideo)).toEqual([{ src: "" }]);
    expect(flags(h.store)).toEqual({ overlay: true, wallpaper: false, hidden: true });
  });

  it.each([
    // source, wait before the window shows, wait from the race to the wallpaper's hiding
    ["manual", 0, 1500 + 1500 + 400],
    ["schedule", CHIME_LEAD_MS, 4000 + 4000 + 400],
  ] as const)(
    "a %s start whose video never becomes ready goes on after its enter duration",
    async (source, lead, hideAfter) => {
      vi.useFakeTimers();
      const h = setup({ wallpaperActive: true });
      h.page.ready = false;
      const start = h.controller.startOverlay(video("lake"), source);
      await vi.advanceTimersByTimeAsync(lead);
      expect(h.windows.overlay).toBe(true);
      await vi.advanceTimersByTimeAsync(hideAfter - 1);
      expect(h.windows.wallpaper).toBe(true);
      await vi.advanceTimersByTimeAsync(1);
      await start;
      expect(h.windows.wallpaper).toBe(false);
      expect(flags(h.store)).toEqual({ overlay: true, wallpaper: false, hidden: true });
    },
  );

  it.each([
    ["sound on", {}, false, 0.4],
    ["muted", {}, true, 0],
    ["on battery with battery mute", { power: "battery", batteryMute: true }, false, 0],
    ["on battery without battery mute", { power: "battery", batteryMute: false }, false, 0.4],
    ["battery mute on mains", { power: "ac", batteryMute: true }, false, 0.4],
  ] as const)("a scheduled start chimes first (%s)", async (_name, power, muted, volume) => {
    vi.useFakeTimers();
    const h = setup(power);
    h.store.set(muteFlagAtom, muted);
    const start = h.controller.startOverlay(video("lake"), "schedule");
    await vi.advanceTimersByTimeAsync(0);
    expect(h.chimes).toEqual([["ping", volume]]);
    await vi.advanceTimersByTimeAsync(CHIME_LEAD_MS - 1);
    expect(h.sent(Events.overlayShown)).toEqual([]);
    await vi.advanceTimersByTimeAsync(1 + 4000);
    await start;
    expect(h.sent(Events.overlayShown)).toEqual([{ source: "schedule", request: 1 }]);
  });

  it.each([
    ["nothing selected", () => {}],
    [
      "a video without any URL",
      (s: ReturnType<typeof createStore>) =>
        s.set(currentVideoAtom, video("x", { filePath: "", wallpaperPath: "" })),
    ],
    [
      "a YouTube item in a build without embeds",
      (s: ReturnType<typeof createStore>) => s.set(activeYouTubeVideoAtom, youtubeItem),
    ],
  ])("with %s it only warns", async (_name, select) => {
    const h = setup({ wallpaperActive: true });
    select(h.store);
    await h.controller.startOverlay();
    expect(h.trail()).toEqual([]);
    expect(flags(h.store)).toEqual({ overlay: false, wallpaper: true, hidden: false });
    expect(console.warn).toHaveBeenCalled();
  });

  it("without an overlay window logs and changes nothing", async () => {
    const h = setup({ overlayWindow: false, wallpaperActive: true });
    await h.controller.startOverlay(video("lake"));
    expect(h.trail()).toEqual([]);
    expect(flags(h.store)).toEqual({ overlay: false, wallpaper: true, hidden: false });
    expect(console.error).toHaveBeenCalledWith("[useOverlay] Overlay window not found");
  });

  it("shows the current video when called without arguments, streamed when not cached", async () => {
    const h = setup();
    h.store.set(currentVideoAtom, video("fern", { filePath: "", audioWallpaperPath: "" }));
    await h.controller.startOverlay();
    expect(h.sent(Events.setOverlayVideo)).toEqual([{ src: "https://media.nolu.test/fern.mp4" }]);
    expect(h.store.get(wallpaperHiddenByOverlayAtom)).toBe(false);
    expect(h.trail()).not.toContain("hide wallpaper");
    expect(h.store.get(overlayActiveAtom)).toBe(true);
  });

  it("shows the active YouTube item through the local embed server", async () => {
    const h = setup({ youtube: true });
    h.store.set(activeYouTubeVideoAtom, youtubeItem);
    h.store.set(currentVideoAtom, video("fern"));
    await h.controller.startOverlay();
    expect(h.sent(Events.setOverlayYoutube)).toEqual([
      {
        embedUrl: "http://127.0.0.1:47000/youtube-embed/abcdefghijk?mute=0",
        videoId: "abcdefghijk",
      },
    ]);
    expect(h.sent(Events.setOverlayVideo)).toEqual([]);
    expect(h.store.get(overlayActiveAtom)).toBe(true);
  });

  it.each([
    // the send that fails, the wallpaper's audio messages, the restores
    [Events.setOverlayAudio, [], []],
    // (the failed mute never reached the wallpaper; its sound is sent again anyway)
    [Events.setWallpaperAudio, [{ volume: 0.4, muted: false }], []],
    [Events.setWallpaperVideo, [{ volume: 0, muted: true }], ['lake {"preserveOverlay":true}']],
  ])(
    "a failed %s after the window was shown takes the overlay down again",
    async (event, wallpaperAudio, restores) => {
      vi.useFakeTimers();
      const h = setup({ cached: ["lake"], wallpaperActive: true });
      h.store.set(currentVideoAtom, video("lake"));
      failSendOnce(h.ipc, event);
      const start = h.controller.startOverlay();
      await vi.advanceTimersByTimeAsync(3400);
      await start;

      expect(h.toastTexts()).toEqual([OPEN_FAILED]);
      expect(h.windows.overlay).toBe(false);
      const trail = h.trail();
      expect(trail.slice(trail.lastIndexOf("overlay<-set-overlay-video"))).toEqual([
        "overlay<-set-overlay-video",
        "exit_overlay_presentation",
        "set_fullscreen overlay",
        "hide overlay",
        ...(event === Events.setWallpaperAudio ? ["wallpaper<-set-wallpaper-audio"] : []),
      ]);
      expect(h.sent(Events.setOverlayVideo).at(-1)).toEqual({ src: "" });
      expect(h.sent(Events.setWallpaperAudio)).toEqual(wallpaperAudio);
      expect(h.restores).toEqual(restores);
      expect(h.store.get(overlayActiveAtom)).toBe(false);
      expect(h.store.get(wallpaperHiddenByOverlayAtom)).toBe(false);
    },
  );
});

describe("stopOverlay", () => {
  it("asks the page to close and ends on its answer; the wallpaper comes back on the way", async () => {
    const h = setup({ cached: ["lake"], wallpaperActive: true });
    h.store.set(currentVideoAtom, video("lake"));
    vi.useFakeTimers();
    const start = h.controller.startOverlay();
    await vi.advanceTimersByTimeAsync(3400);
    await start;
    vi.useRealTimers();
    h.clearTrail();
    await h.controller.stopOverlay();
    expect(h.trail().slice(0, 1)).toEqual(["overlay<-request-overlay-close"]);
    expect(h.restores).toEqual([`lake ${JSON.stringify({ preserveOverlay: true })}`]);
    expect(flags(h.store)).toEqual({ overlay: false, wallpaper: false, hidden: false });
  });

  it("gives up after its bounded wait when the page never answers", async () => {
    vi.useFakeTimers();
    const h = setup();
    h.page.closes = false;
    h.store.set(overlayActiveAtom, true);
    let done = false;
    void h.controller.stopOverlay().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(STOP_WAIT_MS - 1);
    expect([done, h.store.get(overlayActiveAtom)]).toEqual([false, true]);
    await vi.advanceTimersByTimeAsync(1);
    expect([done, h.store.get(overlayActiveAtom)]).toEqual([true, false]);
    expect(STOP_WAIT_MS).toBe(7500);
  });

  it("ends a start still in its waits: no hidden wallpaper, no active flag afterwards", async () => {
    vi.useFakeTimers();
    const h = setup({ wallpaperActive: true });
    h.page.ready = false;
    const start = h.controller.startOverlay(video("lake"));
    await vi.advanceTimersByTimeAsync(500);
    const stop = h.controller.stopOverlay();
    await vi.advanceTimersByTimeAsync(10_000);
    await Promise.all([start, stop]);
    expect(h.trail()).not.toContain("hide wallpaper");
    expect(h.windows.wallpaper).toBe(true);
    expect(h.store.get(overlayActiveAtom)).toBe(false);
  });

  it("holds a new start until a running stop has finished", async () => {
    vi.useFakeTimers();
    const h = setup();
    h.page.closes = false;
    h.store.set(overlayActiveAtom, true);
    const stop = h.controller.stopOverlay();
    const start = h.controller.startOverlay(video("lake"));
    await vi.advanceTimersByTimeAsync(STOP_WAIT_MS - 1);
    expect(h.sent(Events.overlayShown)).toEqual([]);
    await vi.advanceTimersByTimeAsync(1 + 1500);
    await Promise.all([stop, start]);
    expect(h.sent(Events.overlayShown)).toEqual([{ source: "manual", request: 2 }]);
    expect(h.store.get(overlayActiveAtom)).toBe(true);
  });

  it("toggles between the two", async () => {
    const h = setup();
    h.store.set(currentVideoAtom, video("lake"));
    await h.controller.toggleOverlay();
    expect(h.store.get(overlayActiveAtom)).toBe(true);
    await h.controller.toggleOverlay();
    expect(h.store.get(overlayActiveAtom)).toBe(false);
    expect(h.sent(Events.requestOverlayClose)).toEqual([{ request: 2 }]);
  });
});

describe("close notices of an earlier request", () => {
  it.each([Events.overlayWillClose, Events.overlayClosed])(
    "a late %s of a stop whose wait ran out leaves the start made since alone",
    async (event) => {
      vi.useFakeTimers();
      const h = setup({ wallpaperActive: true });
      h.page.closes = false;
      h.page.ready = false;
      h.store.set(overlayActiveAtom, true);
      const stop = h.controller.stopOverlay();
      await vi.advanceTimersByTimeAsync(STOP_WAIT_MS);
      await stop;
      const [request] = h.sent(Events.requestOverlayClose) as { request: number }[];

      const start = h.controller.startOverlay(video("lake"));
      await vi.advanceTimersByTimeAsync(100);
      h.ipc.emit(event, { reason: "unknown", ...request });
      await vi.advanceTimersByTimeAsync(10_000);
      await start;
      expect(flags(h.store)).toEqual({ overlay: true, wallpaper: false, hidden: true });
      expect(h.restores).toEqual([]);
    },
  );
});

describe("closing by the page alone (held Escape)", () => {
  it("restores the wallpaper on will-close and clears the active flag on closed", async () => {
    const h = setup();
    h.store.set(currentVideoAtom, video("lake"));
    h.store.set(overlayActiveAtom, true);
    h.store.set(wallpaperHiddenByOverlayAtom, true);
    h.ipc.emit(Events.overlayWillClose, { reason: "esc-hold" });
    await vi.waitFor(() => expect(h.restores).toHaveLength(1));
    expect(h.store.get(overlayActiveAtom)).toBe(true);
    h.ipc.emit(Events.overlayClosed, { reason: "esc-hold" });
    await vi.waitFor(() => expect(h.store.get(overlayActiveAtom)).toBe(false));
    expect(h.restores).toEqual([`lake ${JSON.stringify({ preserveOverlay: true })}`]);
  });

  it("keeps the restore flag when nothing is selected to restore", async () => {
    const h = setup();
    h.store.set(wallpaperHiddenByOverlayAtom, true);
    h.ipc.emit(Events.overlayClosed, { reason: "unknown" });
    await vi.waitFor(() => expect(console.info).toHaveBeenCalled());
    expect(h.restores).toEqual([]);
    expect(h.store.get(wallpaperHiddenByOverlayAtom)).toBe(true);
  });
});
