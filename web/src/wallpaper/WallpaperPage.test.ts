import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Events } from "../shared/events";
import { deferred, fail, installFakeBridge, type FakeBridge } from "../shared/ipc/fakeBridge";
import {
  KEEP_ALIVE_CHECK_MS,
  STALLED_AFTER_MS,
  STATUS_POLL_MS,
  WallpaperPage,
  type PageAudio,
  type PageYouTube,
} from "./WallpaperPage";

function fakeAudio(): PageAudio & { calls: string[] } {
  const calls: string[] = [];
  const note =
    (name: string) =>
    (...args: unknown[]) =>
      void calls.push(
        args.length ? `${name}(${args.map((a) => JSON.stringify(a)).join(",")})` : name,
      );
  return {
    calls,
    setTrack: note("setTrack"),
    setAudioState: note("setAudioState"),
    syncPlayback: note("syncPlayback"),
    seek: note("seek"),
    resume: note("resume"),
    clear: note("clear"),
  };
}

/** The two players as the page sees them: active once a video is loaded, until cleared. */
function fakeYouTube(): PageYouTube & { calls: string[]; active: boolean } {
  const calls: string[] = [];
  const yt = {
    calls,
    active: false,
    loadVideo: (id: string, url: string) => {
      yt.active = true;
      calls.push(`loadVideo(${id},${url})`);
    },
    clearAll: async () => {
      yt.active = false;
      calls.push("clearAll");
    },
    setAudio: (volume: number, muted: boolean) => void calls.push(`setAudio(${volume},${muted})`),
    seekForeground: (s: number) => void calls.push(`seekForeground(${s})`),
    pokeForegroundIfNotPaused: () => void calls.push("poke"),
    handleMessage: () => void calls.push("message"),
    isActive: () => yt.active,
  };
  return yt;
}

let page: WallpaperPage | null = null;

async function setup() {
  const ipc = installFakeBridge({ label: "wallpaper" })
    .answer("native_player_load", null)
    .answer("native_player_load_url", null)
    .answer("native_player_seek", null)
    .answer("native_player_play", null)
    .answer("native_player_pause", null)
    .answer("native_player_set_volume", null)
    .answer("native_player_set_muted", null)
    .answer("native_player_show_layers", null)
    .answer("native_player_hide_layers", null)
    .answer("native_player_get_status", fail("native player not set up for wallpaper"));
  const audio = fakeAudio();
  const youtube = fakeYouTube();
  page = new WallpaperPage(audio, youtube);
  await page.start();
  return { ipc, audio, youtube };
}

const reports = (ipc: FakeBridge) =>
  ipc.emitted
    .filter((e) => e.event === Events.wallpaperVideoReady)
    .map((e) => [e.target, e.payload]);

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "debug").mockImplementation(() => {});
});

afterEach(() => {
  page?.stop();
  page = null;
  vi.useRealTimers();
});

