import { createStore } from "jotai";
import { afterEach, describe, expect, it } from "vitest";
import { catalogLoadingAtom, catalogVideosAtom } from "../library/catalog/state";
import type { CatalogVideo } from "../library/catalog/types";
import { appEngineClock } from "../engine/appClock";
import { installTestHooks } from "./testHooks";

afterEach(() => {
  delete window.__NOLU_TEST__;
});

describe("end-to-end test hooks", () => {
  it("are not there unless the test build installs them", () => {
    expect(__NOLU_TEST_HOOKS__).toBe(false);
    expect(window.__NOLU_TEST__).toBeUndefined();
  });

  it("drive the wallpaper control with catalog ids", async () => {
    const store = createStore();
    installTestHooks(store);
    const hooks = window.__NOLU_TEST__!;
    store.set(catalogLoadingAtom, false);
    store.set(catalogVideosAtom, [
      { id: "lake", audioWallpaperPath: "", previewPath: "" } as CatalogVideo,
    ]);
    expect(hooks.catalog()).toMatchObject({
      loading: false,
      error: null,
      videos: [{ id: "lake" }],
    });

    await expect(hooks.setWallpaper("nope")).rejects.toThrow("no catalog video nope");
    // Outside the shell the control only records the choice.
    await expect(hooks.setWallpaper("lake")).resolves.toMatchObject({
      wallpaperActive: true,
      currentVideoId: "lake",
    });
    // The toggle turns it off and on again with the same choice.
    await expect(hooks.toggleWallpaper()).resolves.toMatchObject({
      wallpaperActive: false,
      currentVideoId: "lake",
    });
    await expect(hooks.toggleWallpaper()).resolves.toMatchObject({
      wallpaperActive: true,
      currentVideoId: "lake",
    });
    await expect(hooks.stopWallpaper()).resolves.toMatchObject({
      wallpaperActive: false,
      currentVideoId: null,
    });
  });

  it("move the engine's clock and report what the engine runs", () => {
    installTestHooks(createStore());
    const hooks = window.__NOLU_TEST__!;
    const before = appEngineClock.now() - Date.now();
    expect(hooks.shiftEngineClock(90_000)).toEqual({
      running: false,
      activeEntryId: null,
      activeBaseId: null,
      manualOverride: false,
    });
    expect(appEngineClock.now() - Date.now() - before).toBeGreaterThanOrEqual(89_990);
  });
});
