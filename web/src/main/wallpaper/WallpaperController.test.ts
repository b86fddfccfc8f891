import { createStore } from "jotai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Downloads, downloadedVideosAtom } from "../../library/downloads/downloads";
import type { YouTubeVideoItem } from "../../library/youtube/types";
import { Events } from "../../shared/events";
import { deferred, fail, type FakeBridge } from "../../shared/ipc/fakeBridge";
import { toasts } from "../../shared/toast/toasts";
import { debugFlagsAtom } from "../../settings/debugFlags";
import { catalogVideo } from "../../test/catalogVideo";
import { installShellBridge, SHELL_HOUSEKEEPING } from "../../test/shellBridge";
import { answerWallpaperShell } from "../../test/wallpaperShell";
import { muteFlagAtom, playbackPositionAtom, volumeAtom } from "../playback/state";
import { manualOverrideAtom, overlayActiveAtom } from "../sharedState";
import {
  activeYouTubeVideoAtom,
  currentVideoAtom,
  wallpaperActiveAtom,
  wallpaperPreparingAtom,
  wallpaperPreviewVideoIdAtom,
} from "./state";
import {
  PAGE_ANSWER_TIMEOUT_MS,
  PREVIEW_STOP_SETTLE_MS,
  WallpaperController,
} from "./WallpaperController";

const DIR = "/data/com.nolu.app/videos";
const asset = (path: string) => `http://asset.localhost/${encodeURIComponent(path)}`;

const video = catalogVideo;

const key = (id: string) => `${id}__macos__hevc`;

type PageMode = "ready" | "error" | "silent";

interface Harness {
  ipc: FakeBridge;
  store: ReturnType<typeof createStore>;
  controller: WallpaperController;
  cache: Record<string, string>;
  windows: Record<string, boolean>;
  page: { mode: PageMode };
  /** Commands and sent events in the order they happened. */
  trail(): string[];
  /** Forgets what happened so far. */
  clear(): void;
  toastTexts(): string[][];
  sent(event: string): unknown[];
}

function setup(
  options: { cached?: string[]; overlay?: boolean; wallpaperWindow?: boolean } = {},
): Harness {
  const cache: Record<string, string> = {};
  for (const id of options.cached ?? []) cache[key(id)] = `${DIR}/${key(id)}.mp4`;
  const windows: Record<string, boolean> = { main: true };
  if (options.wallpaperWindow !== false) windows.wallpaper = false;
  if (options.overlay) windows.overlay = false;
  const page = { mode: "ready" as PageMode };
  const emits: { at: number; text: string }[] = [];

  const ipc = installShellBridge("main");
  answerWallpaperShell(ipc, windows)
    .answer("exit_overlay_presentation", null)
    .answer("get_video_cache_path", ({ videoId }) => cache[videoId as string] ?? null)
    .answer("cache_audio_file", ({ videoId }) => `${DIR}/${videoId}-audio.m4a`)
    .answer(
      "download_video",
      ({ videoId }) => (cache[videoId as string] = `${DIR}/${videoId}.mp4`),
    );

  // The wallpaper page: answers a source it was sent, as the real page does.
  ipc.onEmitted((e) => {
    emits.push({ at: ipc.calls.length, text: `${e.target}<-${e.event}` });
    const src = (e.payload as { src?: string } | null)?.src;
    if (
      e.target !== "wallpaper" ||
      e.event !== Events.setWallpaperVideo ||
      !src ||
      page.mode === "silent"
    )
      return;
    const payload =
      page.mode === "ready"
        ? { source: "native", reason: "native-player-ready" }
        : { source: "native", reason: "native-player-error", error: true };
    queueMicrotask(() => ipc.emit(Events.wallpaperVideoReady, payload));
  });

  const store = createStore();
  store.set(downloadedVideosAtom, {});
  const deps = { inShell: () => true, cacheKey: async (id: string) => key(id) };
  const controller = new WallpaperController(store, {
    ...deps,
    downloads: new Downloads(store, deps),
  });

  return {
    ipc,
    store,
    controller,
    cache,
    windows,
    page,
    trail() {
      const out: string[] = [];
      let next = 0;
      ipc.calls.forEach((call, i) => {
        while (next < emits.length && emits[next].at <= i) out.push(emits[next++].text);
        if (!SHELL_HOUSEKEEPING.test(call.cmd)) out.push(call.cmd);
      });
      while (next < emits.length) out.push(emits[next++].text);
      return out;
    },
    clear() {
      ipc.clear();
      emits.length = 0;
    },
    toastTexts: () => toasts.snapshot().map((t) => [t.tone, t.message]),
    sent: (event) => ipc.emitted.filter((e) => e.event === event).map((e) => e.payload),
  };
}

