import { createStore } from "jotai";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, fail, type FakeBridge } from "../../shared/ipc/fakeBridge";
import { toasts } from "../../shared/toast/toasts";
import { installShellBridge } from "../../test/shellBridge";
import type { CatalogVideo } from "../catalog/types";
import {
  Downloads,
  downloadedVideosAtom,
  isVideoDownloaded,
  type DownloadedVideos,
} from "./downloads";

const video = { id: "lake", filePath: "https://media.nolu.test/lake.mp4" } as CatalogVideo;
const KEY = "lake__macos__hevc";
const DIR = "/data/com.nolu.app/videos";

/** A native cache over a plain object of key -> path. */
function setup(cache: Record<string, string> = {}, records: DownloadedVideos = {}, inShell = true) {
  const ipc = installShellBridge()
    .answer("get_video_cache_path", ({ videoId }) => cache[videoId as string] ?? null)
    .answer("download_video", ({ videoId }) => (cache[videoId as string] = `${DIR}/${videoId}.mp4`))
    .answer("delete_video_cache", ({ videoId }) => {
      delete cache[videoId as string];
      return null;
    });
  const store = createStore();
  store.set(downloadedVideosAtom, records);
  const downloads = new Downloads(store, {
    inShell: () => inShell,
    cacheKey: async (id) => `${id}__macos__hevc`,
  });
  return { ipc, store, downloads, records: () => store.get(downloadedVideosAtom) };
}

const toastTexts = () => toasts.snapshot().map((t) => [t.tone, t.message]);
const nativeCalls = (ipc: FakeBridge) => ipc.calls.filter((c) => !c.cmd.startsWith("plugin:"));

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "debug").mockImplementation(() => {});
});

describe("downloadVideo", () => {
  it("runs one native download for two callers and records the path", async () => {
    const { ipc, downloads, records } = setup();
    const gate = deferred<string>();
    ipc.answer("download_video", () => gate.promise);
    const first = downloads.downloadVideo(video);
    const second = downloads.downloadVideo(video);
    gate.resolve(`${DIR}/${KEY}.mp4`);
    expect(await Promise.all([first, second])).toEqual([`${DIR}/${KEY}.mp4`, `${DIR}/${KEY}.mp4`]);
    expect(ipc.argsOf("download_video")).toEqual([{ videoId: KEY, url: video.filePath }]);
    expect(records()).toEqual({ [KEY]: `${DIR}/${KEY}.mp4` });

    // Finished: a later call asks again (and the cache answers at once).
    await downloads.downloadVideo(video, "https://media.nolu.test/other.mp4");
    expect(ipc.argsOf("get_video_cache_path")).toEqual([{ videoId: KEY }]);
  });

  it("fetches an explicit URL instead of the file path", async () => {
    const { ipc, downloads } = setup();
    await downloads.downloadVideo(video, "https://media.nolu.test/wallpaper.mp4");
    expect(ipc.argsOf("download_video")).toEqual([
      { videoId: KEY, url: "https://media.nolu.test/wallpaper.mp4" },
    ]);
  });

  it.each([
    // name, native cache, record, native calls, result, record afterwards
    [
      "a record whose file is there",
      { [KEY]: "/v/a.mp4" },
      "/v/a.mp4",
      ["get_video_cache_path"],
      "/v/a.mp4",
      "/v/a.mp4",
    ],
    [
      "a record whose file is gone: downloaded again",
      {},
      "/v/a.mp4",
      ["get_video_cache_path", "download_video"],
      `${DIR}/${KEY}.mp4`,
      `${DIR}/${KEY}.mp4`,
    ],
    [
      "a record naming another file: the real one wins",
      { [KEY]: "/v/a.webm" },
      "/v/a.mp4",
      ["get_video_cache_path"],
      "/v/a.webm",
      "/v/a.webm",
    ],
  ])("%s", async (_name, cache, recorded, calls, result, after) => {
    const { ipc, downloads, records } = setup(cache, { [KEY]: recorded, other: "/v/o.mp4" });
    expect(await downloads.downloadVideo(video)).toBe(result);
    expect(nativeCalls(ipc).map((c) => c.cmd)).toEqual(calls);
    expect(records()).toEqual({ [KEY]: after, other: "/v/o.mp4" });
  });

  it("reports a failed download once and records nothing", async () => {
    const { ipc, downloads, records } = setup();
    ipc.answer("download_video", fail("HTTP 404"));
    expect(await downloads.downloadVideo(video)).toBeNull();
    expect(toastTexts()).toEqual([["danger", "Failed to download video"]]);
    expect(records()).toEqual({});
  });

  it("outside the app answers only from the records, keyed by the bare id", async () => {
    const { ipc, downloads } = setup({}, { lake: "/v/l.mp4" }, false);
    expect(await downloads.downloadVideo(video)).toBe("/v/l.mp4");
    expect(await downloads.downloadVideo({ ...video, id: "sea" })).toBeNull();
    expect(await downloads.getLocalVideoSrc(video)).toBeNull();
    expect(nativeCalls(ipc)).toEqual([]);
  });
});

