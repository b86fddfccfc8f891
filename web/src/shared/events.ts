// Names of the events pages exchange through the shell. Every page uses these
// constants; nobody writes an event name by hand. Each must be declared.
import type { EventPayloads } from "./ipc/contract.gen";

export const Events = {
  setWallpaperVideo: "set-wallpaper-video",
  setWallpaperAudio: "set-wallpaper-audio",
  setWallpaperYoutube: "set-wallpaper-youtube",
  clearWallpaperYoutube: "clear-wallpaper-youtube",
  wallpaperVideoReady: "wallpaper-video-ready",
  wallpaperVideoFailed: "wallpaper-video-failed",
  playbackSeek: "playback-seek",
  playbackProgress: "playback-progress",
  downloadProgress: "download-progress",
  setOverlayVideo: "set-overlay-video",
  setOverlayAudio: "set-overlay-audio",
  setOverlayYoutube: "set-overlay-youtube",
  clearOverlayYoutube: "clear-overlay-youtube",
  overlayShown: "overlay-shown",
  overlayVideoReady: "overlay-video-ready",
  requestOverlayClose: "request-overlay-close",
  overlayWillClose: "overlay-will-close",
  overlayBeginClose: "overlay-begin-close",
  overlayClosed: "overlay-closed",
  overlayBypassRequested: "overlay-bypass-requested",
  overlayBypassEntered: "overlay-bypass-entered",
  overlayBypassExited: "overlay-bypass-exited",
  overlayBypassTick: "overlay-bypass-tick",
  trayMenuAction: "tray-menu-action",
  trayPanelState: "tray-panel:state",
  trayPanelReady: "tray-panel:ready",
  storeRecovered: "store-recovered",
  desktopIconsCovered: "desktop-icons-covered",
} as const satisfies Record<string, keyof EventPayloads>;

export type EventName = (typeof Events)[keyof typeof Events];