function flags(store: ReturnType<typeof createStore>) {
  return {
    active: store.get(wallpaperActiveAtom),
    preparing: store.get(wallpaperPreparingAtom),
    current: store.get(currentVideoAtom)?.id ?? null,
  };
}

beforeEach(() => {
  // The main window has focus, so focus goes back to it after the placement.
  vi.spyOn(document, "hasFocus").mockReturnValue(true);
  vi.spyOn(window, "focus").mockImplementation(() => {});
  for (const level of ["info", "warn", "error", "debug"] as const) {
    vi.spyOn(console, level).mockImplementation(() => {});
  }
});

afterEach(() => {
  vi.useRealTimers();
});

describe("setWallpaperVideo", () => {
  it("prepares the window in order and plays a cached file from where it stopped", async () => {
    const h = setup({ cached: ["lake"] });
    h.store.set(playbackPositionAtom, {
      videoId: "lake",
      mediaKind: "native",
      currentTime: 42.5,
      savedAt: 1,
    });
    h.store.set(volumeAtom, 0.3);
    await h.controller.setWallpaperVideo(video("lake"));

    expect(h.trail()).toEqual([
      "plugin:window|is_visible", // find "wallpaper"
      "plugin:window|is_visible", // find "overlay": none
      "get_video_cache_path",
      "cache_audio_file",
      "make_wallpaper_transparent",
      "native_player_setup",
      "plugin:window|is_visible",
      "plugin:window|current_monitor",
      "plugin:window|set_position",
      "plugin:window|set_size",
      "plugin:underlay|set_underlay",
      "plugin:window|show",
      "raise_wallpaper_level",
      "set_join_all_spaces",
      "plugin:window|focus",
      "wallpaper<-set-wallpaper-video",
      "wallpaper<-set-wallpaper-audio",
    ]);
    expect(h.sent(Events.setWallpaperVideo)).toEqual([
      {
        src: asset(`${DIR}/lake__macos__hevc.mp4`),
        nativePath: `${DIR}/lake__macos__hevc.mp4`,
        audioSrc: asset(`${DIR}/lake-audio.m4a`),
        initialSeekSec: 42.5,
      },
    ]);
    expect(h.sent(Events.setWallpaperAudio)).toEqual([{ volume: 0.3, muted: false }]);
    expect(h.ipc.argsOf("cache_audio_file")).toEqual([
      { videoId: "lake", url: "https://media.nolu.test/lake.m4a" },
    ]);
    expect(h.ipc.argsOf("plugin:underlay|set_underlay")).toEqual([
      { label: "wallpaper", value: true },
    ]);
    expect(h.ipc.argsOf("set_join_all_spaces")).toEqual([
      { join: true, restoreFocusToLabel: "main" },
    ]);
    expect(h.store.get(downloadedVideosAtom)).toEqual({
      [key("lake")]: `${DIR}/lake__macos__hevc.mp4`,
    });
    expect(flags(h.store)).toEqual({ active: true, preparing: false, current: "lake" });
    expect(h.toastTexts()).toEqual([]);
  });

  it("downloads a file that is not cached while the window gets ready, then plays it", async () => {
    const h = setup();
    const download = deferred<string>();
    h.ipc.answer("download_video", () => download.promise);
    h.store.set(muteFlagAtom, true);
    const pending = h.controller.setWallpaperVideo(video("lake"));
    await vi.waitFor(() => expect(h.sent(Events.setWallpaperVideo)).toEqual([{ src: "" }]));
    expect(h.store.get(wallpaperPreparingAtom)).toBe(true);
    expect(h.trail().slice(2, 6)).toEqual([
      "get_video_cache_path",
      "cache_audio_file",
      "download_video",
      "make_wallpaper_transparent",
    ]);

    download.resolve(`${DIR}/lake__macos__hevc.webm`);
    await pending;
    expect(h.sent(Events.setWallpaperVideo)).toEqual([
      { src: "" },
      {
        src: asset(`${DIR}/lake__macos__hevc.webm`),
        nativePath: `${DIR}/lake__macos__hevc.webm`,
        audioSrc: asset(`${DIR}/lake-audio.m4a`),
      },
    ]);
    expect(h.sent(Events.setWallpaperAudio)).toEqual([{ volume: 0.5, muted: true }]);
    expect(flags(h.store)).toEqual({ active: true, preparing: false, current: "lake" });
  });

  it("waits for the page only from the downloaded source on: a long download still plays", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const h = setup();
    const download = deferred<string>();
    h.ipc.answer("download_video", () => download.promise);
    const pending = h.controller.setWallpaperVideo(video("lake"));
    await vi.waitFor(() => expect(h.sent(Events.setWallpaperVideo)).toEqual([{ src: "" }]));
    await vi.advanceTimersByTimeAsync(2 * PAGE_ANSWER_TIMEOUT_MS);
    expect(flags(h.store)).toEqual({ active: false, preparing: true, current: "lake" });

    download.resolve(`${DIR}/lake__macos__hevc.mp4`);
    await vi.advanceTimersByTimeAsync(0);
    await pending;
    expect(flags(h.store)).toEqual({ active: true, preparing: false, current: "lake" });
    expect(h.toastTexts()).toEqual([]);
    expect(h.windows.wallpaper).toBe(true);
  });

  it("does not take a page error of an older request for the answer to a newer one", async () => {
    const h = setup({ cached: ["sea"] });
    h.page.mode = "silent";
    const older = h.controller.setWallpaperVideo(video("sea"));
    await vi.waitFor(() => expect(h.sent(Events.setWallpaperVideo)).toHaveLength(1));
    const download = deferred<string>();
    h.ipc.answer("download_video", () => download.promise);
    const newer = h.controller.setWallpaperVideo(video("lake"));
    await older;
    await vi.waitFor(() => expect(h.sent(Events.setWallpaperVideo).at(-1)).toEqual({ src: "" }));
    // The page's answer to the older source comes while the newer one downloads.
    h.ipc.emit(Events.wallpaperVideoReady, {
      source: "native",
      reason: "native-player-error",
      error: true,
    });
    h.page.mode = "ready";
    download.resolve(`${DIR}/lake__macos__hevc.mp4`);
    await newer;
    expect(flags(h.store)).toEqual({ active: true, preparing: false, current: "lake" });
    expect(h.toastTexts()).toEqual([]);
  });

  it("downloads again when the record names a file that is gone", async () => {
    const h = setup();
    h.store.set(downloadedVideosAtom, { [key("lake")]: "/somewhere/removed.mp4" });
    await h.controller.setWallpaperVideo(video("lake"));
    expect(h.ipc.argsOf("download_video")).toEqual([
      { videoId: key("lake"), url: "https://media.nolu.test/lake.mp4" },
    ]);
    expect(h.sent(Events.setWallpaperVideo).at(-1)).toMatchObject({
      nativePath: `${DIR}/lake__macos__hevc.mp4`,
    });
    expect(h.store.get(downloadedVideosAtom)).toEqual({
      [key("lake")]: `${DIR}/lake__macos__hevc.mp4`,
    });
    expect(flags(h.store).active).toBe(true);
  });

  it("lets a newer request win over one still downloading, without a word", async () => {
    const h = setup({ cached: ["sea"] });
    const download = deferred<string>();
    h.ipc.answer("download_video", () => download.promise);
    const first = h.controller.setWallpaperVideo(video("lake"));
    await vi.waitFor(() => expect(h.sent(Events.setWallpaperVideo)).toEqual([{ src: "" }]));
    await h.controller.setWallpaperVideo(video("sea"));
    download.resolve(`${DIR}/lake__macos__hevc.mp4`);
    await first;

    expect(
      h.sent(Events.setWallpaperVideo).map((m) => (m as { nativePath?: string }).nativePath ?? ""),
    ).toEqual(["", `${DIR}/sea__macos__hevc.mp4`]);
    expect(flags(h.store)).toEqual({ active: true, preparing: false, current: "sea" });
    expect(h.toastTexts()).toEqual([]);
    // The player was set up once: the second request found it ready.
    expect(h.ipc.argsOf("native_player_setup")).toHaveLength(1);
  });

  it("stops a superseded request at its next step", async () => {
    const h = setup({ cached: ["lake", "sea"] });
    const transparent = deferred<null>();
    h.ipc.answer("make_wallpaper_transparent", () => transparent.promise);
    const first = h.controller.setWallpaperVideo(video("lake"));
    await vi.waitFor(() => expect(h.ipc.commands()).toContain("make_wallpaper_transparent"));
    const second = h.controller.setWallpaperVideo(video("sea"));
    transparent.resolve(null);
    await Promise.all([first, second]);
    expect(h.ipc.argsOf("native_player_setup")).toHaveLength(1);
    expect(h.sent(Events.setWallpaperVideo)).toHaveLength(1);
    expect(flags(h.store)).toEqual({ active: true, preparing: false, current: "sea" });
  });

  describe("failures leave the wallpaper off and say so", () => {
    it.each([
      [
        "the download fails",
        (h: Harness) => h.ipc.answer("download_video", fail("HTTP 404")),
        [],
        ["Failed to download video", "Failed to set wallpaper"],
      ],
      [
        "the page cannot play the file",
        (h: Harness) => (h.page.mode = "error"),
        ["lake"],
        ["Failed to set wallpaper"],
      ],
      [
        "the player cannot be set up",
        (h: Harness) => h.ipc.answer("native_player_setup", fail("no GStreamer playbin")),
        ["lake"],
        ["Failed to set wallpaper"],
      ],
      [
        "the window cannot be sized",
        (h: Harness) => h.ipc.answer("plugin:window|set_size", fail("no such window")),
        ["lake"],
        ["Failed to set wallpaper"],
      ],
    ])("when %s", async (_name, breakIt, cached, toastList) => {
      const h = setup({ cached });
      h.store.set(currentVideoAtom, video("before"));
      breakIt(h);
      await h.controller.setWallpaperVideo(video("lake"));
      expect(h.toastTexts()).toEqual(toastList.map((m) => ["danger", m]));
      expect(flags(h.store)).toEqual({ active: false, preparing: false, current: "before" });
      // Nothing stays on the desktop.
      expect(h.windows.wallpaper).toBe(false);
      expect(h.trail().slice(-3)).toEqual([
        "wallpaper<-set-wallpaper-video",
        "native_player_teardown",
        "plugin:window|hide",
      ]);
    });

    it("when the page never answers", async () => {
      vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
      const h = setup({ cached: ["lake"] });
      h.page.mode = "silent";
      const pending = h.controller.setWallpaperVideo(video("lake"));
      await vi.advanceTimersByTimeAsync(0);
      expect(h.sent(Events.setWallpaperAudio)).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(PAGE_ANSWER_TIMEOUT_MS - 1);
      expect(flags(h.store).preparing).toBe(true);
      await vi.advanceTimersByTimeAsync(1);
      await pending;
      expect(h.toastTexts()).toEqual([["danger", "Failed to set wallpaper"]]);
      expect(flags(h.store).active).toBe(false);
      expect(h.windows.wallpaper).toBe(false);
    });

    it("when the wallpaper window does not exist", async () => {
      const h = setup({ wallpaperWindow: false });
      await h.controller.setWallpaperVideo(video("lake"));
      expect(h.toastTexts()).toEqual([["danger", "Wallpaper window not found"]]);
      expect(flags(h.store)).toEqual({ active: false, preparing: false, current: null });
      expect(h.ipc.commands()).not.toContain("native_player_setup");
    });
  });

  it("sets the player up again after a failed start", async () => {
    const h = setup({ cached: ["lake"] });
    h.page.mode = "error";
    await h.controller.setWallpaperVideo(video("lake"));
    h.page.mode = "ready";
    await h.controller.setWallpaperVideo(video("lake"));
    expect(h.ipc.argsOf("native_player_setup")).toHaveLength(2);
    expect(flags(h.store).active).toBe(true);
  });

  it("fails a preview that has no source at all", async () => {
    const h = setup();
    const bare = video("lake", {
      filePath: "",
      wallpaperPath: "",
      audioWallpaperPath: "",
      previewPath: "",
    });
    await h.controller.tryWallpaperVideo(bare);
    expect(h.toastTexts()).toEqual([["danger", "Failed to set wallpaper"]]);
    expect(
      h.sent(Events.setWallpaperVideo).filter((m) => (m as { src: string }).src !== ""),
    ).toEqual([]);
    expect(h.store.get(wallpaperPreviewVideoIdAtom)).toBeNull();
    expect(flags(h.store).active).toBe(false);
    expect(h.ipc.commands()).not.toContain("plugin:window|show");
  });

  it("does not keep a start waiting for the page once it is stopped", async () => {
    const h = setup({ cached: ["lake"] });
    h.page.mode = "silent";
    let firstDone = false;
    const first = h.controller.setWallpaperVideo(video("lake")).then(() => (firstDone = true));
    await vi.waitFor(() => expect(h.sent(Events.setWallpaperAudio)).toHaveLength(1));
    await h.controller.stopWallpaper();
    await vi.waitFor(() => expect(firstDone).toBe(true));
    await first;
    expect(flags(h.store)).toEqual({ active: false, preparing: false, current: null });
    expect(h.toastTexts()).toEqual([]);
  });

  it("a stop during the window preparation keeps the window hidden", async () => {
    const h = setup({ cached: ["lake"] });
    const size = deferred<null>();
    h.ipc.answer("plugin:window|set_size", () => size.promise);
    const start = h.controller.setWallpaperVideo(video("lake"));
    await vi.waitFor(() => expect(h.ipc.commands()).toContain("plugin:window|set_size"));
    const stop = h.controller.stopWallpaper();
    size.resolve(null);
    await Promise.all([start, stop]);
    expect(h.ipc.commands()).not.toContain("plugin:window|show");
    expect(h.sent(Events.setWallpaperVideo)).toEqual([{ src: "" }]);
    expect(flags(h.store)).toEqual({ active: false, preparing: false, current: null });
    expect(h.toastTexts()).toEqual([]);
  });

  it("goes on without a player where the platform has none", async () => {
    const h = setup({ cached: ["lake"] });
    h.ipc.answer("native_player_setup", fail("native player not supported on this platform"));
    await h.controller.setWallpaperVideo(video("lake"));
    expect(flags(h.store).active).toBe(true);
    expect(h.toastTexts()).toEqual([]);
  });

  it.each([
    [
      "debug mode: an ordinary window",
      { debug: true, underlay: null },
      ["plugin:window|show", "plugin:underlay|set_underlay", "plugin:window|focus"],
    ],
    [
      "no placement plugin: the level and workspace steps still run",
      { debug: false, underlay: fail("unknown command plugin:underlay|set_underlay") },
      [
        "plugin:underlay|set_underlay",
        "plugin:window|show",
        "raise_wallpaper_level",
        "set_join_all_spaces",
        "plugin:window|focus",
      ],
    ],
    [
      "the level cannot be raised: workspaces skipped",
      { debug: false, underlay: null, raise: fail("no such window") },
      [
        "plugin:underlay|set_underlay",
        "plugin:window|show",
        "raise_wallpaper_level",
        "plugin:window|focus",
      ],
    ],
  ])("placement, %s", async (_name, setting, steps) => {
    const h = setup({ cached: ["lake"] });
    h.store.set(debugFlagsAtom, { wallpaperDebug: setting.debug });
    if (setting.underlay) h.ipc.answer("plugin:underlay|set_underlay", setting.underlay);
    if ("raise" in setting) h.ipc.answer("raise_wallpaper_level", setting.raise);
    await h.controller.setWallpaperVideo(video("lake"));
    const trail = h.trail();
    const first = trail.findIndex(
      (step) => step === "plugin:window|show" || step === "plugin:underlay|set_underlay",
    );
    expect(trail.slice(first, trail.indexOf("plugin:window|focus") + 1)).toEqual(steps);
    expect(flags(h.store).active).toBe(true);
  });

  it("debug mode takes the window off desktop level, and leaving it places the window again", async () => {
    const h = setup({ cached: ["lake"] });
    const underlay = () =>
      h.ipc.calls.filter((c) => c.cmd === "plugin:underlay|set_underlay").map((c) => c.args.value);
    await h.controller.setWallpaperVideo(video("lake"));
    h.store.set(debugFlagsAtom, { wallpaperDebug: true });
    await h.controller.setWallpaperVideo(video("lake"));
    h.store.set(debugFlagsAtom, { wallpaperDebug: false });
    await h.controller.setWallpaperVideo(video("lake"));
    expect(underlay()).toEqual([true, false, true]);
  });

  it("places the window again after the overlay took it off desktop level, before showing it", async () => {
    const h = setup({ cached: ["lake"] });
    const underlay = () =>
      h.ipc.calls.filter((c) => c.cmd === "plugin:underlay|set_underlay").map((c) => c.args.value);
    await h.controller.setWallpaperVideo(video("lake"));
    await h.controller.leaveDesktopLevel();
    const before = h.trail().length;
    await h.controller.setWallpaperVideo(video("lake"), { preserveOverlay: true });
    expect(underlay()).toEqual([true, false, true]);
    // A shown window changing its type is unmapped and mapped anew, which a
    // window manager can lose: the type comes back while the window is hidden.
    const restore = h.trail().slice(before);
    expect(restore.indexOf("plugin:underlay|set_underlay")).toBeLessThan(
      restore.indexOf("plugin:window|show"),
    );
  });

  it("dismisses the overlay unless asked to keep it, and clears a YouTube wallpaper first", async () => {
    const h = setup({ cached: ["lake"], overlay: true });
    h.store.set(overlayActiveAtom, true);
    h.store.set(activeYouTubeVideoAtom, { id: "yt:abcdefghijk" } as YouTubeVideoItem);
    await h.controller.setWallpaperVideo(video("lake"));
    expect(h.trail().slice(0, 8)).toEqual([
      "wallpaper<-clear-wallpaper-youtube",
      "plugin:window|is_visible",
      "plugin:window|is_visible",
      "exit_overlay_presentation",
      "overlay<-set-overlay-video",
      "plugin:window|is_visible",
      "plugin:window|set_fullscreen",
      "plugin:window|hide",
    ]);
    expect(h.store.get(overlayActiveAtom)).toBe(false);
    expect(h.store.get(activeYouTubeVideoAtom)).toBeNull();

    h.clear();
    h.store.set(overlayActiveAtom, true);
    await h.controller.setWallpaperVideo(video("lake"), { preserveOverlay: true });
    expect(h.ipc.commands()).not.toContain("exit_overlay_presentation");
    expect(h.store.get(overlayActiveAtom)).toBe(true);
  });
});

