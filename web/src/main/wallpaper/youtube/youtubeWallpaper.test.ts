import { createStore } from "jotai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CatalogVideo } from "../../../library/catalog/types";
import { Downloads, downloadedVideosAtom } from "../../../library/downloads/downloads";
import { YouTubeRestrictedError } from "../../../library/youtube/errors";
import type { YouTubeVideoItem } from "../../../library/youtube/types";
import { Events } from "../../../shared/events";
import { deferred, fail, type FakeBridge } from "../../../shared/ipc/fakeBridge";
import { toasts } from "../../../shared/toast/toasts";
import { youtubeWatchUrl } from "../../../shared/youtube/hosts";
import { installShellBridge } from "../../../test/shellBridge";
import { answerWallpaperShell } from "../../../test/wallpaperShell";
import { shellWallpaperBridge } from "../wallpaperBridge";
import { muteFlagAtom, playbackPositionAtom, volumeAtom } from "../../playback/state";
import {
  activeYouTubeVideoAtom,
  currentVideoAtom,
  wallpaperActiveAtom,
  wallpaperPreparingAtom,
} from "../state";
import {
  PAGE_ANSWER_TIMEOUT_MS,
  WallpaperController,
  YOUTUBE_FAILURE_TEXT,
  YOUTUBE_SET_FAILED,
} from "../WallpaperController";
import {
  AUTH_WINDOW_LABEL,
  OPEN_IN_BROWSER_TEXT,
  youTubeAuthPromptAtom,
  type AuthWindowPort,
} from "./auth";

const CATALOG = "https://catalog.nolu.test:8443";

function item(videoId: string): YouTubeVideoItem {
  return {
    id: `yt:${videoId}`,
    videoId,
    url: youtubeWatchUrl(videoId),
    thumbnailUrl: "",
    addedAt: "2026-01-01T00:00:00.000Z",
    title: videoId,
    channelName: "",
    channelUrl: "",
  };
}

const lake = { id: "lake", title: "lake" } as CatalogVideo;

/** What the stand-in wallpaper page answers for a video id; "silent" answers nothing. */
type PageAnswer = { ready: true } | { reason: string; code?: number } | "silent";

/** The sign-in window: the test decides what the shell reports about it. */
function fakeAuthWindow() {
  const log: string[] = [];
  let handlers: Parameters<AuthWindowPort["watchWindow"]>[1] | null = null;
  const port = {
    log,
    stale: false,
    /** What happens once the window is asked for. */
    onCreate: (() => {}) as () => void,
    /** The window opens and the person closes it at once. */
    openAndClose: () => {
      port.created();
      port.destroyed();
    },
    created: () => handlers?.created(),
    destroyed: () => handlers?.destroyed(),
    error: (payload: unknown) => handlers?.error(payload),
    findWindow: async (label: string) => {
      log.push(`find ${label}`);
      return port.stale ? { close: async () => void log.push(`close ${label}`) } : null;
    },
    watchWindow: async (label: string, h: NonNullable<typeof handlers>) => {
      log.push(`watch ${label}`);
      handlers = h;
      return () => {
        log.push(`unwatch ${label}`);
        handlers = null;
      };
    },
    createWindow: async (label: string, options: unknown) => {
      log.push(`create ${label} ${JSON.stringify(options)}`);
      port.onCreate();
    },
    openUrl: async (url: string) => void log.push(`open ${url}`),
  };
  return port;
}

