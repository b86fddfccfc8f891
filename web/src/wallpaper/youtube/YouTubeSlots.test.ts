import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  CROSSFADE_MS,
  LOAD_TIMEOUT_MS,
  YouTubeSlots,
  type SlotCallbacks,
  type SlotName,
} from "./YouTubeSlots";

const WEB = __NOLU_YOUTUBE_WEB_ORIGIN__;
const RELAY = "https://catalog.nolu.test:8443";
const embedUrl = (id: string) => `${RELAY}/youtube-embed/${id}?autoplay=1`;

/** A frame whose window records what the page posts to it. */
function frame(src = "") {
  const posted: [unknown, string][] = [];
  const contentWindow = {
    postMessage: (data: unknown, origin: string) => void posted.push([data, origin]),
  };
  return { src, contentWindow: contentWindow as unknown as Window, posted };
}

function harness() {
  const events: unknown[][] = [];
  const audio = { volume: 0.5, muted: false };
  const callbacks: SlotCallbacks = {
    onBeforeCrossfade: () => void events.push(["before"]),
    onAfterCrossfade: () => void events.push(["after"]),
    getAudio: () => audio,
    onProgress: (...args) => void events.push(["progress", ...args]),
    onAllowSeekingChange: (allowed) => void events.push(["seeking", allowed]),
    onVideoReady: (id) => void events.push(["ready", id]),
    onVideoFailed: (failure) => void events.push(["failed", failure]),
  };
  const slots = new YouTubeSlots(() => callbacks);
  const frames = { a: frame(), b: frame() };
  // The page renders a frame for a slot once it has an embed URL.
  const sync = () => {
    for (const name of ["a", "b"] as SlotName[]) {
      const slot = slots.snapshot()[name];
      frames[name].src = slot.embedUrl ?? "";
      slots.setFrame(name, slot.embedUrl ? frames[name] : null);
    }
  };
  slots.subscribe(sync);
  const from = (name: SlotName, data: unknown, origin = RELAY) =>
    slots.handleMessage({ source: frames[name].contentWindow, origin, data });
  const commands = (name: SlotName) =>
    frames[name].posted.map(([data]) => {
      const { func, args } = JSON.parse(data as string);
      return [func, ...args];
    });
  return { slots, events, audio, frames, from, commands };
}

type Harness = ReturnType<typeof harness>;

/** Loads id into the background slot and lets its player play through the fade. */
async function playThrough(h: Harness, id: string) {
  h.slots.loadVideo(id, embedUrl(id));
  const bg = h.slots.snapshot().a.videoId === id ? "a" : "b";
  h.from(bg, { event: "onReady" });
  h.from(bg, { event: "onStateChange", info: 1 });
  await vi.advanceTimersByTimeAsync(CROSSFADE_MS);
  return bg;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "info").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
});

