import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { useState } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { muteFlagAtom } from "../../main/playback/state";
import { detailPreviewAudibleAtom } from "../../main/sharedState";
import {
  currentVideoAtom,
  wallpaperActiveAtom,
  wallpaperPreviewVideoIdAtom,
} from "../../main/wallpaper/state";
import { deferred, type FakeBridge } from "../../shared/ipc/fakeBridge";
import { installShellBridge } from "../../test/shellBridge";
import type { CatalogVideo } from "../catalog/types";
import { downloadedVideosAtom } from "../downloads/downloads";
import { stubMediaElements } from "../testing/media";
import { catalogVideo } from "../testing/videos";
import { SetWallpaperProvider, type SetWallpaperPort } from "./setWallpaperPort";
import { VideoDetailModal } from "./VideoDetailModal";

const videos = [
  catalogVideo({
    id: "lake",
    title: "Lake",
    sizeBytes: 5 * 1048576,
    downloads: 1520,
    duration: 75,
  }),
  catalogVideo({ id: "ember", title: "Ember", hasAudio: false }),
  catalogVideo({ id: "sky", title: "Sky" }),
];

let ipc: FakeBridge;
let media: ReturnType<typeof stubMediaElements>;

beforeEach(() => {
  media = stubMediaElements();
  ipc = installShellBridge()
    .answer("get_video_cache_path", null)
    .answer("delete_video_cache", null);
});

function Harness({
  port,
  list = videos,
  start = 0,
}: {
  port: SetWallpaperPort;
  list?: CatalogVideo[];
  start?: number;
}) {
  const [index, setIndex] = useState<number | null>(start);
  return (
    <SetWallpaperProvider port={port}>
      <button type="button" onClick={() => setIndex(0)}>
        open
      </button>
      <VideoDetailModal
        videos={list}
        currentIndex={index ?? 0}
        isOpen={index !== null}
        isFavorite={false}
        hasNowPlayingBarOverride={false}
        onClose={() => setIndex(null)}
        onIndexChange={setIndex}
        onToggleFavorite={() => {}}
      />
    </SetWallpaperProvider>
  );
}

function renderModal(setup: (store: ReturnType<typeof createStore>) => void = () => {}, start = 0) {
  const store = createStore();
  const setUserWallpaper = vi.fn<SetWallpaperPort["setUserWallpaper"]>(async () => {});
  render(
    <Provider store={store}>
      <Harness port={{ setUserWallpaper }} start={start} />
    </Provider>,
  );
  // Stored settings are read when a view mounts them: set after the first render.
  act(() => setup(store));
  return { store, setUserWallpaper };
}

const dialog = () => screen.getByRole("dialog");
/** The card of the video shown (a card stepped away from may still be leaving). */
const card = () => {
  const title = dialog().getAttribute("aria-label");
  const id = videos.find((v) => v.title === title)!.id;
  return dialog().querySelector<HTMLElement>(`.video-detail__card[data-video-id="${id}"]`)!;
};
const button = (name: string | RegExp) => within(card()).getByRole("button", { name });

describe("VideoDetailModal actions", () => {
  it("downloads and sets: Downloading... until the action ends, kept while stepping, then Done! and back", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    try {
      const pending = deferred<void>();
      const { setUserWallpaper } = renderModal();
      setUserWallpaper.mockReturnValueOnce(pending.promise);
      fireEvent.click(button("Download & Set Wallpaper (5 MB)"));
      expect(setUserWallpaper).toHaveBeenCalledWith(videos[0]);
      expect(button("Downloading...")).toBeDisabled();

      fireEvent.keyDown(window, { key: "ArrowRight" });
      expect(screen.getByRole("dialog", { name: "Ember" })).toBeInTheDocument();
      expect(button("Downloading...")).toBeDisabled();

      await act(async () => pending.resolve());
      expect(button("Done!")).toBeDisabled();
      await act(async () => vi.advanceTimersByTime(1200));
      expect(button("Download & Set Wallpaper")).toBeEnabled();
    } finally {
      vi.useRealTimers();
    }
  });

  it("a failed download and set goes back at once", async () => {
    const { setUserWallpaper } = renderModal();
    setUserWallpaper.mockRejectedValueOnce(new Error("offline"));
    await act(async () => fireEvent.click(button(/^Download & Set Wallpaper/)));
    expect(button(/^Download & Set Wallpaper/)).toBeEnabled();
  });

  it("sets a downloaded video without a download, and offers to remove the current one", async () => {
    // The file is on disk: the modal records it.
    ipc.answer("get_video_cache_path", (args) =>
      args.videoId === "lake__macos__hevc" ? "/c/lake.mp4" : null,
    );
    const { store, setUserWallpaper } = renderModal();
    await vi.waitFor(() =>
      expect(store.get(downloadedVideosAtom)).toEqual({ lake__macos__hevc: "/c/lake.mp4" }),
    );
    expect(within(card()).queryByRole("button", { name: "Preview" })).toBeNull();
    await act(async () => fireEvent.click(button("Set Wallpaper")));
    expect(setUserWallpaper).toHaveBeenCalledWith(videos[0]);

    act(() => {
      store.set(currentVideoAtom, videos[0]);
      store.set(wallpaperActiveAtom, true);
    });
    expect(button("Remove Wallpaper")).toHaveClass("btn--subdued");
  });

  it("removes a download after confirmation", async () => {
    ipc.answer("get_video_cache_path", (args) =>
      args.videoId === "lake__macos__hevc" ? "/c/lake.mp4" : null,
    );
    const { store } = renderModal();
    await vi.waitFor(() => expect(button("Remove download")).toBeInTheDocument());
    fireEvent.click(button("Remove download"));
    const confirm = within(card()).getByRole("alertdialog", { name: "Remove download?" });
    expect(confirm).toHaveTextContent("You'll need to download again to set as wallpaper.");
    fireEvent.click(within(confirm).getByRole("button", { name: "Cancel" }));
    expect(within(card()).queryByRole("alertdialog")).toBeNull();
    expect(ipc.argsOf("delete_video_cache")).toEqual([]);

    fireEvent.click(button("Remove download"));
    await act(async () => fireEvent.click(button("Remove")));
    await vi.waitFor(() =>
      expect(ipc.argsOf("delete_video_cache")).toEqual([{ videoId: "lake__macos__hevc" }]),
    );
    expect(store.get(downloadedVideosAtom)).toEqual({});
    expect(button(/^Download & Set Wallpaper/)).toBeEnabled();
  });

  it("forgets an open removal confirmation when the modal closes", async () => {
    ipc.answer("get_video_cache_path", (args) =>
      args.videoId === "lake__macos__hevc" ? "/c/lake.mp4" : null,
    );
    renderModal();
    await vi.waitFor(() => expect(button("Remove download")).toBeInTheDocument());
    fireEvent.click(button("Remove download"));
    expect(within(card()).getByRole("alertdialog")).toBeInTheDocument();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "open" }));
    expect(within(card()).queryByRole("alertdialog")).toBeNull();
  });

  it("shows a running preview as Stop Preview", () => {
    const { store } = renderModal();
    expect(button("Preview")).toBeEnabled();
    act(() => store.set(wallpaperPreviewVideoIdAtom, "lake"));
    expect(button("Stop Preview")).toBeEnabled();
  });
});

