// What the overlay control needs of the shell, of time and of the controls
// other parts of the main window own, each as one object a test can replace.
import type { CatalogVideo } from "../../library/catalog/types";
import type { YouTubeVideoItem } from "../../library/youtube/types";
import { convertFileSrc } from "../../shared/assetUrl";
import { videoCache, windowApi, youtubeApi, type PowerSource } from "../../shared/commands";
import { clearOverlayFullscreen, setOverlayFullscreen } from "../../shared/fullscreen";
import { emitTo, listen, type EventCallback, type UnlistenFn } from "../../shared/ipc/event";
import { findWindow, type AppWindow } from "../../shared/ipc/window";
import { buildCacheKey } from "../../shared/platform";
import { isInAppShell } from "../../shared/settings/storage";
import type { SetWallpaperOptions } from "../wallpaper/WallpaperController";

export interface OverlayBridge {
  inShell(): boolean;
  findWindow(label: string): Promise<AppWindow | null>;
  emitTo(label: string, event: string, payload?: unknown): Promise<void>;
  listen<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn>;
  assetUrl(path: string): string;
  cacheKey(videoId: string): Promise<string>;
  getVideoCachePath(key: string): Promise<string | null>;
  cacheAudioFile(videoId: string, url: string): Promise<string>;
  getYoutubeProxyOrigin(): Promise<string>;
  enterOverlayPresentation(): Promise<unknown>;
  exitOverlayPresentation(): Promise<unknown>;
  setOverlayAlpha(alpha: number): Promise<unknown>;
  activateOverlayKeyWindow(): Promise<unknown>;
  setOverlayFullscreen(label: string): Promise<void>;
  clearOverlayFullscreen(label: string): Promise<void>;
}

export const shellOverlayBridge: OverlayBridge = {
  inShell: isInAppShell,
  findWindow,
  emitTo,
  listen,
  assetUrl: convertFileSrc,
  cacheKey: (id) => buildCacheKey(id),
  getVideoCachePath: (key) => videoCache.getVideoCachePath(key),
  cacheAudioFile: (id, url) => videoCache.cacheAudioFile(id, url),
  getYoutubeProxyOrigin: () => youtubeApi.getYoutubeProxyOrigin(),
  enterOverlayPresentation: () => windowApi.enterOverlayPresentation(),
  exitOverlayPresentation: () => windowApi.exitOverlayPresentation(),
  setOverlayAlpha: (alpha) => windowApi.setOverlayAlpha(alpha),
  activateOverlayKeyWindow: () => windowApi.activateOverlayKeyWindow(),
  setOverlayFullscreen,
  clearOverlayFullscreen,
};

export interface EmbedUrlOptions {
  mute: boolean;
  proxyOrigin: string | null;
}

/** The YouTube embed rule of the wallpaper's YouTube control. */
export interface OverlayYouTubePort {
  /** The configured embed origin; "" when the local embed server is to be used. */
  embedOrigin(): string;
  buildEmbedUrl(videoId: string, options: EmbedUrlOptions): string;
}

/**
 * The controls of the main window the overlay relies on but does not own:
 * the chime player and its setting, the power source and battery setting,
 * the wallpaper control (catalog and YouTube).
 */
export interface OverlayPorts {
  scheduleChimeId(): string;
  playChime(chimeId: string, volume: number): void;
  powerSource(): PowerSource;
  batteryMute(): boolean;
  setWallpaperVideo(video: CatalogVideo, options: SetWallpaperOptions): Promise<void>;
  /** Takes the wallpaper off the desktop level so that its next start places it again. */
  leaveDesktopLevel(): Promise<void>;
  setYouTubeWallpaper(item: YouTubeVideoItem): Promise<void>;
  /** Null while this build has no YouTube embeds. */
  youtube: OverlayYouTubePort | null;
}