describe("loading and readiness", () => {
  it("loads unseen in the background and fades over only once the player plays", async () => {
    const h = harness();
    h.slots.loadVideo("aaaaaaaaaaa", embedUrl("aaaaaaaaaaa"));
    expect(h.slots.snapshot().b).toEqual({
      phase: "loading",
      videoId: "aaaaaaaaaaa",
      embedUrl: embedUrl("aaaaaaaaaaa"),
      opacity: 0,
    });
    h.from("b", JSON.stringify({ event: "onReady" }));
    expect(h.slots.snapshot().b.phase).toBe("buffering");
    // Pauses and progress of the background player show nothing yet.
    h.from("b", { event: "infoDelivery", info: { playerState: 3, currentTime: 0.2 } });
    expect(h.events).toEqual([]);

    h.from("b", { event: "infoDelivery", info: { playerState: 1 } });
    expect(h.slots.snapshot().b.phase).toBe("playing");
    await vi.advanceTimersByTimeAsync(0);
    expect(h.slots.snapshot()).toMatchObject({ a: { opacity: 0 }, b: { opacity: 1 } });
    expect(h.commands("b")).toEqual([["setVolume", 50], ["unMute"]]);
    await vi.advanceTimersByTimeAsync(CROSSFADE_MS - 1);
    expect(h.events).toEqual([["before"]]);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.events).toEqual([["before"], ["after"], ["ready", "aaaaaaaaaaa"]]);
    expect(h.slots.activeVideoId()).toBe("aaaaaaaaaaa");
    expect(h.slots.snapshot().a.phase).toBe("idle");
    // The load is over: its timer does not fire any more.
    await vi.advanceTimersByTimeAsync(LOAD_TIMEOUT_MS);
    expect(h.events).toHaveLength(3);
  });

  it("answers the video already playing in front at once, reloading nothing", async () => {
    const h = harness();
    await playThrough(h, "aaaaaaaaaaa");
    h.events.length = 0;
    const before = h.slots.snapshot();
    h.slots.loadVideo("aaaaaaaaaaa", embedUrl("aaaaaaaaaaa"));
    expect(h.events).toEqual([["ready", "aaaaaaaaaaa"]]);
    expect(h.slots.snapshot()).toBe(before);
  });

  it("crossfades from one video to the next through the other slot", async () => {
    const h = harness();
    await playThrough(h, "aaaaaaaaaaa");
    const second = await playThrough(h, "bbbbbbbbbbb");
    expect(second).toBe("a");
    expect(h.slots.snapshot()).toMatchObject({
      a: { phase: "playing", opacity: 1 },
      b: { phase: "idle" },
    });
    expect(h.events.filter((e) => e[0] === "ready")).toEqual([
      ["ready", "aaaaaaaaaaa"],
      ["ready", "bbbbbbbbbbb"],
    ]);
  });
});

describe("failures", () => {
  it.each([
    [
      "error 150 as text",
      { event: "onError", info: "150" },
      { reason: "embed_disallowed", code: "150" },
    ],
    [
      "error 150 as a number",
      { event: "onError", info: 150 },
      { reason: "embed_disallowed", code: 150 },
    ],
    ["error 101", { event: "onError", info: 101 }, { reason: "embed_disallowed", code: 101 }],
    ["error 153", { event: "onError", info: 153 }, { reason: "player_config_error", code: 153 }],
    ["error 2", { event: "onError", info: 2 }, { reason: "youtube_error", code: 2 }],
    [
      "an error without a code",
      { event: "onError", info: { nested: true } },
      { reason: "youtube_error" },
    ],
    ["autoplay blocked", { event: "onAutoplayBlocked" }, { reason: "autoplay_blocked" }],
    [
      "a sign-in error",
      { event: "infoDelivery", info: { videoData: { errorCode: "auth" } } },
      { reason: "auth_suspected" },
    ],
  ])("%s is reported once, and the slot goes idle", async (_name, message, failure) => {
    const h = harness();
    h.slots.loadVideo("ccccccccccc", embedUrl("ccccccccccc"));
    h.from("b", { event: "onReady" });
    h.from("b", message);
    h.from("b", message);
    await vi.advanceTimersByTimeAsync(LOAD_TIMEOUT_MS);
    expect(h.events).toEqual([["failed", { videoId: "ccccccccccc", ...failure }]]);
    expect(h.slots.snapshot().b.phase).toBe("idle");
    expect(h.slots.isActive()).toBe(false);
  });

  it.each([
    ["a player that answered but never played", [{ event: "onReady" }], "auth_suspected"],
    [
      "a player that only sent state",
      [{ event: "infoDelivery", info: { playerState: -1 } }],
      "auth_suspected",
    ],
    ["a player that never answered", [], "timeout"],
  ])("%s times out as %s, showing the thumbnail", async (_name, messages, reason) => {
    const h = harness();
    h.slots.loadVideo("ddddddddddd", embedUrl("ddddddddddd"));
    for (const m of messages) h.from("b", m);
    await vi.advanceTimersByTimeAsync(LOAD_TIMEOUT_MS - 1);
    expect(h.events).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.events).toEqual([["failed", { reason, videoId: "ddddddddddd" }]]);
    expect(h.slots.snapshot().b).toMatchObject({ phase: "thumbnail", opacity: 0 });
  });

  it("ignores errors of the player in front", async () => {
    const h = harness();
    const front = await playThrough(h, "aaaaaaaaaaa");
    h.events.length = 0;
    h.from(front, { event: "onError", info: 150 });
    expect(h.events).toEqual([]);
    expect(h.slots.snapshot()[front].phase).toBe("playing");
  });

  it("lets a newer load's timer alone when an older one would have fired", async () => {
    const h = harness();
    h.slots.loadVideo("ddddddddddd", embedUrl("ddddddddddd"));
    await vi.advanceTimersByTimeAsync(LOAD_TIMEOUT_MS - 10);
    h.slots.loadVideo("eeeeeeeeeee", embedUrl("eeeeeeeeeee"));
    await vi.advanceTimersByTimeAsync(LOAD_TIMEOUT_MS - 1);
    expect(h.events).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.events).toEqual([["failed", { reason: "timeout", videoId: "eeeeeeeeeee" }]]);
  });
});