describe("VideoDetailModal keys, sound and source", () => {
  it("focuses inside, steps with the arrows, toggles play with Space and closes with Escape", () => {
    renderModal(undefined, 1);
    expect(dialog()).toContainElement(document.activeElement as HTMLElement);
    expect(within(dialog()).getByRole("button", { name: "Previous video" })).toHaveAttribute(
      "tabindex",
      "0",
    );
    fireEvent.keyDown(window, { key: "ArrowLeft" });
    expect(screen.getByRole("dialog", { name: "Lake" })).toBeInTheDocument();
    expect(within(dialog()).getByRole("button", { name: "Previous video" })).toHaveAttribute(
      "tabindex",
      "-1",
    );
    fireEvent.keyDown(window, { key: "ArrowLeft" });
    expect(screen.getByRole("dialog", { name: "Lake" })).toBeInTheDocument();

    const front = card().querySelector<HTMLVideoElement>("video[data-front]")!;
    media.play.mockClear();
    fireEvent.keyDown(window, { key: " " });
    expect(media.play).toHaveBeenCalledTimes(1);
    expect(media.play.mock.contexts[0]).toBe(front);

    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("with two modals open, Escape closes only the later one", () => {
    const store = createStore();
    const port = { setUserWallpaper: async () => {} };
    render(
      <Provider store={store}>
        <Harness port={port} />
        <Harness port={port} list={[videos[2]]} />
      </Provider>,
    );
    expect(screen.getAllByRole("dialog")).toHaveLength(2);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.getAllByRole("dialog").map((d) => d.getAttribute("aria-label"))).toEqual([
      "Lake",
    ]);
  });

  it.each<[string, (s: ReturnType<typeof createStore>) => void, number, boolean, boolean]>([
    // name, setup, index, elements muted, audible
    ["a video with sound plays it", () => {}, 0, false, true],
    [
      "the mute flag mutes it but it stays audible",
      (s) => s.set(muteFlagAtom, true),
      0,
      true,
      true,
    ],
    [
      "a wallpaper video showing mutes it",
      (s) => {
        s.set(wallpaperActiveAtom, true);
        s.set(currentVideoAtom, videos[2]);
      },
      0,
      true,
      false,
    ],
    ["a video without sound is never audible", () => {}, 1, false, false],
  ])("%s", (_name, setup, index, muted, audible) => {
    const { store } = renderModal(setup, index);
    for (const v of dialog().querySelectorAll("video")) expect(v.muted).toBe(muted);
    expect(store.get(detailPreviewAudibleAtom)).toBe(audible);
    if (index === 1) expect(within(dialog()).getByText("No Audio")).toBeInTheDocument();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(store.get(detailPreviewAudibleAtom)).toBe(false);
  });

  it("falls back from a failing source to the file once, then stays on the poster", () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    renderModal();
    const front = () => card().querySelector<HTMLVideoElement>("video[data-front]")!;
    expect(front().getAttribute("src")).toBe(videos[0].previewPath);
    fireEvent.error(front());
    expect(front().getAttribute("src")).toBe(videos[0].filePath);
    expect(console.warn).toHaveBeenCalledWith(
      "[VideoDetailModal] Falling back:",
      "lake",
      videos[0].filePath,
    );
    fireEvent.error(front());
    expect(front().getAttribute("src")).toBe(videos[0].filePath);
    expect(console.warn).toHaveBeenCalledTimes(1);
  });

  it("plays a cached preview clip in place of the remote one", async () => {
    ipc.answer("get_video_cache_path", (args) =>
      args.videoId === "lake__preview" ? "/cache/lake__preview.mp4" : null,
    );
    renderModal();
    await vi.waitFor(() =>
      expect(card().querySelector("video[data-front]")!.getAttribute("src")).toBe(
        `http://asset.localhost/${encodeURIComponent("/cache/lake__preview.mp4")}`,
      ),
    );
  });
});
