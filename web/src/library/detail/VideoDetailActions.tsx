// The detail's actions on one video: try it on the desktop, download and set
// it, remove it as wallpaper, delete the downloaded file.
import { Check, LoaderCircle, Trash2 } from "lucide-react";
import type { CatalogVideo } from "../catalog/types";
import { formatFileSize } from "./format";

export type DownloadState = "idle" | "downloading" | "done";
export type PreviewState = "idle" | "starting" | "stopping";

/** How long "Done!" stays after a download and set. */
export const DONE_SHOWN_MS = 1200;

export interface ActionStates {
  downloadState: DownloadState;
  previewState: PreviewState;
  confirmDelete: boolean;
  removing: boolean;
  setDownloadState(state: DownloadState): void;
  setPreviewState(state: PreviewState): void;
  setConfirmDelete(open: boolean): void;
  setRemoving(removing: boolean): void;
}

export interface WallpaperActions {
  wallpaperActive: boolean;
  currentVideoId: string | null;
  wallpaperPreviewVideoId: string | null;
  wallpaperPreparing: boolean;
  downloaded: boolean;
  tryWallpaperVideo(video: CatalogVideo): Promise<void>;
  stopWallpaperPreview(): Promise<void>;
  stopWallpaper(): Promise<void>;
  setUserWallpaper(video: CatalogVideo): Promise<void>;
  deleteDownload(id: string): Promise<void>;
  wait(ms: number): Promise<void>;
}

const Spinner = () => <LoaderCircle className="video-detail__spin" size={15} aria-hidden />;

export function VideoDetailActions({
  video,
  states,
  actions,
}: {
  video: CatalogVideo;
  states: ActionStates;
  actions: WallpaperActions;
}) {
  const { downloadState, previewState } = states;
  const isCurrent = actions.wallpaperActive && actions.currentVideoId === video.id;
  const isPreviewing = actions.wallpaperPreviewVideoId === video.id;
  const isPreparing = actions.wallpaperPreparing && actions.currentVideoId === video.id;
  const { downloaded } = actions;
  const showPreview = isPreviewing || !downloaded;

  const startPreview = async () => {
    states.setPreviewState("starting");
    try {
      await actions.tryWallpaperVideo(video);
    } finally {
      states.setPreviewState("idle");
    }
  };
  const stopPreview = async () => {
    states.setPreviewState("stopping");
    try {
      await actions.stopWallpaperPreview();
    } finally {
      states.setPreviewState("idle");
    }
  };
  const removeWallpaper = async () => {
    states.setRemoving(true);
    try {
      await actions.stopWallpaper();
    } catch (error) {
      console.error("[VideoDetailModal] Remove Wallpaper failed:", error);
    } finally {
      states.setRemoving(false);
    }
  };
  const setWallpaper = async () => {
    await actions.setUserWallpaper(video).catch(() => undefined);
  };
  const downloadAndSet = async () => {
    states.setDownloadState("downloading");
    try {
      await actions.setUserWallpaper(video);
    } catch {
      states.setDownloadState("idle");
      return;
    }
    states.setDownloadState("done");
    await actions.wait(DONE_SHOWN_MS);
    states.setDownloadState("idle");
  };
  const removeDownload = async () => {
    states.setConfirmDelete(false);
    if (isCurrent) await actions.stopWallpaper();
    await actions.deleteDownload(video.id);
  };

  let previewButton = null;
  if (showPreview) {
    let content: React.ReactNode;
    let onPress: (() => void) | undefined;
    let disabled = true;
    if ((isPreviewing || previewState === "starting") && isPreparing) {
      content = (
        <>
          <Spinner />
          Setting...
        </>
      );
    } else if (previewState === "stopping") {
      content = (
        <>
          <Spinner />
          Stopping...
        </>
      );
    } else if (isPreviewing) {
      content = "Stop Preview";
      disabled = false;
      onPress = () => void stopPreview();
    } else {
      content = "Preview";
      disabled = previewState !== "idle";
      onPress = () => void startPreview();
    }
    previewButton = (
      <button
        type="button"
        className="btn video-detail__preview-btn"
        disabled={disabled}
        onClick={onPress}
      >
        {content}
      </button>
    );
  }

  let main: {
    content: React.ReactNode;
    disabled: boolean;
    onPress?: () => void;
    secondary?: boolean;
  };
  if (downloadState === "done") {
    main = { content: "Done!", disabled: true };
  } else if (downloadState === "downloading") {
    main = {
      content: (
        <>
          <Spinner />
          Downloading...
        </>
      ),
      disabled: true,
    };
  } else if (isCurrent && !isPreviewing) {
    main = {
      content: states.removing ? (
        <>
          <Spinner />
          Removing...
        </>
      ) : (
        "Remove Wallpaper"
      ),
      disabled: states.removing,
      onPress: () => void removeWallpaper(),
      secondary: true,
    };
  } else if (isPreparing && !isPreviewing && previewState !== "starting") {
    main = {
      content: (
        <>
          <Spinner />
          Setting...
        </>
      ),
      disabled: true,
    };
  } else {
    const size = video.sizeBytes > 0 ? ` (${formatFileSize(video.sizeBytes)})` : "";
    main = {
      content: downloaded ? "Set Wallpaper" : `Download & Set Wallpaper${size}`,
      disabled: downloadState !== "idle" || previewState === "stopping",
      onPress: downloaded ? () => void setWallpaper() : () => void downloadAndSet(),
    };
  }
  const secondaryLook = !showPreview && main.secondary === true;

  return (
    <div className="video-detail__actions">
      <div className="video-detail__buttons">
        {previewButton}
        <button
          type="button"
          className={`btn video-detail__main-btn ${secondaryLook ? "btn--subdued" : "btn--primary"}`}
          disabled={main.disabled}
          onClick={main.onPress}
        >
          {main.content}
        </button>
      </div>
      {downloaded ? (
        <div className="video-detail__downloaded">
          <Check size={14} aria-hidden />
          <span>Downloaded</span>
          {video.sizeBytes > 0 ? <span>· {formatFileSize(video.sizeBytes)}</span> : null}
          <button
            type="button"
            className="video-detail__remove-download"
            title="Remove download"
            aria-label="Remove download"
            onClick={() => states.setConfirmDelete(true)}
          >
            <Trash2 size={14} aria-hidden />
          </button>
          {states.confirmDelete ? (
            <div
              className="video-detail__confirm"
              role="alertdialog"
              aria-labelledby="remove-download-title"
            >
              <h3 id="remove-download-title">Remove download?</h3>
              <p>You'll need to download again to set as wallpaper.</p>
              <div className="video-detail__confirm-buttons">
                <button
                  type="button"
                  className="btn btn--small btn--subdued"
                  onClick={() => states.setConfirmDelete(false)}
                >
                  Cancel
                </button>
                <button
                  type="button"
                  className="btn btn--small btn--danger"
                  onClick={() => void removeDownload()}
                >
                  Remove
                </button>
              </div>
            </div>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}