function setup(options: { catalogOrigin?: string; answers?: Record<string, PageAnswer[]> } = {}) {
  const windows: Record<string, boolean> = { main: true, wallpaper: false };
  const answers = options.answers ?? {};
  const ipc: FakeBridge = installShellBridge("main");
  answerWallpaperShell(ipc, windows).answer("get_youtube_proxy_origin", "http://127.0.0.1:40123");

  // The wallpaper page answers as soon as it is asked: the control must already listen.
  ipc.onEmitted((e) => {
    if (e.target !== "wallpaper" || e.event !== Events.setWallpaperYoutube) return;
    const { videoId } = e.payload as { videoId: string };
    const answer = answers[videoId]?.shift() ?? "silent";
    if (answer === "silent") return;
    if ("ready" in answer)
      ipc.emit(Events.wallpaperVideoReady, {
        source: "youtube",
        videoId,
        reason: "youtube-player-playing",
      });
    else ipc.emit(Events.wallpaperVideoFailed, { source: "youtube", videoId, ...answer });
  });

  const store = createStore();
  store.set(downloadedVideosAtom, {});
  const auth = fakeAuthWindow();
  const deps = { inShell: () => true, cacheKey: async (id: string) => `${id}__macos__hevc` };
  const controller = new WallpaperController(store, {
    ...deps,
    // As in the shell, a listener is in place only once the native side has answered.
    bridge: {
      ...shellWallpaperBridge,
      listen: async (event, handler) => {
        await new Promise((resolve) => setTimeout(resolve, 0));
        return shellWallpaperBridge.listen(event, handler);
      },
    },
    downloads: new Downloads(store, deps),
    catalogOrigin: options.catalogOrigin ?? CATALOG,
    authWindow: auth,
  });
  return {
    ipc,
    store,
    controller,
    windows,
    auth,
    sent: (event: string) => ipc.emitted.filter((e) => e.event === event).map((e) => e.payload),
    toastTexts: () => toasts.snapshot().map((t) => [t.tone, t.message]),
    state: () => ({
      active: store.get(wallpaperActiveAtom),
      preparing: store.get(wallpaperPreparingAtom),
      youTube: store.get(activeYouTubeVideoAtom)?.videoId ?? null,
      current: store.get(currentVideoAtom)?.id ?? null,
    }),
  };
}

const embedUrlSent = (h: ReturnType<typeof setup>) =>
  (h.sent(Events.setWallpaperYoutube) as { embedUrl: string }[]).map((m) => new URL(m.embedUrl));

beforeEach(() => {
  vi.spyOn(document, "hasFocus").mockReturnValue(true);
  vi.spyOn(window, "focus").mockImplementation(() => {});
  for (const level of ["info", "warn", "error", "debug"] as const)
    vi.spyOn(console, level).mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
});