describe("stopWallpaper", () => {
  it.each([
    ["clears the selection", {}, null],
    ["keeps it for the toggle", { keepSelection: true }, "lake"],
  ])("%s", async (_name, options, current) => {
    const h = setup({ cached: ["lake"] });
    await h.controller.setWallpaperVideo(video("lake"));
    h.clear();
    await h.controller.stopWallpaper(options);
    expect(h.trail()).toEqual([
      "plugin:window|is_visible",
      "wallpaper<-clear-wallpaper-youtube",
      "wallpaper<-set-wallpaper-video",
      "native_player_teardown",
      "plugin:window|hide",
    ]);
    expect(flags(h.store)).toEqual({ active: false, preparing: false, current });
  });

  it("sets the player up again after a stop, but places the window at desktop level once", async () => {
    const h = setup({ cached: ["lake"] });
    await h.controller.setWallpaperVideo(video("lake"));
    await h.controller.stopWallpaper();
    await h.controller.setWallpaperVideo(video("lake"));
    expect(h.ipc.argsOf("native_player_setup")).toHaveLength(2);
    expect(h.ipc.argsOf("plugin:underlay|set_underlay")).toHaveLength(1);
  });

  it("leaves the rest to a start that takes over", async () => {
    const h = setup({ cached: ["lake"] });
    await h.controller.setWallpaperVideo(video("lake"));
    const teardown = deferred<null>();
    h.ipc.answer("native_player_teardown", () => teardown.promise);
    const stop = h.controller.stopWallpaper();
    await vi.waitFor(() => expect(h.ipc.commands()).toContain("native_player_teardown"));
    h.clear();
    const start = h.controller.setWallpaperVideo(video("lake"));
    await vi.waitFor(() => expect(h.ipc.commands()).toContain("cache_audio_file"));
    await new Promise((r) => setTimeout(r, 0));
    expect(h.ipc.commands()).not.toContain("make_wallpaper_transparent");
    teardown.resolve(null);
    await Promise.all([stop, start]);
    // The start waited for the teardown, then set the player up again.
    expect(h.ipc.commands()).toContain("native_player_setup");
    expect(h.ipc.commands()).not.toContain("plugin:window|hide");
    expect(h.windows.wallpaper).toBe(true);
    expect(flags(h.store)).toEqual({ active: true, preparing: false, current: "lake" });
  });

  it("warns when the window is missing and leaves the flag", async () => {
    const h = setup({ wallpaperWindow: false });
    h.store.set(wallpaperActiveAtom, true);
    await h.controller.stopWallpaper();
    expect(h.toastTexts()).toEqual([["warning", "Wallpaper window not found during stop"]]);
    expect(h.store.get(wallpaperActiveAtom)).toBe(true);
  });
});

