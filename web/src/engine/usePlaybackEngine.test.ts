import { createStore } from "jotai";
import { describe, expect, it, vi } from "vitest";
import { currentVideoAtom, wallpaperActiveAtom } from "../main/wallpaper/state";
import { installFakeBridge } from "../shared/ipc/fakeBridge";
import { ReportedFailure } from "./PlaybackEngine";
import { catalogVideo } from "./testing";
import { wallpaperPortFor } from "./usePlaybackEngine";

describe("the engine's wallpaper port", () => {
  it("turns a start the wallpaper control gave up on into a failure already reported", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.spyOn(console, "info").mockImplementation(() => {});
    installFakeBridge({ label: "main" });
    const store = createStore();
    const port = wallpaperPortFor(store);
    await expect(port.setWallpaperVideo(catalogVideo("lake"))).rejects.toBeInstanceOf(
      ReportedFailure,
    );
    expect(store.get(wallpaperActiveAtom)).toBe(false);
    expect(store.get(currentVideoAtom)).toBeNull();
  });
});