describe("getLocalVideoSrc", () => {
  it.each([
    [
      "a cached file, recorded on the way",
      { [KEY]: "/v/a b.mp4" },
      {},
      "http://asset.localhost/%2Fv%2Fa%20b.mp4",
      { [KEY]: "/v/a b.mp4" },
    ],
    ["a stale record is dropped, not handed out", {}, { [KEY]: "/v/gone.mp4" }, null, {}],
    ["nothing cached", {}, {}, null, {}],
  ])("%s", async (_name, cache, records, src, after) => {
    const s = setup(cache, records);
    expect(await s.downloads.getLocalVideoSrc(video)).toBe(src);
    expect(s.records()).toEqual(after);
  });

  it("gives null when the lookup fails", async () => {
    const { ipc, downloads } = setup();
    ipc.answer("get_video_cache_path", fail("no data directory"));
    expect(await downloads.getLocalVideoSrc(video)).toBeNull();
    expect(console.error).toHaveBeenCalledWith(
      "[useDownload] get_video_cache_path failed:",
      "no data directory",
    );
  });
});

describe("deleteDownload", () => {
  it.each([
    ["succeeds", null, []],
    [
      "fails: warned, forgotten all the same",
      fail("permission denied"),
      [["warning", "Failed to delete download cache"]],
    ],
  ])("%s", async (_name, answer, toastList) => {
    const { ipc, downloads, records } = setup(
      { [KEY]: "/v/a.mp4" },
      { [KEY]: "/v/a.mp4", keep: "/v/k.mp4" },
    );
    if (answer) ipc.answer("delete_video_cache", answer);
    await downloads.deleteDownload("lake");
    expect(ipc.argsOf("delete_video_cache")).toEqual([{ videoId: KEY }]);
    expect(records()).toEqual({ keep: "/v/k.mp4" });
    expect(toastTexts()).toEqual(toastList);
  });
});

describe("the start-up pass", () => {
  const flush = () => new Promise((r) => setTimeout(r, 0));

  it("forgets the keys whose file is gone, once per page", async () => {
    const { ipc, downloads, records } = setup({ a: "/v/a.mp4" }, { a: "/v/a.mp4", b: "/v/b.mp4" });
    downloads.reconcileOnce();
    await flush();
    expect(records()).toEqual({ a: "/v/a.mp4" });
    expect(downloads.reconcileOnce()).toBeUndefined();
    expect(ipc.argsOf("get_video_cache_path")).toEqual([{ videoId: "a" }, { videoId: "b" }]);
  });

  it("removes nothing when one lookup fails", async () => {
    const s = setup({}, { a: "/v/a.mp4", b: "/v/b.mp4" });
    s.ipc.answer("get_video_cache_path", ({ videoId }) => (videoId === "a" ? fail("io") : null));
    s.downloads.reconcileOnce();
    await flush();
    expect(s.records()).toEqual({ a: "/v/a.mp4", b: "/v/b.mp4" });
  });

  it("discards the answers when the records changed meanwhile", async () => {
    const s = setup({}, { a: "/v/a.mp4", b: "/v/b.mp4" });
    const discard = s.downloads.reconcileOnce();
    discard?.();
    await flush();
    expect(s.records()).toEqual({ a: "/v/a.mp4", b: "/v/b.mp4" });
    expect(s.downloads.reconcileOnce()).toBeUndefined();
  });

  it("waits for the first records and never runs outside the app", () => {
    const empty = setup();
    expect(empty.downloads.reconcileOnce()).toBeUndefined();
    expect(setup({}, { a: "/v/a.mp4" }, false).downloads.reconcileOnce()).toBeUndefined();
  });
});

describe("isVideoDownloaded", () => {
  it.each([
    [{ abc__windows__vp9: "/x" }, "abc", true],
    [{ abc__macos__hevc: "/x" }, "abc", true],
    [{ abc: "/x" }, "abc", true],
    [{ abcd__macos__hevc: "/x" }, "abc", false],
    [{ abc__preview: "/x" }, "ab", false],
    [{}, "abc", false],
  ])("%j has %s: %s", (records, id, expected) => {
    expect(isVideoDownloaded(records, id)).toBe(expected);
  });
});

describe("preview clips", () => {
  it("download once per id at a time, never into the records", async () => {
    const { ipc, downloads, records } = setup();
    const gate = deferred<string>();
    ipc.answer("download_video", () => gate.promise);
    downloads.downloadPreviewClip("lake", "https://m/p.mp4");
    downloads.downloadPreviewClip("lake", "https://m/p.mp4");
    expect(ipc.argsOf("download_video")).toEqual([
      { videoId: "lake__preview", url: "https://m/p.mp4" },
    ]);
    gate.resolve(`${DIR}/lake__preview.mp4`);
    await new Promise((r) => setTimeout(r, 0));
    downloads.downloadPreviewClip("lake", "https://m/p.mp4");
    expect(ipc.argsOf("download_video")).toHaveLength(2);
    expect(records()).toEqual({});
  });

  it.each([
    ["cached", { lake__preview: "/v/p.mp4" }, null, "http://asset.localhost/%2Fv%2Fp.mp4"],
    ["not cached", {}, null, null],
    ["lookup failure", {}, fail("io"), null],
  ])("lookup: %s", async (_name, cache, answer, expected) => {
    const { ipc, downloads } = setup(cache);
    if (answer) ipc.answer("get_video_cache_path", answer);
    expect(await downloads.findCachedPreviewClip("lake")).toBe(expected);
  });
});