describe("set-wallpaper-video", () => {
  it.each([
    [
      "a cached file, resumed",
      {
        src: "http://asset.localhost/%2Fv%2Fa.mp4",
        nativePath: "/v/a.mp4",
        audioSrc: "http://asset.localhost/%2Fv%2Fa.m4a",
        initialSeekSec: 42,
      },
      [
        ["native_player_load", { path: "/v/a.mp4" }],
        ["native_player_seek", { time: 42, windowLabel: "wallpaper" }],
        ["native_player_play", {}],
      ],
      ['setTrack("http://asset.localhost/%2Fv%2Fa.m4a")', "seek(42)", "resume"],
    ],
    [
      "a remote file without sound",
      { src: "https://media.nolu.test/a.mp4" },
      [
        ["native_player_load_url", { url: "https://media.nolu.test/a.mp4" }],
        ["native_player_play", {}],
      ],
      ["setTrack(null)", "resume"],
    ],
  ])("%s: load, seek, play, then ready", async (_name, message, commands, audioCalls) => {
    const { ipc, audio } = await setup();
    await page!.onSetVideo(message);
    expect(ipc.calls.map((c) => [c.cmd, c.args])).toEqual(commands);
    expect(audio.calls).toEqual(audioCalls);
    expect(reports(ipc)).toEqual([[null, { source: "native", reason: "native-player-ready" }]]);
  });

  it("stops the picture and the sound for an empty source, without a report", async () => {
    const { ipc, audio } = await setup();
    ipc.emit(Events.setWallpaperVideo, { src: "" });
    await vi.waitFor(() => expect(ipc.commands()).toEqual(["native_player_pause"]));
    expect(audio.calls).toEqual(["clear"]);
    expect(reports(ipc)).toEqual([]);
  });

  it("reports a failed load as an error and drops the sound", async () => {
    const { ipc, audio } = await setup();
    ipc.answer("native_player_load", fail("path outside of wallpaper cache"));
    await page!.onSetVideo({ src: "x", nativePath: "/etc/hostname", audioSrc: "https://m/a.m4a" });
    expect(ipc.commands()).toEqual(["native_player_load"]);
    expect(audio.calls).toEqual(["clear"]);
    expect(reports(ipc)).toEqual([
      [null, { source: "native", reason: "native-player-error", error: true }],
    ]);
  });

  it("lets only the latest of two quick messages report", async () => {
    const { ipc } = await setup();
    const slowLoad = deferred<null>();
    ipc.answer("native_player_load", ({ path }) =>
      path === "/v/first.mp4" ? slowLoad.promise : null,
    );
    const first = page!.onSetVideo({ src: "a", nativePath: "/v/first.mp4" });
    const second = page!.onSetVideo({ src: "b", nativePath: "/v/second.mp4" });
    await second;
    slowLoad.resolve(null);
    await first;
    expect(ipc.argsOf("native_player_play")).toHaveLength(1);
    expect(reports(ipc)).toHaveLength(1);
  });

  it.each([
    [
      "a newer source",
      { src: "b", nativePath: "/v/second.mp4" },
      [[null, { source: "native", reason: "native-player-ready" }]],
    ],
    ["a stop", { src: "" }, []],
  ])("keeps quiet about a load that fails after %s took over", async (_name, newer, expected) => {
    const { ipc, audio } = await setup();
    const slowLoad = deferred<null>();
    ipc.answer("native_player_load", ({ path }) =>
      path === "/v/first.mp4" ? slowLoad.promise : null,
    );
    const first = page!.onSetVideo({ src: "a", nativePath: "/v/first.mp4" });
    await page!.onSetVideo(newer);
    const soundBefore = [...audio.calls];
    slowLoad.reject("item superseded");
    await first;
    expect(reports(ipc)).toEqual(expected);
    // The newer message's sound stays as it set it.
    expect(audio.calls).toEqual(soundBefore);
  });
});

describe("audio and seek", () => {
  it("hands the audio state to the sound and the player", async () => {
    const { ipc, audio } = await setup();
    ipc.emit(Events.setWallpaperAudio, { volume: 0.4, muted: true });
    await vi.waitFor(() => expect(ipc.commands()).toHaveLength(2));
    expect(ipc.calls.map((c) => [c.cmd, c.args])).toEqual([
      ["native_player_set_volume", { volume: 0.4 }],
      ["native_player_set_muted", { muted: true }],
    ]);
    expect(audio.calls).toEqual(["setAudioState(0.4,true)"]);
  });

  it("seeks the sound and the player", async () => {
    const { ipc, audio } = await setup();
    ipc.emit(Events.playbackSeek, { time: 12.5 });
    await vi.waitFor(() =>
      expect(ipc.argsOf("native_player_seek")).toEqual([{ time: 12.5, windowLabel: "wallpaper" }]),
    );
    expect(audio.calls).toEqual(["seek(12.5)"]);
  });
});

