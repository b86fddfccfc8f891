// The overlay control as the main window's views use it: one controller and
// one set of window effects per page, whichever components mount the hooks.
import { useAtomValue, useStore } from "jotai";
import { useEffect } from "react";
import { Events } from "../../shared/events";
import type { OverlayCloseNotice } from "../../shared/overlayProtocol";
import { useEvent } from "../../shared/useEvent";
import { muteFlagAtom, volumeAtom } from "../playback/state";
import { detailPreviewAudibleAtom, overlayActiveAtom } from "../sharedState";
import { wallpaperActiveAtom } from "../wallpaper/state";
import { systemClock } from "../wallpaper/wallpaperBridge";
import { wallpaperControllerFor } from "../wallpaper/useWallpaper";
import { shellOverlayBridge, type OverlayPorts } from "./overlayBridge";
import { OverlayController } from "./OverlayController";
import { PlaybackWindowEffects } from "./PlaybackWindowEffects";

type AtomStore = ReturnType<typeof useStore>;

interface PerPage {
  controller: OverlayController;
  effects: PlaybackWindowEffects;
}

const perStore = new WeakMap<AtomStore, PerPage>();

// Stand-ins until the chime player, the power-source hook and the YouTube
// wallpaper control are mounted beside this one; replace through the ports.
function defaultPorts(store: AtomStore): OverlayPorts {
  return {
    scheduleChimeId: () => "off",
    playChime: () => {},
    powerSource: () => "unknown",
    batteryMute: () => false,
    setWallpaperVideo: (video, options) => wallpaperControllerFor(store).setWallpaperVideo(video, options),
    leaveDesktopLevel: () => wallpaperControllerFor(store).leaveDesktopLevel(),
    setYouTubeWallpaper: () => Promise.reject(new Error("YouTube wallpapers are not available in this build")),
    youtube: null,
  };
}

function perPage(store: AtomStore): PerPage {
  let page = perStore.get(store);
  if (!page) {
    const ports = defaultPorts(store);
    const effects: PlaybackWindowEffects = new PlaybackWindowEffects(store, shellOverlayBridge, ports, () =>
      controller.cancelStarts(),
    );
    const controller = new OverlayController(store, shellOverlayBridge, ports, systemClock, () =>
      effects.restoreWallpaperAfterOverlay(),
    );
    page = { controller, effects };
    perStore.set(store, page);
  }
  return page;
}

export function overlayControllerFor(store: AtomStore): OverlayController {
  return perPage(store).controller;
}

export function useOverlay() {
  const { controller } = perPage(useStore());
  const overlayActive = useAtomValue(overlayActiveAtom);
  return {
    overlayActive,
    startOverlay: controller.startOverlay,
    stopOverlay: controller.stopOverlay,
    toggleOverlay: controller.toggleOverlay,
  };
}

/** Mounted once in the main page's root. */
export function usePlaybackWindowEffects(): void {
  const { effects } = perPage(useStore());
  const volume = useAtomValue(volumeAtom);
  const mute = useAtomValue(muteFlagAtom);
  const overlayActive = useAtomValue(overlayActiveAtom);
  const wallpaperActive = useAtomValue(wallpaperActiveAtom);
  const previewAudible = useAtomValue(detailPreviewAudibleAtom);

  useEffect(() => {
    void effects.syncOverlayAudio();
  }, [effects, volume, mute, overlayActive]);

  useEffect(() => {
    void effects.syncWallpaperAudio();
  }, [effects, volume, mute, wallpaperActive, overlayActive, previewAudible]);

  useEvent(Events.overlayWillClose, () => void effects.onOverlayWillClose());
  useEvent<OverlayCloseNotice>(Events.overlayClosed, (e) => void effects.onOverlayClosed(e.payload));
}
