// Keeps the sound of the wallpaper and the overlay in step with the app
// volume, and puts the wallpaper back when the overlay closes: first when the
// page says it will close (so the wallpaper plays again under the overlay),
// again on "overlay-closed" as a fallback.
import type { useStore } from "jotai";
import { Events } from "../../shared/events";
import type { OverlayCloseNotice } from "../../shared/overlayProtocol";
import { WindowLabels } from "../../shared/windowLabels";
import { audioStateMessage, muteFlagAtom, volumeAtom } from "../playback/state";
import { detailPreviewAudibleAtom, overlayActiveAtom } from "../sharedState";
import { activeYouTubeVideoAtom, currentVideoAtom, wallpaperActiveAtom } from "../wallpaper/state";
import type { OverlayBridge, OverlayPorts } from "./overlayBridge";
import { wallpaperHiddenByOverlayAtom } from "./state";

type AtomStore = ReturnType<typeof useStore>;

const TAG = "[usePlaybackWindowEffects]";

export class PlaybackWindowEffects {
  private restoring = false;
  private handlingClosed = false;

  constructor(
    private readonly store: AtomStore,
    private readonly bridge: Pick<OverlayBridge, "inShell" | "emitTo">,
    private readonly ports: Pick<OverlayPorts, "setWallpaperVideo" | "setYouTubeWallpaper">,
    /**
     * Told of each close notice: false for a late one of an earlier request,
     * which must not touch the overlay started since; else it ends a start
     * still in its waits.
     */
    private readonly onOverlayClosing: (notice: OverlayCloseNotice | null) => boolean = () => true,
  ) {}

  async syncOverlayAudio(): Promise<void> {
    const { store, bridge } = this;
    if (!bridge.inShell() || !store.get(overlayActiveAtom)) return;
    try {
      await bridge.emitTo(WindowLabels.overlay, Events.setOverlayAudio, audioStateMessage(store));
    } catch (error) {
      console.warn(`${TAG} Failed to sync overlay audio:`, error);
    }
  }

  /** The wallpaper is silent under the overlay and under an audible preview. */
  async syncWallpaperAudio(): Promise<void> {
    const { store, bridge } = this;
    if (!bridge.inShell() || !store.get(wallpaperActiveAtom)) return;
    const silenced = store.get(overlayActiveAtom) || store.get(detailPreviewAudibleAtom);
    const volume = silenced ? 0 : store.get(volumeAtom);
    const muted = silenced || store.get(muteFlagAtom) || volume === 0;
    try {
      await bridge.emitTo(WindowLabels.wallpaper, Events.setWallpaperAudio, { volume, muted });
    } catch (error) {
      console.warn(`${TAG} Failed to sync audio state:`, error);
    }
  }

  async restoreWallpaperAfterOverlay(): Promise<void> {
    const { store, ports } = this;
    if (!store.get(wallpaperHiddenByOverlayAtom) || this.restoring) return;
    const youtube = store.get(activeYouTubeVideoAtom);
    const video = store.get(currentVideoAtom);
    if (!youtube && !video) return;
    this.restoring = true;
    try {
      if (youtube) await ports.setYouTubeWallpaper(youtube);
      else if (video) await ports.setWallpaperVideo(video, { preserveOverlay: true });
    } catch (error) {
      console.warn(`${TAG} wallpaper restore failed:`, error);
    } finally {
      store.set(wallpaperHiddenByOverlayAtom, false);
      this.restoring = false;
    }
  }

  async onOverlayWillClose(notice: OverlayCloseNotice | null = null): Promise<void> {
    if (!this.bridge.inShell() || !this.onOverlayClosing(notice)) return;
    if (this.handlingClosed) return;
    await this.restoreWallpaperAfterOverlay();
  }

  async onOverlayClosed(notice: OverlayCloseNotice | null): Promise<void> {
    if (!this.bridge.inShell() || this.handlingClosed) return;
    console.info(`${TAG} overlay-closed event received`, notice);
    if (!this.onOverlayClosing(notice)) return;
    this.handlingClosed = true;
    try {
      this.store.set(overlayActiveAtom, false);
      await this.restoreWallpaperAfterOverlay();
    } finally {
      this.handlingClosed = false;
    }
  }
}