describe("who is heard", () => {
  it.each([
    [
      "the video service's own origin",
      "b",
      WEB,
      JSON.stringify({ event: "onStateChange", info: 1 }),
      true,
    ],
    ["the relay the slot loaded", "b", RELAY, { event: "onStateChange", info: 1 }, true],
    ["another origin", "b", "https://evil.example", { event: "onStateChange", info: 1 }, false],
    [
      "the relay's host on another port",
      "b",
      "https://catalog.nolu.test:9999",
      { event: "onStateChange", info: 1 },
      false,
    ],
    ["undecodable text", "b", RELAY, "{not json", false],
    ["data without an event", "b", RELAY, { info: 1 }, false],
  ])("%s", (_name, _slot, origin, data, heard) => {
    const h = harness();
    h.slots.loadVideo("aaaaaaaaaaa", embedUrl("aaaaaaaaaaa"));
    expect(() => h.from("b", data, origin)).not.toThrow();
    expect(h.slots.snapshot().b.phase).toBe(heard ? "playing" : "loading");
  });

  it("hears nothing from a window that is not a slot's frame", () => {
    const h = harness();
    h.slots.loadVideo("aaaaaaaaaaa", embedUrl("aaaaaaaaaaa"));
    h.slots.handleMessage({
      source: frame().contentWindow,
      origin: RELAY,
      data: { event: "onStateChange", info: 1 },
    });
    h.slots.handleMessage({
      source: null,
      origin: RELAY,
      data: { event: "onStateChange", info: 1 },
    });
    expect(h.slots.snapshot().b.phase).toBe("loading");
  });

  it("does not take the relay's origin for a slot that loads the service's own page", () => {
    const h = harness();
    h.slots.loadVideo("aaaaaaaaaaa", `${WEB}/embed/aaaaaaaaaaa?autoplay=1`);
    h.from("b", { event: "onStateChange", info: 1 }, RELAY);
    expect(h.slots.snapshot().b.phase).toBe("loading");
  });
});

describe("clearing", () => {
  it("a clear during a crossfade stops it at its token check and leaves both slots idle", async () => {
    const h = harness();
    await playThrough(h, "aaaaaaaaaaa");
    h.slots.loadVideo("bbbbbbbbbbb", embedUrl("bbbbbbbbbbb"));
    h.events.length = 0;
    h.from("a", { event: "onStateChange", info: 1 });
    await vi.advanceTimersByTimeAsync(CROSSFADE_MS / 2);
    const cleared = h.slots.clearAll();
    await vi.advanceTimersByTimeAsync(CROSSFADE_MS);
    await cleared;
    expect(h.events).toEqual([["before"]]);
    expect(h.slots.snapshot()).toEqual({
      a: { phase: "idle", videoId: null, embedUrl: null, opacity: 0 },
      b: { phase: "idle", videoId: null, embedUrl: null, opacity: 0 },
    });
    // The next load starts in slot b again.
    h.slots.loadVideo("ccccccccccc", embedUrl("ccccccccccc"));
    expect(h.slots.snapshot().b.videoId).toBe("ccccccccccc");
  });

  it("the same video set again while a clear fades it out is loaded again and stays", async () => {
    const h = harness();
    const front = await playThrough(h, "aaaaaaaaaaa");
    h.events.length = 0;
    const cleared = h.slots.clearAll();
    h.slots.loadVideo("aaaaaaaaaaa", embedUrl("aaaaaaaaaaa"));
    // Not answered from the fading player: it would be gone once the clear ends.
    expect(h.events).toEqual([]);
    await vi.advanceTimersByTimeAsync(CROSSFADE_MS);
    await cleared;
    const bg = front === "a" ? "b" : "a";
    expect(h.slots.snapshot()[bg]).toMatchObject({ phase: "loading", videoId: "aaaaaaaaaaa" });
    h.from(bg, { event: "onReady" });
    h.from(bg, { event: "onStateChange", info: 1 });
    await vi.advanceTimersByTimeAsync(CROSSFADE_MS);
    expect(h.events).toContainEqual(["ready", "aaaaaaaaaaa"]);
    expect(h.slots.snapshot()[bg]).toMatchObject({ phase: "playing", opacity: 1 });
    expect(h.slots.activeVideoId()).toBe("aaaaaaaaaaa");
  });

  it("fades the front player out before the slots go idle", async () => {
    const h = harness();
    const front = await playThrough(h, "aaaaaaaaaaa");
    const cleared = h.slots.clearAll();
    expect(h.slots.snapshot()[front]).toMatchObject({ phase: "playing", opacity: 0 });
    await vi.advanceTimersByTimeAsync(CROSSFADE_MS);
    await cleared;
    expect(h.slots.isActive()).toBe(false);
  });
});

