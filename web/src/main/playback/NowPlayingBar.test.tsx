import { act, fireEvent, render, screen } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { MemoryRouter } from "react-router";
import { describe, expect, it } from "vitest";
import { playlistPlaybackAtom, playlistStepRequestAtom } from "../../engine/state";
import type { YouTubeVideoItem } from "../../library/youtube/types";
import { catalogVideo } from "../../test/catalogVideo";
import { wallpaperHiddenByBatteryAtom } from "../battery/settings";
import { overlayActiveAtom } from "../sharedState";
import { activeYouTubeVideoAtom, currentVideoAtom, wallpaperActiveAtom } from "../wallpaper/state";
import { NowPlayingBar } from "./NowPlayingBar";
import { muteFlagAtom, playbackIsLiveAtom, volumeAtom } from "./state";

const item: YouTubeVideoItem = {
  id: "yt:abcdefghijk",
  videoId: "abcdefghijk",
  url: "https://youtube.nolu.test/watch?v=abcdefghijk",
  thumbnailUrl: "",
  addedAt: "2026-01-01T00:00:00.000Z",
  title: "Rain on a tin roof",
  channelName: "Field Sounds",
  channelUrl: "",
};

function renderBar() {
  const store = createStore();
  const view = render(
    <Provider store={store}>
      <MemoryRouter>
        <NowPlayingBar />
      </MemoryRouter>
    </Provider>,
  );
  const bar = view.container.querySelector(".now-playing") as HTMLElement;
  return { store, bar };
}

describe("now-playing bar", () => {
  it("shows the chosen video, and hides for the overlay and the battery rule, keeping its item", () => {
    const { store, bar } = renderBar();
    expect(bar).not.toHaveAttribute("data-shown");
    act(() =>
      store.set(currentVideoAtom, catalogVideo("lake", { title: "Lake at dawn", hasAudio: true })),
    );
    expect(bar).toHaveAttribute("data-shown");
    expect(screen.getByText("Lake at dawn")).toBeInTheDocument();
    act(() => store.set(overlayActiveAtom, true));
    expect(bar).not.toHaveAttribute("data-shown");
    expect(screen.getByText("Lake at dawn")).toBeInTheDocument();
    act(() => store.set(overlayActiveAtom, false));
    act(() => store.set(wallpaperHiddenByBatteryAtom, true));
    expect(bar).not.toHaveAttribute("data-shown");
  });

  it.each([
    // kind, live, wallpaper active, seek bar shown
    ["youtube", false, true, true],
    ["youtube", true, true, false],
    ["youtube", false, false, false],
    ["catalog", false, true, false],
  ] as const)(
    "a %s wallpaper (live %s, active %s) has a seek bar: %s",
    (kind, live, active, seekBar) => {
      const { store, bar } = renderBar();
      act(() => {
        if (kind === "youtube") store.set(activeYouTubeVideoAtom, item);
        else store.set(currentVideoAtom, catalogVideo("lake"));
        store.set(playbackIsLiveAtom, live);
        store.set(wallpaperActiveAtom, active);
      });
      expect(bar.querySelector(".progress-bar-container") !== null).toBe(seekBar);
      expect(screen.queryByText("Live") !== null).toBe(live && active);
    },
  );

  it("a catalog video without sound has a silent volume control; moving the slider unmutes", () => {
    const { store } = renderBar();
    act(() => store.set(currentVideoAtom, catalogVideo("lake", { hasAudio: false })));
    expect(screen.getByRole("button", { name: "Silent" })).toBeDisabled();
    act(() => store.set(currentVideoAtom, catalogVideo("sea", { hasAudio: true })));
    act(() => store.set(muteFlagAtom, true));
    expect(screen.getByRole("slider", { name: "Volume" })).toHaveValue("0");
    fireEvent.change(screen.getByRole("slider", { name: "Volume" }), { target: { value: "30" } });
    expect(store.get(muteFlagAtom)).toBe(false);
    expect(store.get(volumeAtom)).toBe(0.3);
  });

  it("previous and next appear only for a rotation of more than one video and ask the engine", () => {
    const { store } = renderBar();
    act(() => store.set(currentVideoAtom, catalogVideo("lake")));
    const record = {
      source: "base" as const,
      entryId: null,
      playMode: "sequential" as const,
      currentIndex: 0,
    };
    act(() => store.set(playlistPlaybackAtom, { ...record, videoIds: ["lake"] }));
    expect(screen.queryByRole("button", { name: "Next" })).toBeNull();
    act(() => store.set(playlistPlaybackAtom, { ...record, videoIds: ["lake", "sea"] }));
    fireEvent.click(screen.getByRole("button", { name: "Previous" }));
    expect(store.get(playlistStepRequestAtom)).toMatchObject({ direction: -1 });
  });

  it("the wallpaper button always shows its shortcut on a second line", () => {
    const { store } = renderBar();
    act(() => store.set(currentVideoAtom, catalogVideo("lake")));
    const button = screen.getByRole("button", { name: "Apply wallpaper" });
    expect(button.getAttribute("title")?.split("\n")).toHaveLength(2);
    act(() => store.set(wallpaperActiveAtom, true));
    expect(screen.getByRole("button", { name: "Stop wallpaper" })).toBeInTheDocument();
  });
});
