// @vitest-environment node
import { createStore } from "jotai";
import { describe, expect, it } from "vitest";
import type { CatalogVideo } from "../../library/catalog/types";
import type { YouTubeVideoItem } from "../../library/youtube/types";
import { overlayActiveAtom } from "../sharedState";
import { activeYouTubeVideoAtom, currentVideoAtom, wallpaperActiveAtom } from "../wallpaper/state";
import { PlaybackSync } from "./PlaybackSync";
import {
  playbackCurrentTimeAtom,
  playbackDurationAtom,
  playbackIsLiveAtom,
  playbackPositionAtom,
  readResumePosition,
} from "./state";

function setup() {
  const store = createStore();
  let now = 1_000_000;
  const sync = new PlaybackSync(store, () => now);
  const show = (id: string | null, active = true) => {
    store.set(currentVideoAtom, id ? ({ id } as CatalogVideo) : null);
    store.set(wallpaperActiveAtom, active);
    sync.update(active, active && id ? { id, kind: "native" } : null);
  };
  const saved = () => {
    const p = store.get(playbackPositionAtom);
    return p && [p.videoId, p.mediaKind, p.currentTime, p.savedAt - 1_000_000];
  };
  return { store, sync, show, saved, advance: (ms: number) => (now += ms) };
}

describe("the saved position", () => {
  it("is written at the first progress, then at most every 10 s", () => {
    const { sync, show, saved, advance } = setup();
    show("lake");
    sync.onProgress({ source: "wallpaper", currentTime: 1, duration: 20 });
    expect(saved()).toEqual(["lake", "native", 1, 0]);
    advance(9_999);
    sync.onProgress({ source: "wallpaper", currentTime: 11, duration: 20 });
    expect(saved()).toEqual(["lake", "native", 1, 0]);
    advance(1);
    sync.onProgress({ source: "wallpaper", currentTime: 11.2, duration: 20 });
    expect(saved()).toEqual(["lake", "native", 11.2, 10_000]);
  });

  it.each([
    ["off with the selection kept: the last time", "lake", ["lake", "native", 7.5, 3_000]],
    ["off with the selection cleared: nothing new", null, ["lake", "native", 2, 0]],
  ])("when the wallpaper turns %s", (_name, keep, expected) => {
    const { sync, show, saved, advance } = setup();
    show("lake");
    sync.onProgress({ source: "wallpaper", currentTime: 2, duration: 20 });
    advance(3_000);
    sync.onProgress({ source: "wallpaper", currentTime: 7.5, duration: 20 });
    if (keep === null) show(null); // the stop clears the selection first
    show(keep, false);
    expect(saved()).toEqual(expected);
  });

  it("is 0 for a new video", () => {
    const { sync, show, saved, advance } = setup();
    show("lake");
    sync.onProgress({ source: "wallpaper", currentTime: 4, duration: 20 });
    advance(1_000);
    show("sea");
    expect(saved()).toEqual(["sea", "native", 0, 1_000]);
  });

  it("names a YouTube wallpaper by its own id and kind", () => {
    const { store, sync, saved } = setup();
    store.set(activeYouTubeVideoAtom, { id: "yt:abcdefghijk" } as YouTubeVideoItem);
    store.set(wallpaperActiveAtom, true);
    sync.update(true, { id: "yt:abcdefghijk", kind: "youtube" });
    sync.onProgress({ source: "wallpaper", currentTime: 9, duration: 0, isLive: true });
    expect(saved()).toEqual(["yt:abcdefghijk", "youtube", 9, 0]);
    expect(readResumePosition(store, "yt:abcdefghijk", "youtube")).toBe(9);
    expect(readResumePosition(store, "yt:abcdefghijk", "native")).toBeUndefined();
    expect(store.get(playbackIsLiveAtom)).toBe(true);
  });
});

describe("the clock", () => {
  it.each([
    ["wallpaper progress while the wallpaper shows", "wallpaper", "wallpaper", [3, 10]],
    ["overlay progress while the wallpaper shows", "wallpaper", "overlay", [0, 0]],
    ["overlay progress while the overlay shows", "overlay", "overlay", [3, 10]],
    ["wallpaper progress while the overlay shows", "overlay", "wallpaper", [0, 0]],
  ] as const)("%s", (_name, surface, source, clock) => {
    const { store, sync, saved } = setup();
    store.set(wallpaperActiveAtom, surface === "wallpaper");
    store.set(overlayActiveAtom, surface === "overlay");
    store.set(currentVideoAtom, { id: "lake" } as CatalogVideo);
    sync.onProgress({ source, currentTime: 3, duration: 10 });
    expect([store.get(playbackCurrentTimeAtom), store.get(playbackDurationAtom)]).toEqual(clock);
    // Only the wallpaper's own clock is saved.
    expect(saved() !== null).toBe(surface === "wallpaper" && source === "wallpaper");
  });
});
