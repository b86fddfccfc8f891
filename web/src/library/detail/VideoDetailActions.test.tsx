import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { deferred } from "../../shared/ipc/fakeBridge";
import { catalogVideo } from "../testing/videos";
import {
  VideoDetailActions,
  type DownloadState,
  type PreviewState,
  type WallpaperActions,
} from "./VideoDetailActions";

const lake = catalogVideo({ id: "lake", title: "Lake", sizeBytes: 2048 });

function Harness({ actions }: { actions: WallpaperActions }) {
  const [downloadState, setDownloadState] = useState<DownloadState>("idle");
  const [previewState, setPreviewState] = useState<PreviewState>("idle");
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [removing, setRemoving] = useState(false);
  return (
    <VideoDetailActions
      video={lake}
      states={{
        downloadState,
        previewState,
        confirmDelete,
        removing,
        setDownloadState,
        setPreviewState,
        setConfirmDelete,
        setRemoving,
      }}
      actions={actions}
    />
  );
}

function fakeActions(over: Partial<WallpaperActions> = {}) {
  const order: string[] = [];
  const actions: WallpaperActions = {
    wallpaperActive: false,
    currentVideoId: null,
    wallpaperPreviewVideoId: null,
    wallpaperPreparing: false,
    downloaded: false,
    tryWallpaperVideo: vi.fn(async () => void order.push("try")),
    stopWallpaperPreview: vi.fn(async () => void order.push("stop-preview")),
    stopWallpaper: vi.fn(async () => void order.push("stop")),
    setUserWallpaper: vi.fn(async () => void order.push("set")),
    deleteDownload: vi.fn(async (id: string) => void order.push(`delete ${id}`)),
    wait: async () => {},
    ...over,
  };
  return { actions, order };
}

const labels = () =>
  screen
    .getAllByRole("button")
    .map((b) => `${b.textContent}${(b as HTMLButtonElement).disabled ? " (disabled)" : ""}`);

describe("VideoDetailActions", () => {
  it.each<[string, Partial<WallpaperActions>, string[]]>([
    ["not downloaded", {}, ["Preview", "Download & Set Wallpaper (2 KB)"]],
    ["downloaded", { downloaded: true }, ["Set Wallpaper", ""]],
    [
      "the current wallpaper",
      { downloaded: true, wallpaperActive: true, currentVideoId: "lake" },
      ["Remove Wallpaper", ""],
    ],
    [
      "previewed",
      {
        downloaded: true,
        wallpaperActive: true,
        currentVideoId: "lake",
        wallpaperPreviewVideoId: "lake",
      },
      ["Stop Preview", "Set Wallpaper", ""],
    ],
    [
      "previewed while it starts",
      { wallpaperPreparing: true, currentVideoId: "lake", wallpaperPreviewVideoId: "lake" },
      ["Setting... (disabled)", "Download & Set Wallpaper (2 KB)"],
    ],
    [
      "being set",
      { wallpaperPreparing: true, currentVideoId: "lake", downloaded: true },
      ["Setting... (disabled)", ""],
    ],
  ])("%s", (_name, over, expected) => {
    render(<Harness actions={fakeActions(over).actions} />);
    expect(labels()).toEqual(expected);
  });

  it("removing the download of the current wallpaper stops the wallpaper first", async () => {
    const { actions, order } = fakeActions({
      downloaded: true,
      wallpaperActive: true,
      currentVideoId: "lake",
    });
    render(<Harness actions={actions} />);
    fireEvent.click(screen.getByRole("button", { name: "Remove download" }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Remove" })));
    expect(order).toEqual(["stop", "delete lake"]);
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  it("a preview shows Preview disabled while it starts and Stopping... while it stops", async () => {
    const started = deferred<void>();
    const stopped = deferred<void>();
    const { actions } = fakeActions({
      tryWallpaperVideo: () => started.promise,
      stopWallpaperPreview: () => stopped.promise,
    });
    const { rerender } = render(<Harness actions={actions} />);
    fireEvent.click(screen.getByRole("button", { name: "Preview" }));
    expect(screen.getByRole("button", { name: "Preview" })).toBeDisabled();
    await act(async () => started.resolve());
    rerender(
      <Harness
        actions={{
          ...actions,
          wallpaperPreviewVideoId: "lake",
          wallpaperActive: true,
          currentVideoId: "lake",
        }}
      />,
    );
    fireEvent.click(screen.getByRole("button", { name: "Stop Preview" }));
    expect(labels()).toEqual([
      "Stopping... (disabled)",
      "Download & Set Wallpaper (2 KB) (disabled)",
    ]);
    await act(async () => stopped.resolve());
    expect(screen.getByRole("button", { name: "Stop Preview" })).toBeEnabled();
  });

  it("Remove Wallpaper shows Removing... and logs a failure", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const stop = deferred<void>();
    const { actions } = fakeActions({
      downloaded: true,
      wallpaperActive: true,
      currentVideoId: "lake",
      stopWallpaper: () => stop.promise,
    });
    render(<Harness actions={actions} />);
    fireEvent.click(screen.getByRole("button", { name: "Remove Wallpaper" }));
    expect(screen.getByRole("button", { name: "Removing..." })).toBeDisabled();
    await act(async () => stop.reject(new Error("gone")));
    expect(console.error).toHaveBeenCalledWith(
      "[VideoDetailModal] Remove Wallpaper failed:",
      expect.any(Error),
    );
    expect(screen.getByRole("button", { name: "Remove Wallpaper" })).toBeEnabled();
  });
});
