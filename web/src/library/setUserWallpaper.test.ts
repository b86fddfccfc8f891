// @vitest-environment node
import { createStore } from "jotai";
import { describe, expect, it, vi } from "vitest";
import { baseConfigAtom, manualOverrideAtom } from "../engine/state";
import { catalogVideo } from "../test/catalogVideo";
import { setUserWallpaper } from "./setUserWallpaper";
import { YouTubeRestrictedError } from "./youtube/errors";
import type { YouTubeVideoItem } from "./youtube/types";

const item = { id: "yt:abcdefghijk", videoId: "abcdefghijk" } as YouTubeVideoItem;

function setup() {
  const store = createStore();
  const before = { ...store.get(baseConfigAtom), mode: "playlist" as const, playlistId: "p1" };
  store.set(baseConfigAtom, before);
  store.set(manualOverrideAtom, true);
  const ops = {
    setWallpaperVideo: vi.fn(async () => {}),
    setYouTubeWallpaper: vi.fn(async () => {}),
  };
  return { store, before, ops };
}

describe("setUserWallpaper", () => {
  it("makes a catalog video the single Base, ends the override and plays it", async () => {
    const { store, ops } = setup();
    await setUserWallpaper(store, catalogVideo("lake"), ops);
    expect(store.get(baseConfigAtom)).toMatchObject({
      enabled: true,
      mode: "single",
      singleVideoId: "lake",
      playlistId: "p1",
    });
    expect(store.get(manualOverrideAtom)).toBe(false);
    expect(ops.setWallpaperVideo).toHaveBeenCalledWith(expect.objectContaining({ id: "lake" }));
  });

  it.each([
    ["a refused embed puts the Base back", new YouTubeRestrictedError("abcdefghijk"), true],
    ["another failure keeps the new Base", new Error("network down"), false],
  ])("%s and passes the failure on", async (_, failure, restored) => {
    const { store, before, ops } = setup();
    ops.setYouTubeWallpaper.mockRejectedValueOnce(failure);
    await expect(setUserWallpaper(store, item, ops)).rejects.toBe(failure);
    if (restored) expect(store.get(baseConfigAtom)).toEqual(before);
    else
      expect(store.get(baseConfigAtom)).toMatchObject({
        mode: "single",
        singleVideoId: "yt:abcdefghijk",
      });
  });
});