describe("the status poll", () => {
  it.each([
    [
      "playing: progress to every window",
      { current_time: 3.25, duration: 10, paused: false, has_item: true },
      [{ source: "wallpaper", currentTime: 3.25, duration: 10 }],
    ],
    ["paused: no progress", { current_time: 3.25, duration: 10, paused: true, has_item: true }, []],
    [
      "nothing loaded: no progress",
      { current_time: 0, duration: 0, paused: false, has_item: false },
      [],
    ],
  ])("%s", async (_name, status, progress) => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const { ipc, audio } = await setup();
    await page!.onSetVideo({ src: "x", nativePath: "/v/a.mp4", audioSrc: "https://m/a.m4a" });
    audio.calls.length = 0;
    ipc.answer("native_player_get_status", status);
    await vi.advanceTimersByTimeAsync(STATUS_POLL_MS);
    expect(ipc.argsOf("native_player_get_status")).toEqual([{ windowLabel: "wallpaper" }]);
    expect(audio.calls).toEqual([
      `syncPlayback(${JSON.stringify({ currentTime: status.current_time, duration: status.duration, paused: status.paused, hasItem: status.has_item })})`,
    ]);
    const sent = ipc.emitted.filter((e) => e.event === Events.playbackProgress);
    expect(sent.map((e) => e.payload)).toEqual(progress);
    expect(sent.every((e) => e.target === null)).toBe(true);
  });

  it("fails quietly when the player is gone under a set video", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const { ipc } = await setup();
    await page!.onSetVideo({ src: "x", nativePath: "/v/a.mp4" });
    ipc.emitted.length = 0;
    await vi.advanceTimersByTimeAsync(STATUS_POLL_MS * 3);
    expect(ipc.argsOf("native_player_get_status")).toHaveLength(3);
    expect(ipc.emitted).toEqual([]);
    expect(console.debug).toHaveBeenCalledWith(
      "[WallpaperWindow] progress poll failed:",
      "native player not set up for wallpaper",
    );
  });

  // Nothing may wake the page while the wallpaper is off.
  const VIDEO = { src: "x", nativePath: "/v/a.mp4" };
  const BROKEN = { src: "x", nativePath: "/v/broken.mp4" };
  const STOP = { src: "" };
  it.each([
    ["before any video", [], 0],
    ["while a video is set", [VIDEO], 3],
    ["after the stop message", [VIDEO, STOP], 0],
    ["after a failed load", [BROKEN], 0],
    ["while a new video follows a failed one", [BROKEN, VIDEO], 3],
  ])("reads the clock %s", async (_name, messages, reads) => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const { ipc } = await setup();
    ipc.answer("native_player_load", ({ path }) =>
      path === BROKEN.nativePath ? fail("unreadable file") : null,
    );
    for (const message of messages) await page!.onSetVideo(message);
    await vi.advanceTimersByTimeAsync(STATUS_POLL_MS * 3);
    expect(ipc.argsOf("native_player_get_status")).toHaveLength(reads);
  });

  it("goes on for the newer video when an older load fails late", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const { ipc } = await setup();
    const slowLoad = deferred<null>();
    ipc.answer("native_player_load", ({ path }) =>
      path === "/v/first.mp4" ? slowLoad.promise : null,
    );
    const first = page!.onSetVideo({ src: "a", nativePath: "/v/first.mp4" });
    await page!.onSetVideo({ src: "b", nativePath: "/v/second.mp4" });
    slowLoad.reject("unreadable file");
    await first;
    await vi.advanceTimersByTimeAsync(STATUS_POLL_MS * 2);
    expect(ipc.argsOf("native_player_get_status")).toHaveLength(2);
  });

  it("stops with the page", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const { ipc } = await setup();
    await page!.onSetVideo(VIDEO);
    page!.stop();
    await vi.advanceTimersByTimeAsync(STATUS_POLL_MS * 3);
    expect(ipc.argsOf("native_player_get_status")).toHaveLength(0);
  });
});

