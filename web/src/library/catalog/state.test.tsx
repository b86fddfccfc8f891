import { act, render, screen } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { deferred } from "../../shared/ipc/fakeBridge";
import { toasts } from "../../shared/toast/toasts";
import { createCatalogApi, type FetchFn } from "./api";
import { CatalogErrorView } from "./CatalogErrorView";
import {
  CATALOG_LOAD_FAILED,
  catalogErrorAtom,
  catalogLoadingAtom,
  catalogReloadCounterAtom,
  catalogSoundsAtom,
  catalogVideosAtom,
  fetchCatalogSounds,
  fetchCatalogVideos,
  loadCatalog,
  type CatalogDeps,
} from "./state";

const ORIGIN = "https://catalog.nolu.test:8443";
const videoItem = {
  id: "lake",
  title: "Lake",
  variants: [
    { type: "video", platform: "macos", codec: "hevc", label: "hq", url: "https://m/l.mp4" },
  ],
  place: "water",
  moods: [],
  timeOfDay: "day",
  quality: "real",
  popularity: 1,
  trendingScore: 1,
  downloads: 1,
  createdAt: "2025-01-01T00:00:00Z",
};
const soundItem = { id: "rain", title: "Rain", audioUrl: "https://m/r.m4a", category: "weather" };

type Reply = { status: number; body: string } | Error;
const json = (value: unknown): Reply => ({ status: 200, body: JSON.stringify(value) });

/** A service answering per path; records the URLs asked. */
function service(videos: Reply, sounds: Reply = json({ items: [soundItem] })) {
  const asked: string[] = [];
  const fetchFn: FetchFn = async (url) => {
    asked.push(url);
    const reply = url.endsWith("/v1/catalog/videos") ? videos : sounds;
    if (reply instanceof Error) throw reply;
    return new Response(reply.body, { status: reply.status });
  };
  const deps: CatalogDeps = {
    api: createCatalogApi(`${ORIGIN}//`, fetchFn),
    detectPlatform: async () => "macos",
  };
  return { deps, asked };
}

