// The overlay control as the main window's views use it: one controller and
// one set of window effects per page, whichever components mount the hooks.
import { useAtomValue, useStore } from "jotai";
import { useEffect } from "react";
import { catalogServiceOrigin } from "../../library/catalog/api";
import { playChime, scheduleChimeIdAtom } from "../../settings/chime";
import { Events } from "../../shared/events";
import type { OverlayCloseNotice } from "../../shared/overlayProtocol";
import { useEvent } from "../../shared/useEvent";
import { muteFlagAtom, volumeAtom } from "../playback/state";
import { detailPreviewAudibleAtom, overlayActiveAtom } from "../sharedState";
import { batteryMuteAtom, powerSourceAtom } from "../battery/settings";
import { wallpaperActiveAtom } from "../wallpaper/state";
import { buildEmbedUrl } from "../wallpaper/youtube/embedUrl";
import { systemClock } from "../wallpaper/wallpaperBridge";
import { wallpaperControllerFor } from "../wallpaper/useWallpaper";
import { shellOverlayBridge, type OverlayPorts } from "./overlayBridge";
import type { OverlayController } from "./OverlayController";
import { wireOverlayControl, type OverlayControl } from "./overlayControl";

type AtomStore = ReturnType<typeof useStore>;

const perStore = new WeakMap<AtomStore, OverlayControl>();

// The controls beside the overlay that it relies on: the chime, the power
// source and battery setting, and the wallpaper control.
function defaultPorts(store: AtomStore): OverlayPorts {
  return {
    scheduleChimeId: () => store.get(scheduleChimeIdAtom),
    playChime,
    powerSource: () => store.get(powerSourceAtom),
    batteryMute: () => store.get(batteryMuteAtom),
    setWallpaperVideo: (video, options) =>
      wallpaperControllerFor(store).setWallpaperVideo(video, options),
    leaveDesktopLevel: () => wallpaperControllerFor(store).leaveDesktopLevel(),
    setYouTubeWallpaper: (item) => wallpaperControllerFor(store).setYouTubeWallpaper(item),
    youtube: { embedOrigin: () => catalogServiceOrigin, buildEmbedUrl },
  };
}

function perPage(store: AtomStore): OverlayControl {
  let page = perStore.get(store);
  if (!page) {
    page = wireOverlayControl(store, shellOverlayBridge, defaultPorts(store), systemClock);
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

  useEvent<OverlayCloseNotice>(
    Events.overlayWillClose,
    (e) => void effects.onOverlayWillClose(e.payload),
  );
  useEvent<OverlayCloseNotice>(
    Events.overlayClosed,
    (e) => void effects.onOverlayClosed(e.payload),
  );
}