describe("YouTube videos", () => {
  const YT = {
    videoId: "aaaaaaaaaaa",
    embedUrl: "https://catalog.nolu.test:8443/youtube-embed/aaaaaaaaaaa?autoplay=1",
  };

  /** A YouTube video in front, its crossfade over. */
  async function youtubeInFront() {
    const h = await setup();
    await page!.onSetVideo({ src: "x", nativePath: "/v/a.mp4", audioSrc: "https://m/a.m4a" });
    h.ipc.emit(Events.setWallpaperYoutube, YT);
    await vi.waitFor(() => expect(h.youtube.active).toBe(true));
    await page!.youtubeCallbacks.onAfterCrossfade();
    h.ipc.calls.length = 0;
    h.ipc.emitted.length = 0;
    h.audio.calls.length = 0;
    h.youtube.calls.length = 0;
    return h;
  }

  it("takes over from the native picture: sound dropped, the native player paused and hidden once", async () => {
    const { ipc, audio, youtube } = await setup();
    await page!.onSetVideo({ src: "x", nativePath: "/v/a.mp4", audioSrc: "https://m/a.m4a" });
    audio.calls.length = 0;
    ipc.calls.length = 0;
    ipc.emit(Events.setWallpaperYoutube, YT);
    await vi.waitFor(() =>
      expect(youtube.calls).toEqual([`loadVideo(${YT.videoId},${YT.embedUrl})`]),
    );
    expect(audio.calls).toEqual(["clear"]);
    await page!.youtubeCallbacks.onAfterCrossfade();
    expect(ipc.commands()).toEqual(["native_player_pause", "native_player_hide_layers"]);
    // The next YouTube video finds the native picture stopped already.
    page!.onSetYouTube({ ...YT, videoId: "bbbbbbbbbbb" });
    await page!.youtubeCallbacks.onAfterCrossfade();
    expect(ipc.commands()).toEqual(["native_player_pause", "native_player_hide_layers"]);
  });

  it.each([
    [
      "ready",
      () => page!.youtubeCallbacks.onVideoReady("aaaaaaaaaaa"),
      Events.wallpaperVideoReady,
      { source: "youtube", videoId: "aaaaaaaaaaa", reason: "youtube-player-playing" },
    ],
    [
      "failed with a code",
      () =>
        page!.youtubeCallbacks.onVideoFailed({
          reason: "embed_disallowed",
          videoId: "aaaaaaaaaaa",
          code: 150,
        }),
      Events.wallpaperVideoFailed,
      { source: "youtube", videoId: "aaaaaaaaaaa", reason: "embed_disallowed", code: 150 },
    ],
    [
      "failed without a code",
      () => page!.youtubeCallbacks.onVideoFailed({ reason: "timeout", videoId: "aaaaaaaaaaa" }),
      Events.wallpaperVideoFailed,
      { source: "youtube", videoId: "aaaaaaaaaaa", reason: "timeout" },
    ],
  ])("reports %s to every window", async (_name, report, event, payload) => {
    vi.spyOn(console, "info").mockImplementation(() => {});
    const { ipc } = await setup();
    report();
    await vi.waitFor(() => expect(ipc.emitted).toEqual([{ event, payload, target: null }]));
  });

  it("switching back to a catalog video shows the native layers, loads and plays, then fades YouTube out", async () => {
    const { ipc, youtube } = await youtubeInFront();
    await page!.onSetVideo({ src: "y", nativePath: "/v/b.mp4" });
    expect(ipc.commands()).toEqual([
      "native_player_show_layers",
      "native_player_load",
      "native_player_play",
    ]);
    expect(youtube.calls).toEqual(["clearAll"]);
    expect(reports(ipc)).toEqual([[null, { source: "native", reason: "native-player-ready" }]]);
    // The native picture is stopped again under the next YouTube video.
    page!.onSetYouTube(YT);
    await page!.youtubeCallbacks.onAfterCrossfade();
    expect(ipc.commands().slice(-2)).toEqual(["native_player_pause", "native_player_hide_layers"]);
  });

  it("a stop message pauses the native player and leaves the YouTube video on screen", async () => {
    const { ipc, youtube } = await youtubeInFront();
    ipc.emit(Events.setWallpaperVideo, { src: "" });
    await vi.waitFor(() =>
      expect(ipc.commands()).toEqual(["native_player_show_layers", "native_player_pause"]),
    );
    expect(youtube.calls).toEqual([]);
    expect(youtube.active).toBe(true);
  });

  it("volume and seeks reach the YouTube player, never the paused native one", async () => {
    const { ipc, audio, youtube } = await youtubeInFront();
    await page!.onSetAudio({ volume: 0.3, muted: false });
    await page!.onSeek({ time: 20 });
    expect(youtube.calls).toEqual(["setAudio(0.3,false)", "seekForeground(20)"]);
    expect(audio.calls).toEqual(["setAudioState(0.3,false)"]);
    expect(ipc.commands()).toEqual([]);
    expect(page!.youtubeCallbacks.getAudio()).toEqual({ volume: 0.3, muted: false });
  });

  it("leaves the native clock alone while YouTube plays, and reads it again after a clear", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const { ipc } = await youtubeInFront();
    await vi.advanceTimersByTimeAsync(STATUS_POLL_MS * 3);
    expect(ipc.argsOf("native_player_get_status")).toHaveLength(0);
    ipc.emit(Events.clearWallpaperYoutube, {});
    await page!.onSetVideo({ src: "y", nativePath: "/v/b.mp4" });
    await vi.advanceTimersByTimeAsync(STATUS_POLL_MS);
    expect(ipc.argsOf("native_player_get_status")).toHaveLength(1);
  });

  it.each([
    [
      "seeking allowed",
      true,
      false,
      [{ source: "wallpaper", currentTime: 4, duration: 60, isLive: false }],
    ],
    ["seeking not allowed", false, false, []],
    [
      "a live video",
      false,
      true,
      [{ source: "wallpaper", currentTime: 4, duration: 60, isLive: true }],
    ],
  ])("progress with %s", async (_name, allowSeeking, live, expected) => {
    const { ipc } = await youtubeInFront();
    page!.youtubeCallbacks.onAllowSeekingChange(allowSeeking);
    page!.youtubeCallbacks.onProgress(4, 60, live);
    await vi.waitFor(() =>
      expect(
        ipc.emitted.filter((e) => e.event === Events.playbackProgress).map((e) => e.payload),
      ).toEqual(expected),
    );
  });

  it("nudges a video that has not moved for two minutes, and only then", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    const { youtube } = await youtubeInFront();
    page!.youtubeCallbacks.onProgress(10, 60, false);
    // Jitter below half a second is no movement.
    await vi.advanceTimersByTimeAsync(60_000);
    page!.youtubeCallbacks.onProgress(10.3, 60, false);
    await vi.advanceTimersByTimeAsync(STALLED_AFTER_MS - 60_000);
    expect(youtube.calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(KEEP_ALIVE_CHECK_MS);
    expect(youtube.calls).toEqual(["poke"]);
    // A video that moves is left alone.
    page!.youtubeCallbacks.onProgress(20, 60, false);
    await vi.advanceTimersByTimeAsync(KEEP_ALIVE_CHECK_MS * 2);
    expect(youtube.calls).toEqual(["poke"]);
  });

  it("pokes the player when the page becomes visible again, and hands window messages to the slots", async () => {
    const { youtube } = await youtubeInFront();
    document.dispatchEvent(new Event("visibilitychange"));
    window.dispatchEvent(new MessageEvent("message", { data: "{}" }));
    expect(youtube.calls).toEqual(["poke", "message"]);
  });
});