beforeEach(() => {
  vi.spyOn(console, "info").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("the catalog requests", () => {
  it("ask the two paths of the origin, trailing slashes removed", async () => {
    const { deps, asked } = service(json({ items: [videoItem] }));
    const videos = await fetchCatalogVideos(deps);
    const sounds = await fetchCatalogSounds(deps);
    expect(asked).toEqual([`${ORIGIN}/v1/catalog/videos`, `${ORIGIN}/v1/catalog/sounds`]);
    expect(videos.map((v) => [v.id, v.filePath])).toEqual([["lake", "https://m/l.mp4"]]);
    expect(sounds).toEqual([
      { id: "rain", title: "Rain", filePath: "https://m/r.m4a", category: "weather" },
    ]);
  });

  it.each([
    [
      "a 503",
      { status: 503, body: "unavailable" },
      "Failed to fetch videos: CatalogAPI 503: unavailable",
    ],
    ["a 404 without body", { status: 404, body: "" }, "Failed to fetch videos: CatalogAPI 404: "],
    [
      "a body of exactly the shown length",
      { status: 502, body: "x".repeat(200) },
      `Failed to fetch videos: CatalogAPI 502: ${"x".repeat(200)}`,
    ],
    [
      "a long body, cut",
      { status: 502, body: `${"y".repeat(200)}z${"w".repeat(5000)}` },
      new RegExp(`^Failed to fetch videos: CatalogAPI 502: y{200}…$`),
    ],
    ["a network failure", new TypeError("Load failed"), "Failed to fetch videos: Load failed"],
    ["a body that is not JSON", { status: 200, body: "<html>" }, /^Failed to fetch videos: .*JSON/],
    ["no items list", json({ videos: [] }), "Failed to fetch videos: response has no items list"],
    [
      "an item without variants",
      json({ items: [{ ...videoItem, variants: null }] }),
      "Failed to fetch videos: catalog item lake has no variants list",
    ],
  ] as const)("video list: %s", async (_name, reply, message) => {
    const { deps } = service(reply as Reply);
    await expect(fetchCatalogVideos(deps)).rejects.toThrow(message);
  });

  it("names the sounds list in its failures", async () => {
    const { deps } = service(json({ items: [] }), { status: 500, body: "boom" });
    await expect(fetchCatalogSounds(deps)).rejects.toThrow(
      "Failed to fetch sounds: CatalogAPI 500: boom",
    );
  });
});

describe("loadCatalog", () => {
  function state(store: ReturnType<typeof createStore>) {
    return {
      videos: store.get(catalogVideosAtom).map((v) => v.id),
      sounds: store.get(catalogSoundsAtom).map((s) => s.id),
      loading: store.get(catalogLoadingAtom),
      error: store.get(catalogErrorAtom),
      toasts: toasts.snapshot().map((t) => t.message),
    };
  }

  it.each([
    [
      "both lists",
      json({ items: [videoItem] }),
      undefined,
      { videos: ["lake"], sounds: ["rain"], error: null, toasts: [] },
    ],
    [
      "empty lists",
      json({ items: [] }),
      json({ items: [] }),
      { videos: [], sounds: [], error: null, toasts: [] },
    ],
    [
      "a failed video list",
      { status: 503, body: "unavailable" },
      undefined,
      {
        videos: ["old"],
        sounds: ["old-sound"],
        error: "Failed to fetch videos: CatalogAPI 503: unavailable",
        toasts: [CATALOG_LOAD_FAILED],
      },
    ],
    [
      "a failed sound list alone",
      json({ items: [videoItem] }),
      { status: 500, body: "x" },
      {
        videos: ["old"],
        sounds: ["old-sound"],
        error: "Failed to fetch sounds: CatalogAPI 500: x",
        toasts: [CATALOG_LOAD_FAILED],
      },
    ],
  ] as const)("%s", async (_name, videos, sounds, expected) => {
    const store = createStore();
    store.set(catalogVideosAtom, [{ id: "old" } as never]);
    store.set(catalogSoundsAtom, [{ id: "old-sound" } as never]);
    const { deps } = service(videos as Reply, sounds as Reply | undefined);
    await loadCatalog(store, () => true, deps);
    expect(state(store)).toEqual({ loading: false, ...expected });
  });

  it("lets a newer load win over an older, slower one", async () => {
    const store = createStore();
    const slow = deferred<Response>();
    const fast = service(json({ items: [{ ...videoItem, id: "new" }] })).deps;
    const older: CatalogDeps = {
      ...fast,
      api: createCatalogApi(ORIGIN, (url) =>
        url.endsWith("videos")
          ? slow.promise
          : Promise.resolve(new Response(JSON.stringify({ items: [] }))),
      ),
    };
    let olderCurrent = true;
    const first = loadCatalog(store, () => olderCurrent, older);
    olderCurrent = false;
    await loadCatalog(store, () => true, fast);
    slow.resolve(new Response(JSON.stringify({ items: [videoItem] })));
    await first;
    expect(state(store)).toMatchObject({ videos: ["new"], loading: false, error: null });
  });
});

describe("CatalogErrorView", () => {
  it("shows the error with a Retry that is disabled while a load runs", async () => {
    const store = createStore();
    store.set(catalogLoadingAtom, false);
    const { container } = render(
      <Provider store={store}>
        <CatalogErrorView />
      </Provider>,
    );
    expect(container).toBeEmptyDOMElement();

    act(() => store.set(catalogErrorAtom, "Failed to fetch videos: CatalogAPI 503: unavailable"));
    expect(screen.getByRole("alert")).toHaveTextContent("Couldn't load videos");
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Failed to fetch videos: CatalogAPI 503: unavailable",
    );
    const retry = screen.getByRole("button", { name: "Retry" });
    act(() => retry.click());
    expect(store.get(catalogReloadCounterAtom)).toBe(1);
    act(() => store.set(catalogLoadingAtom, true));
    expect(screen.getByRole("button", { name: "Loading..." })).toBeDisabled();
  });
});