describe("previews", () => {
  it("streams an uncached video, never downloads or resumes, and ends by itself", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const h = setup();
    h.store.set(playbackPositionAtom, {
      videoId: "lake",
      mediaKind: "native",
      currentTime: 30,
      savedAt: 1,
    });
    await h.controller.tryWallpaperVideo(video("lake"), 5000);
    expect(h.sent(Events.setWallpaperVideo)).toEqual([
      { src: "https://media.nolu.test/lake.mp4", audioSrc: asset(`${DIR}/lake-audio.m4a`) },
    ]);
    expect(h.ipc.commands()).not.toContain("download_video");
    expect(h.store.get(wallpaperPreviewVideoIdAtom)).toBe("lake");

    // The wallpaper was off before: the end switches it off and clears the selection.
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.store.get(wallpaperPreviewVideoIdAtom)).toBeNull();
    expect(flags(h.store)).toEqual({ active: false, preparing: false, current: null });
    expect(h.windows.wallpaper).toBe(false);
  });

  it("switches between previews and restores the wallpaper that was playing before the first", async () => {
    const h = setup({ cached: ["home", "a", "b"] });
    await h.controller.setWallpaperVideo(video("home"));
    await h.controller.tryWallpaperVideo(video("a"));
    await h.controller.tryWallpaperVideo(video("b"));
    expect(h.store.get(wallpaperPreviewVideoIdAtom)).toBe("b");
    await h.controller.tryWallpaperVideo(video("b")); // the same one again ends it
    expect(h.store.get(wallpaperPreviewVideoIdAtom)).toBeNull();
    expect(flags(h.store)).toEqual({ active: true, preparing: false, current: "home" });
    expect(
      h.sent(Events.setWallpaperVideo).map((m) => (m as { nativePath: string }).nativePath),
    ).toEqual(["home", "a", "b", "home"].map((id) => `${DIR}/${key(id)}.mp4`));
  });

  it("finishes the end of a preview that switched the wallpaper off only after a second", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const h = setup({ cached: ["a"] });
    await h.controller.tryWallpaperVideo(video("a"));
    let ended = false;
    void h.controller.stopWallpaperPreview().then(() => (ended = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(h.windows.wallpaper).toBe(false);
    await vi.advanceTimersByTimeAsync(PREVIEW_STOP_SETTLE_MS - 1);
    expect(ended).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(ended).toBe(true);
  });
});

