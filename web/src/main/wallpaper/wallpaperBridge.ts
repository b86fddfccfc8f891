// What the wallpaper control needs of the shell and of time, as one object
// each, so a caller (or a later engine) can hand in its own.
import { convertFileSrc } from "../../shared/assetUrl";
import { nativePlayer, videoCache, windowApi, youtubeApi } from "../../shared/commands";
import { clearOverlayFullscreen, setSimulatedFullscreen } from "../../shared/fullscreen";
import { emitTo, listen, type EventCallback, type UnlistenFn } from "../../shared/ipc/event";
import { setUnderlay } from "../../shared/ipc/underlay";
import { findWindow, type AppWindow } from "../../shared/ipc/window";
import { sleep } from "../../shared/timing";
import { captureFocusedWindowLabel, restoreWindowFocus } from "../../shared/windowFocus";

export interface WallpaperBridge {
  findWindow(label: string): Promise<AppWindow | null>;
  emitTo(label: string, event: string, payload: unknown): Promise<void>;
  listen<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn>;
  assetUrl(path: string): string;
  getVideoCachePath(key: string): Promise<string | null>;
  cacheAudioFile(videoId: string, url: string): Promise<string>;
  makeWallpaperTransparent(): Promise<unknown>;
  raiseWallpaperLevel(): Promise<unknown>;
  setJoinAllSpaces(join: boolean, restoreFocusToLabel: string | null): Promise<unknown>;
  exitOverlayPresentation(): Promise<unknown>;
  /** Desktop-level placement of a window (the placement plugin). */
  setUnderlay(label: string, value: boolean): Promise<unknown>;
  nativePlayerSetup(): Promise<unknown>;
  nativePlayerTeardown(): Promise<unknown>;
  /** Origin of the local embed-page server (started on first use). */
  getYoutubeProxyOrigin(): Promise<string>;
  setSimulatedFullscreen(label: string): Promise<void>;
  clearOverlayFullscreen(label: string): Promise<void>;
  captureFocusedWindowLabel(): string | null;
  restoreWindowFocus(label: string | null): Promise<void>;
}

export interface WallpaperClock {
  setTimeout(step: () => void, ms: number): ReturnType<typeof setTimeout>;
  clearTimeout(id: ReturnType<typeof setTimeout>): void;
  sleep(ms: number): Promise<void>;
}

export const shellWallpaperBridge: WallpaperBridge = {
  findWindow,
  emitTo,
  listen,
  assetUrl: convertFileSrc,
  getVideoCachePath: (key) => videoCache.getVideoCachePath(key),
  cacheAudioFile: (videoId, url) => videoCache.cacheAudioFile(videoId, url),
  makeWallpaperTransparent: () => windowApi.makeWallpaperTransparent(),
  raiseWallpaperLevel: () => windowApi.raiseWallpaperLevel(),
  setJoinAllSpaces: (join, label) => windowApi.setJoinAllSpaces(join, label),
  exitOverlayPresentation: () => windowApi.exitOverlayPresentation(),
  setUnderlay,
  nativePlayerSetup: () => nativePlayer.setup(),
  nativePlayerTeardown: () => nativePlayer.teardown(),
  getYoutubeProxyOrigin: () => youtubeApi.getYoutubeProxyOrigin(),
  setSimulatedFullscreen,
  clearOverlayFullscreen,
  captureFocusedWindowLabel,
  restoreWindowFocus,
};

// Looked up on every call, so fake timers installed later still apply.
export const systemClock: WallpaperClock = {
  setTimeout: (step, ms) => setTimeout(step, ms),
  clearTimeout: (id) => clearTimeout(id),
  sleep: (ms) => sleep(ms),
};
