import { createStore } from "jotai";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Playlist } from "../../engine/records";
import { playlistsAtom, youtubeItemsAtom } from "../../engine/state";
import { installShellBridge } from "../../test/shellBridge";
import { activeYouTubeVideoAtom, wallpaperActiveAtom } from "../../main/wallpaper/state";
import { removeYouTubeItem, withItemFirst, youtubeItem } from "./saved";

const meta = { title: "Blue lake", channelName: "", channelUrl: "" };
const lake = youtubeItem("blueLake001", "https://y.test/watch?v=blueLake001", meta, new Date(0));
const ember = youtubeItem("orangeEmber", "https://y.test/watch?v=orangeEmber", meta, new Date(0));

const playlist = (id: string, videoIds: string[]): Playlist => ({
  id,
  name: id,
  videoIds,
  createdAt: "2026-01-01T00:00:00.000Z",
  updatedAt: "2026-01-01T00:00:00.000Z",
});

beforeEach(() => {
  installShellBridge();
});

describe("the saved list", () => {
  it("builds an item with its yt: id, thumbnail and ISO time, the link capped", () => {
    const item = youtubeItem(
      "blueLake001",
      `https://y.test/${"a".repeat(3000)}`,
      meta,
      new Date(0),
    );
    expect(item).toMatchObject({
      id: "yt:blueLake001",
      videoId: "blueLake001",
      thumbnailUrl: "https://ytimg.nolu.test:8443/vi/blueLake001/maxresdefault.jpg",
      addedAt: "1970-01-01T00:00:00.000Z",
    });
    expect(item.url).toHaveLength(2048);
  });

  it("moves a video added again to the front with its new values, once", () => {
    const again = { ...lake, title: "Renamed", addedAt: "2026-05-05T00:00:00.000Z" };
    expect(withItemFirst([ember, lake], again)).toEqual([again, ember]);
  });
});

describe("removeYouTubeItem", () => {
  it.each([
    ["while it plays as wallpaper", true, lake, 1],
    ["while the wallpaper is off", false, lake, 0],
    ["while another item plays", true, ember, 0],
  ])("%s: stops the wallpaper only for it", async (_, active, activeItem, stops) => {
    const store = createStore();
    store.set(youtubeItemsAtom, [lake, ember]);
    store.set(wallpaperActiveAtom, active);
    store.set(activeYouTubeVideoAtom, activeItem);
    const order: string[] = [];
    const stop = vi.fn(async () => {
      order.push(`stop with ${store.get(youtubeItemsAtom).length} saved`);
    });
    await removeYouTubeItem(store, lake, stop);
    expect(stop).toHaveBeenCalledTimes(stops);
    if (stops) expect(order).toEqual(["stop with 2 saved"]);
    expect(store.get(youtubeItemsAtom)).toEqual([ember]);
  });

  it("takes every occurrence out of the playlists, touching only those that had it", async () => {
    const store = createStore();
    store.set(youtubeItemsAtom, [lake]);
    store.set(playlistsAtom, [
      playlist("twice", ["yt:blueLake001", "forest", "yt:blueLake001"]),
      playlist("without", ["forest", "yt:orangeEmber"]),
    ]);
    const now = new Date("2026-06-01T12:00:00.000Z");
    await removeYouTubeItem(
      store,
      lake,
      async () => {},
      () => now,
    );
    const [twice, without] = store.get(playlistsAtom);
    expect(twice).toMatchObject({ videoIds: ["forest"], updatedAt: now.toISOString() });
    expect(without).toEqual(playlist("without", ["forest", "yt:orangeEmber"]));
  });
});