describe("the player in front", () => {
  it.each([
    ["muted", 0.8, true, [["setVolume", 80], ["mute"]]],
    ["volume 0", 0, false, [["setVolume", 0], ["mute"]]],
    ["unmuted after a muted start", 0.333, false, [["setVolume", 33], ["unMute"]]],
  ])("audio %s", async (_name, volume, muted, expected) => {
    const h = harness();
    const front = await playThrough(h, "aaaaaaaaaaa");
    h.frames[front].posted.length = 0;
    h.slots.setAudio(volume, muted);
    expect(h.commands(front)).toEqual(expected);
  });

  it("commands go to the relay's origin, or to the service's for its own page", async () => {
    const h = harness();
    const front = await playThrough(h, "aaaaaaaaaaa");
    h.frames[front].posted.length = 0;
    h.slots.seekForeground(42);
    expect(h.frames[front].posted).toEqual([
      [JSON.stringify({ event: "command", func: "seekTo", args: [42, true] }), RELAY],
    ]);
    const next = await (async () => {
      h.slots.loadVideo("bbbbbbbbbbb", `${WEB}/embed/bbbbbbbbbbb`);
      h.from("a", { event: "onStateChange", info: 1 }, WEB);
      await vi.advanceTimersByTimeAsync(CROSSFADE_MS);
      return "a" as const;
    })();
    h.frames[next].posted.length = 0;
    h.slots.pokeForegroundIfNotPaused();
    expect(h.frames[next].posted).toEqual([
      [JSON.stringify({ event: "command", func: "playVideo", args: [] }), WEB],
    ]);
  });

  it.each([
    ["a pause by state change", { event: "onStateChange", info: 2 }],
    ["a paused state in an info delivery", { event: "infoDelivery", info: { playerState: 2 } }],
  ])("answers %s with playVideo at once", async (_name, message) => {
    const h = harness();
    const front = await playThrough(h, "aaaaaaaaaaa");
    h.frames[front].posted.length = 0;
    h.from(front, message);
    expect(h.commands(front)).toEqual([["playVideo"]]);
  });

  it.each([
    [
      "a video with a duration",
      {},
      { currentTime: 5, progressState: { duration: 60, allowSeeking: true } },
      [
        ["seeking", true],
        ["progress", 5, 60, false],
      ],
    ],
    ["a video without a duration yet", {}, { currentTime: 5 }, []],
    [
      "a live video without a duration",
      { isLive: true },
      { currentTime: 7 },
      [["progress", 7, 0, true]],
    ],
  ])("progress of %s", async (_name, videoData, info, expected) => {
    const h = harness();
    const front = await playThrough(h, "aaaaaaaaaaa");
    h.events.length = 0;
    h.from(front, { event: "infoDelivery", info: { videoData, ...info } });
    expect(h.events).toEqual(expected);
  });
});
