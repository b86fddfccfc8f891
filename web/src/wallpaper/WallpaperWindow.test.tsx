import { act, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Events } from "../shared/events";
import { fail, installFakeBridge } from "../shared/ipc/fakeBridge";
import { WallpaperWindow } from "./WallpaperWindow";
import { CROSSFADE_MS } from "./youtube/YouTubeSlots";

const VIDEO = { videoId: "abcdefghijk", embedUrl: "http://127.0.0.1:9/youtube-embed/abcdefghijk" };

async function setup(blankAnswer: null | ReturnType<typeof fail> = null) {
  vi.useFakeTimers();
  for (const level of ["info", "warn", "debug", "error"] as const)
    vi.spyOn(console, level).mockImplementation(() => {});
  const ipc = installFakeBridge({ label: "wallpaper" })
    .answer("set_wallpaper_page_blank", blankAnswer)
    .answer("native_player_pause", null)
    .answer("native_player_hide_layers", null)
    .answer("native_player_show_layers", null);
  render(<WallpaperWindow />);
  await vi.waitFor(() => expect(ipc.listenerCount(Events.clearWallpaperYoutube)).toBe(1));
  const blanks = () => ipc.argsOf("set_wallpaper_page_blank").map((a) => a.blank);
  return { ipc, blanks };
}

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** What the embedded player of the slot titled title would post to the page. */
function fromPlayer(title: string, data: unknown) {
  const frame = screen.getByTitle(title) as HTMLIFrameElement;
  window.dispatchEvent(
    new MessageEvent("message", {
      data,
      origin: "http://127.0.0.1:9",
      source: frame.contentWindow,
    }),
  );
}

describe("WallpaperWindow tells the window when it draws nothing", () => {
  it("is blank at first, draws from a YouTube load on, and is blank again once the clear has faded", async () => {
    const { ipc, blanks } = await setup();
    expect(blanks()).toEqual([true]);

    act(() => void ipc.emit(Events.setWallpaperYoutube, VIDEO));
    await vi.waitFor(() => expect(blanks()).toEqual([true, false]));
    act(() => {
      fromPlayer("YouTube Wallpaper B", { event: "onReady" });
      fromPlayer("YouTube Wallpaper B", { event: "onStateChange", info: 1 });
    });
    await act(() => vi.advanceTimersByTimeAsync(CROSSFADE_MS));
    expect(screen.getByTitle("YouTube Wallpaper B")).toHaveStyle({ opacity: "1" });

    act(() => void ipc.emit(Events.clearWallpaperYoutube, {}));
    // Fading out: the page draws until the fade has ended.
    await act(() => vi.advanceTimersByTimeAsync(CROSSFADE_MS - 1));
    expect(blanks()).toEqual([true, false]);
    await act(() => vi.advanceTimersByTimeAsync(1));
    await vi.waitFor(() => expect(blanks()).toEqual([true, false, true]));
  });

  it("is blank again when a clear comes before the video showed", async () => {
    const { ipc, blanks } = await setup();
    act(() => void ipc.emit(Events.setWallpaperYoutube, VIDEO));
    await vi.waitFor(() => expect(blanks()).toEqual([true, false]));
    act(() => void ipc.emit(Events.clearWallpaperYoutube, {}));
    await vi.waitFor(() => expect(blanks()).toEqual([true, false, true]));
  });

  it("logs a refusal and still reports the next change", async () => {
    const { ipc, blanks } = await setup(fail("wallpaper window not found"));
    await vi.waitFor(() =>
      expect(console.warn).toHaveBeenCalledWith(
        "[WallpaperWindow] set_wallpaper_page_blank failed:",
        "wallpaper window not found",
      ),
    );
    act(() => void ipc.emit(Events.setWallpaperYoutube, VIDEO));
    await vi.waitFor(() => expect(blanks()).toEqual([true, false]));
  });
});