describe("setYouTubeWallpaper", () => {
  it("prepares the window, sends the player and the sound, and is on once the page says it plays", async () => {
    const h = setup({ answers: { aaaaaaaaaaa: [{ ready: true }] } });
    h.store.set(currentVideoAtom, lake);
    h.store.set(volumeAtom, 0.4);
    await h.controller.setYouTubeWallpaper(item("aaaaaaaaaaa"));

    expect(h.state()).toEqual({
      active: true,
      preparing: false,
      youTube: "aaaaaaaaaaa",
      current: null,
    });
    expect(h.windows.wallpaper).toBe(true);
    const toWallpaper = h.ipc.emitted.filter((e) => e.target === "wallpaper").map((e) => e.event);
    expect(toWallpaper).toEqual([Events.setWallpaperYoutube, Events.setWallpaperAudio]);
    expect(h.sent(Events.setWallpaperAudio)).toEqual([{ volume: 0.4, muted: false }]);
    const [url] = embedUrlSent(h);
    expect(`${url.origin}${url.pathname}`).toBe(`${CATALOG}/youtube-embed/aaaaaaaaaaa`);
    expect(url.searchParams.get("mute")).toBe("0");
    // The window was ready before the page was asked.
    const commands = h.ipc.commands();
    expect(commands.indexOf("native_player_setup")).toBeLessThan(
      commands.lastIndexOf("set_join_all_spaces"),
    );
    expect(h.toastTexts()).toEqual([]);
  });

  it.each([
    ["muted", true, 0.5, "1"],
    ["volume 0", false, 0, "1"],
    ["audible", false, 0.5, "0"],
  ])("a %s app starts the player with mute=%s", async (_name, mute, volume, expected) => {
    const h = setup({ answers: { aaaaaaaaaaa: [{ ready: true }] } });
    h.store.set(muteFlagAtom, mute);
    h.store.set(volumeAtom, volume);
    await h.controller.setYouTubeWallpaper(item("aaaaaaaaaaa"));
    expect(embedUrlSent(h)[0].searchParams.get("mute")).toBe(expected);
  });

  it.each([
    ["the catalog service's embed page", CATALOG, null, `${CATALOG}/youtube-embed/aaaaaaaaaaa`],
    [
      "the local server without a catalog page",
      "",
      null,
      "http://127.0.0.1:40123/youtube-embed/aaaaaaaaaaa",
    ],
    [
      "the service's own page without either",
      "",
      fail("bind failed"),
      `${__NOLU_YOUTUBE_WEB_ORIGIN__}/embed/aaaaaaaaaaa`,
    ],
  ])("embeds through %s", async (_name, catalogOrigin, proxyAnswer, expected) => {
    const h = setup({ catalogOrigin, answers: { aaaaaaaaaaa: [{ ready: true }] } });
    if (proxyAnswer) h.ipc.answer("get_youtube_proxy_origin", proxyAnswer);
    await h.controller.setYouTubeWallpaper(item("aaaaaaaaaaa"));
    const [url] = embedUrlSent(h);
    expect(`${url.origin}${url.pathname}`).toBe(expected);
  });

  it("hears only the answer about its own YouTube video", async () => {
    const h = setup();
    h.ipc.onEmitted((e) => {
      if (e.event !== Events.setWallpaperYoutube) return;
      h.ipc.emit(Events.wallpaperVideoReady, { source: "native", reason: "native-player-ready" });
      h.ipc.emit(Events.wallpaperVideoFailed, {
        source: "youtube",
        videoId: "zzzzzzzzzzz",
        reason: "timeout",
      });
      h.ipc.emit(Events.wallpaperVideoReady, {
        source: "youtube",
        videoId: "aaaaaaaaaaa",
        reason: "youtube-player-playing",
      });
    });
    await h.controller.setYouTubeWallpaper(item("aaaaaaaaaaa"));
    expect(h.state().active).toBe(true);
    expect(h.toastTexts()).toEqual([]);
  });

  it("ignores a second start of the video already on its way", async () => {
    const h = setup({ answers: { aaaaaaaaaaa: [{ ready: true }] } });
    const first = h.controller.setYouTubeWallpaper(item("aaaaaaaaaaa"));
    await h.controller.setYouTubeWallpaper(item("aaaaaaaaaaa"));
    await first;
    expect(h.sent(Events.setWallpaperYoutube)).toHaveLength(1);
    expect(console.info).toHaveBeenCalledWith(
      "[useWallpaper] setYouTubeWallpaper SKIPPED (already pending) videoId=aaaaaaaaaaa",
    );
    expect(h.state().active).toBe(true);
  });

  it.each([
    [
      "error 150",
      { reason: "embed_disallowed", code: 150 },
      [["warning", YOUTUBE_FAILURE_TEXT.embed_disallowed]],
      true,
    ],
    [
      "error 153",
      { reason: "player_config_error", code: 153 },
      [
        ["warning", YOUTUBE_FAILURE_TEXT.player_config_error],
        ["danger", YOUTUBE_SET_FAILED],
      ],
      false,
    ],
    [
      "error 2",
      { reason: "youtube_error", code: 2 },
      [
        ["warning", YOUTUBE_FAILURE_TEXT.other],
        ["danger", YOUTUBE_SET_FAILED],
      ],
      false,
    ],
    [
      "blocked autoplay",
      { reason: "autoplay_blocked" },
      [
        ["warning", YOUTUBE_FAILURE_TEXT.other],
        ["danger", YOUTUBE_SET_FAILED],
      ],
      false,
    ],
    [
      "the page's own time-out",
      { reason: "timeout" },
      [
        ["warning", YOUTUBE_FAILURE_TEXT.other],
        ["danger", YOUTUBE_SET_FAILED],
      ],
      false,
    ],
  ])(
    "%s: toasts, the previous choice back, the window hidden",
    async (_name, answer, texts, restricted) => {
      const h = setup({ answers: { ccccccccccc: [answer] } });
      h.store.set(currentVideoAtom, lake);
      const run = h.controller.setYouTubeWallpaper(item("ccccccccccc"));
      if (restricted) await expect(run).rejects.toBeInstanceOf(YouTubeRestrictedError);
      else await run;
      expect(h.toastTexts()).toEqual(texts);
      expect(h.state()).toEqual({
        active: false,
        preparing: false,
        youTube: null,
        current: "lake",
      });
      expect(h.windows.wallpaper).toBe(false);
      expect(h.sent(Events.clearWallpaperYoutube)).toEqual([{}]);
      expect(h.ipc.commands()).toContain("native_player_teardown");
    },
  );

  it("gives up after 15 s without an answer", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const h = setup();
    const run = h.controller.setYouTubeWallpaper(item("ddddddddddd"));
    await vi.advanceTimersByTimeAsync(PAGE_ANSWER_TIMEOUT_MS - 1);
    expect(h.state().preparing).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    await run;
    expect(h.toastTexts()).toEqual([
      ["warning", YOUTUBE_FAILURE_TEXT.other],
      ["danger", YOUTUBE_SET_FAILED],
    ]);
    expect(h.state()).toEqual({ active: false, preparing: false, youTube: null, current: null });
  });

  it("says so when the wallpaper window is missing", async () => {
    const h = setup();
    delete (h.windows as Record<string, boolean>).wallpaper;
    await h.controller.setYouTubeWallpaper(item("aaaaaaaaaaa"));
    expect(h.toastTexts()).toEqual([["danger", "Wallpaper window not found"]]);
    expect(h.sent(Events.setWallpaperYoutube)).toEqual([]);
    expect(h.state()).toEqual({ active: false, preparing: false, youTube: null, current: null });
  });

  it.each([
    ["a stop", (h: ReturnType<typeof setup>) => h.controller.stopWallpaper()],
    [
      "another YouTube video",
      (h: ReturnType<typeof setup>) => h.controller.setYouTubeWallpaper(item("bbbbbbbbbbb")),
    ],
  ])(
    "an attempt that %s overtakes while the window is prepared sends nothing and reports nothing",
    async (_name, overtake) => {
      const h = setup({
        answers: {
          aaaaaaaaaaa: [{ reason: "youtube_error", code: 2 }],
          bbbbbbbbbbb: [{ ready: true }],
        },
      });
      const held = deferred<null>();
      h.ipc.answer("make_wallpaper_transparent", () => held.promise);
      const first = h.controller.setYouTubeWallpaper(item("aaaaaaaaaaa"));
      await vi.waitFor(() => expect(h.ipc.commands()).toContain("make_wallpaper_transparent"));
      h.ipc.answer("make_wallpaper_transparent", null);
      const second = overtake(h);
      held.resolve(null);
      await Promise.all([first, second]);
      const sentIds = (h.sent(Events.setWallpaperYoutube) as { videoId: string }[]).map(
        (m) => m.videoId,
      );
      expect(sentIds).not.toContain("aaaaaaaaaaa");
      expect(h.toastTexts()).toEqual([]);
    },
  );

  it("an attempt overtaken while it waits leaves the state to the newer one", async () => {
    const h = setup({ answers: { bbbbbbbbbbb: [{ ready: true }] } });
    const first = h.controller.setYouTubeWallpaper(item("aaaaaaaaaaa"));
    await vi.waitFor(() => expect(h.sent(Events.setWallpaperYoutube)).toHaveLength(1));
    await h.controller.setYouTubeWallpaper(item("bbbbbbbbbbb"));
    // The first video's failure arrives late.
    h.ipc.emit(Events.wallpaperVideoFailed, {
      source: "youtube",
      videoId: "aaaaaaaaaaa",
      reason: "youtube_error",
      code: 2,
    });
    await first;
    expect(h.state()).toEqual({
      active: true,
      preparing: false,
      youTube: "bbbbbbbbbbb",
      current: null,
    });
    expect(h.toastTexts()).toEqual([]);
    expect(h.sent(Events.clearWallpaperYoutube)).toEqual([]);
  });

  it("resumes a saved position in whole seconds, and starts at the beginning without one", async () => {
    const h = setup({ answers: { aaaaaaaaaaa: [{ ready: true }, { ready: true }] } });
    h.store.set(playbackPositionAtom, {
      videoId: "yt:aaaaaaaaaaa",
      mediaKind: "youtube",
      currentTime: 95.7,
      savedAt: 1,
    });
    h.store.set(activeYouTubeVideoAtom, item("aaaaaaaaaaa"));
    // The toggle turns a selected YouTube video on where it stopped.
    await h.controller.toggleWallpaper();
    h.store.set(playbackPositionAtom, {
      videoId: "yt:aaaaaaaaaaa",
      mediaKind: "youtube",
      currentTime: 0,
      savedAt: 2,
    });
    await h.controller.stopWallpaper({ keepSelection: true });
    await h.controller.toggleWallpaper();
    expect(embedUrlSent(h).map((u) => u.searchParams.get("start"))).toEqual(["95", null]);
    expect(h.state().active).toBe(true);
  });

  it("the toggle keeps the selection when YouTube refuses to embed it", async () => {
    const h = setup({ answers: { ccccccccccc: [{ reason: "embed_disallowed", code: 150 }] } });
    h.store.set(activeYouTubeVideoAtom, item("ccccccccccc"));
    await expect(h.controller.toggleWallpaper()).resolves.toBeUndefined();
    expect(h.state()).toEqual({
      active: false,
      preparing: false,
      youTube: "ccccccccccc",
      current: null,
    });
  });
});

