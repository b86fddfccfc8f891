import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Events } from "../shared/events";
import { deferred, fail, installFakeBridge, type FakeBridge } from "../shared/ipc/fakeBridge";
import { STATUS_POLL_MS, WallpaperPage, type PageAudio } from "./WallpaperPage";

function fakeAudio(): PageAudio & { calls: string[] } {
  const calls: string[] = [];
  const note =
    (name: string) =>
    (...args: unknown[]) =>
      void calls.push(args.length ? `${name}(${args.map((a) => JSON.stringify(a)).join(",")})` : name);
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
    .answer("native_player_get_status", fail("native player not set up for wallpaper"));
  const audio = fakeAudio();
  page = new WallpaperPage(audio);
  await page.start();
  return { ipc, audio };
}

const reports = (ipc: FakeBridge) =>
  ipc.emitted.filter((e) => e.event === Events.wallpaperVideoReady).map((e) => [e.target, e.payload]);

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
      { src: "http://asset.localhost/%2Fv%2Fa.mp4", nativePath: "/v/a.mp4", audioSrc: "http://asset.localhost/%2Fv%2Fa.m4a", initialSeekSec: 42 },
      [["native_player_load", { path: "/v/a.mp4" }], ["native_player_seek", { time: 42, windowLabel: "wallpaper" }], ["native_player_play", {}]],
      ['setTrack("http://asset.localhost/%2Fv%2Fa.m4a")', "seek(42)", "resume"],
    ],
    [
      "a remote file without sound",
      { src: "https://media.nolu.test/a.mp4" },
      [["native_player_load_url", { url: "https://media.nolu.test/a.mp4" }], ["native_player_play", {}]],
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
    expect(reports(ipc)).toEqual([[null, { source: "native", reason: "native-player-error", error: true }]]);
  });

  it("lets only the latest of two quick messages report", async () => {
    const { ipc } = await setup();
    const slowLoad = deferred<null>();
    ipc.answer("native_player_load", ({ path }) => (path === "/v/first.mp4" ? slowLoad.promise : null));
    const first = page!.onSetVideo({ src: "a", nativePath: "/v/first.mp4" });
    const second = page!.onSetVideo({ src: "b", nativePath: "/v/second.mp4" });
    await second;
    slowLoad.resolve(null);
    await first;
    expect(ipc.argsOf("native_player_play")).toHaveLength(1);
    expect(reports(ipc)).toHaveLength(1);
  });

  it.each([
    ["a newer source", { src: "b", nativePath: "/v/second.mp4" }, [[null, { source: "native", reason: "native-player-ready" }]]],
    ["a stop", { src: "" }, []],
  ])("keeps quiet about a load that fails after %s took over", async (_name, newer, expected) => {
    const { ipc, audio } = await setup();
    const slowLoad = deferred<null>();
    ipc.answer("native_player_load", ({ path }) => (path === "/v/first.mp4" ? slowLoad.promise : null));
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
    await vi.waitFor(() => expect(ipc.argsOf("native_player_seek")).toEqual([{ time: 12.5, windowLabel: "wallpaper" }]));
    expect(audio.calls).toEqual(["seek(12.5)"]);
  });
});

describe("the status poll", () => {
  it.each([
    ["playing: progress to every window", { current_time: 3.25, duration: 10, paused: false, has_item: true }, [{ source: "wallpaper", currentTime: 3.25, duration: 10 }]],
    ["paused: no progress", { current_time: 3.25, duration: 10, paused: true, has_item: true }, []],
    ["nothing loaded: no progress", { current_time: 0, duration: 0, paused: false, has_item: false }, []],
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
    expect(console.debug).toHaveBeenCalledWith("[WallpaperWindow] progress poll failed:", "native player not set up for wallpaper");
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
    ipc.answer("native_player_load", ({ path }) => (path === BROKEN.nativePath ? fail("unreadable file") : null));
    for (const message of messages) await page!.onSetVideo(message);
    await vi.advanceTimersByTimeAsync(STATUS_POLL_MS * 3);
    expect(ipc.argsOf("native_player_get_status")).toHaveLength(reads);
  });

  it("goes on for the newer video when an older load fails late", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const { ipc } = await setup();
    const slowLoad = deferred<null>();
    ipc.answer("native_player_load", ({ path }) => (path === "/v/first.mp4" ? slowLoad.promise : null));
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