describe("toggleWallpaper", () => {
  it("stops keeping the selection, then starts the selection again", async () => {
    const h = setup({ cached: ["lake"] });
    await h.controller.setWallpaperVideo(video("lake"));
    await h.controller.toggleWallpaper();
    expect(flags(h.store)).toEqual({ active: false, preparing: false, current: "lake" });
    h.store.set(manualOverrideAtom, true);
    await h.controller.toggleWallpaper();
    expect(flags(h.store)).toEqual({ active: true, preparing: false, current: "lake" });
    expect(h.store.get(manualOverrideAtom)).toBe(false);
  });
});

describe("reconcileAtStart", () => {
  it.each([
    [
      "a window left showing is stopped and hidden",
      true,
      [
        "plugin:window|is_visible",
        "plugin:window|is_visible",
        "wallpaper<-clear-wallpaper-youtube",
        "wallpaper<-set-wallpaper-video",
        "plugin:window|hide",
        "native_player_teardown",
      ],
    ],
    [
      "a hidden window is left alone",
      false,
      ["plugin:window|is_visible", "plugin:window|is_visible"],
    ],
  ])("%s, once per page", async (_name, visible, trail) => {
    const h = setup();
    h.windows.wallpaper = visible;
    h.store.set(currentVideoAtom, video("lake"));
    h.store.set(wallpaperActiveAtom, true);
    await h.controller.reconcileAtStart(() => true);
    await h.controller.reconcileAtStart(() => true);
    expect(h.trail()).toEqual(trail);
    expect(h.windows.wallpaper).toBe(false);
    // The selection survives for the toggle.
    expect(flags(h.store)).toEqual({ active: false, preparing: false, current: "lake" });
  });
});