describe("sign-in recovery", () => {
  const AUTH = { reason: "auth_suspected" } as const;

  async function untilPrompt(h: ReturnType<typeof setup>) {
    await vi.waitFor(() => expect(h.store.get(youTubeAuthPromptAtom)).not.toBeNull());
    return h.store.get(youTubeAuthPromptAtom)!;
  }

  it("asks once, opens the sign-in window, and plays after the person closes it", async () => {
    const h = setup({ answers: { eeeeeeeeeee: [AUTH, { ready: true }] } });
    h.auth.onCreate = () => h.auth.created();
    const run = h.controller.setYouTubeWallpaper(item("eeeeeeeeeee"));
    const prompt = await untilPrompt(h);
    expect(prompt.videoId).toBe("eeeeeeeeeee");
    // Reverted while the question waits.
    expect(h.state()).toEqual({ active: false, preparing: false, youTube: null, current: null });
    prompt.resolve();
    await vi.waitFor(() => expect(h.auth.log.some((l) => l.startsWith("create"))).toBe(true));
    expect(h.sent(Events.setWallpaperYoutube)).toHaveLength(1);
    h.auth.destroyed();
    await run;
    expect(h.auth.log).toEqual([
      `find ${AUTH_WINDOW_LABEL}`,
      `watch ${AUTH_WINDOW_LABEL}`,
      `create ${AUTH_WINDOW_LABEL} ${JSON.stringify({
        url: youtubeWatchUrl("eeeeeeeeeee"),
        title: "YouTube ログイン",
        width: 900,
        height: 720,
        center: true,
        focus: true,
        resizable: true,
      })}`,
      `unwatch ${AUTH_WINDOW_LABEL}`,
    ]);
    expect(h.sent(Events.setWallpaperYoutube)).toHaveLength(2);
    expect(h.state()).toEqual({
      active: true,
      preparing: false,
      youTube: "eeeeeeeeeee",
      current: null,
    });
    expect(h.toastTexts()).toEqual([]);
  });

  it("a second sign-in failure ends with the sign-in toast and no second question", async () => {
    const h = setup({ answers: { eeeeeeeeeee: [AUTH, AUTH] } });
    h.auth.onCreate = h.auth.openAndClose;
    const run = h.controller.setYouTubeWallpaper(item("eeeeeeeeeee"));
    (await untilPrompt(h)).resolve();
    await run;
    expect(h.auth.log.filter((l) => l.startsWith("create"))).toHaveLength(1);
    expect(h.store.get(youTubeAuthPromptAtom)).toBeNull();
    expect(h.toastTexts()).toEqual([["warning", YOUTUBE_FAILURE_TEXT.auth]]);
    expect(h.state().active).toBe(false);
  });

  it("cancelling the question reverts to the previous choice without a toast or a window", async () => {
    const h = setup({ answers: { eeeeeeeeeee: [AUTH] } });
    h.store.set(currentVideoAtom, lake);
    const run = h.controller.setYouTubeWallpaper(item("eeeeeeeeeee"));
    (await untilPrompt(h)).reject();
    await run;
    expect(h.auth.log).toEqual([]);
    expect(h.toastTexts()).toEqual([]);
    expect(h.state()).toEqual({ active: false, preparing: false, youTube: null, current: "lake" });
  });

  it.each([
    ["closed before it was created", (a: ReturnType<typeof fakeAuthWindow>) => a.destroyed()],
    ["reported broken", (a: ReturnType<typeof fakeAuthWindow>) => a.error("no display")],
  ])(
    "a sign-in window %s: the browser toast and the watch page in the browser",
    async (_name, happen) => {
      const h = setup({ answers: { eeeeeeeeeee: [AUTH] } });
      h.auth.onCreate = () => happen(h.auth);
      const run = h.controller.setYouTubeWallpaper(item("eeeeeeeeeee"));
      (await untilPrompt(h)).resolve();
      await run;
      expect(h.toastTexts()).toEqual([["warning", OPEN_IN_BROWSER_TEXT]]);
      expect(h.auth.log.at(-1)).toBe(`open ${youtubeWatchUrl("eeeeeeeeeee")}`);
      expect(h.sent(Events.setWallpaperYoutube)).toHaveLength(1);
    },
  );

  it("closes a leftover sign-in window before opening a new one", async () => {
    const h = setup({ answers: { eeeeeeeeeee: [AUTH, { ready: true }] } });
    h.auth.stale = true;
    h.auth.onCreate = h.auth.openAndClose;
    const run = h.controller.setYouTubeWallpaper(item("eeeeeeeeeee"));
    (await untilPrompt(h)).resolve();
    await run;
    expect(h.auth.log.slice(0, 3)).toEqual([
      `find ${AUTH_WINDOW_LABEL}`,
      `close ${AUTH_WINDOW_LABEL}`,
      `watch ${AUTH_WINDOW_LABEL}`,
    ]);
  });

  it.each([
    ["a catalog video", (h: ReturnType<typeof setup>) => h.controller.setWallpaperVideo(lake)],
    ["a stop", (h: ReturnType<typeof setup>) => h.controller.stopWallpaper()],
    [
      "another YouTube video",
      (h: ReturnType<typeof setup>) => h.controller.setYouTubeWallpaper(item("bbbbbbbbbbb")),
    ],
  ])("%s withdraws a waiting question", async (_name, newer) => {
    const h = setup({ answers: { eeeeeeeeeee: [AUTH] } });
    h.ipc.answer("get_video_cache_path", null).answer("download_video", fail("offline"));
    const run = h.controller.setYouTubeWallpaper(item("eeeeeeeeeee"));
    await untilPrompt(h);
    void newer(h);
    await run;
    expect(h.store.get(youTubeAuthPromptAtom)).toBeNull();
    expect(h.auth.log).toEqual([]);
  });
});
