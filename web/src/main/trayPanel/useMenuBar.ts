// The main window's side of the menu-bar panel: one snapshot of what the panel
// shows, sent whenever it changes and when the panel starts, and the panel's
// actions carried out against this page's records. Mounted once by the root.
import { useAtomValue, useStore } from "jotai";
import { useEffect, useMemo, useRef, useState } from "react";
import { useNavigate } from "react-router";
import {
  baseConfigAtom,
  manualOverrideAtom,
  playlistPlaybackAtom,
  playlistsAtom,
  requestPlaylistJump,
  requestPlaylistStep,
  scheduleConfigAtom,
  youtubeItemsAtom,
} from "../../engine/state";
import { systemEngineClock } from "../../engine/timers";
import { catalogVideosAtom } from "../../library/catalog/state";
import type { CatalogVideo } from "../../library/catalog/types";
import type { YouTubeVideoItem } from "../../library/youtube/types";
import { invokeCommand } from "../../shared/commands";
import { Events } from "../../shared/events";
import { emitTo } from "../../shared/ipc/event";
import { getWindow } from "../../shared/ipc/window";
import { notifyError } from "../../shared/notify";
import { atomWithSettings, isInAppShell } from "../../shared/settings/storage";
import { useEvent } from "../../shared/useEvent";
import {
  muteFlagAtom,
  playbackCurrentTimeAtom,
  playbackDurationAtom,
  playbackIsLiveAtom,
  toggleMuteAtom,
  volumeAtom,
} from "../playback/state";
import { overlayActiveAtom } from "../sharedState";
import { shortcutMapAtom } from "../shortcuts/table";
import { activeYouTubeVideoAtom, currentVideoAtom, wallpaperActiveAtom } from "../wallpaper/state";
import { TAG, runTrayMenuAction, type TrayActionPorts } from "./trayActions";
import { TrayStateSender } from "./TrayStateSender";
import { buildTrayPanelState } from "./trayState";

type AtomStore = ReturnType<typeof useStore>;

const clockAtoms = [playbackCurrentTimeAtom, playbackDurationAtom, playbackIsLiveAtom];

/** The panel's look; "dashboard" is the only one. */
export const menuBarStyleAtom = atomWithSettings<string>("nolu:menuBarStyle", "dashboard", {
  getOnInit: true,
});

export interface MenuBarWallpaperOperations {
  toggleWallpaper(): Promise<unknown>;
  setWallpaperVideo(video: CatalogVideo): Promise<unknown>;
  setYouTubeWallpaper(item: YouTubeVideoItem): Promise<unknown>;
}

async function showMainWindow(): Promise<void> {
  try {
    const main = getWindow("main");
    await main.show();
    await main.focus();
  } catch (error) {
    console.warn(`${TAG} show main window failed:`, error);
  }
}

export function menuBarPorts(
  store: AtomStore,
  wallpaper: MenuBarWallpaperOperations,
  navigate: (path: string, options?: { state?: unknown }) => unknown,
): TrayActionPorts {
  return {
    toggleWallpaper: () => wallpaper.toggleWallpaper(),
    toggleMute: () => store.set(toggleMuteAtom),
    requestPlaylistStep: (direction) => requestPlaylistStep(store, direction),
    requestPlaylistJump: (index) => requestPlaylistJump(store, index),
    openRoute: async (path, state) => {
      navigate(path, state ? { state } : undefined);
      await showMainWindow();
      try {
        await invokeCommand("hide_tray_panel");
      } catch (error) {
        console.warn(`${TAG} hide_tray_panel failed:`, error);
      }
    },
    setVolume: (value) => store.set(volumeAtom, value),
    clearMute: () => store.set(muteFlagAtom, false),
    wallpaperActive: () => store.get(wallpaperActiveAtom),
    overlayActive: () => store.get(overlayActiveAtom),
    seek: (surface, time) => emitTo(surface, Events.playbackSeek, { time }),
    playback: () => store.get(playlistPlaybackAtom),
    base: () => store.get(baseConfigAtom),
    setBase: (base) => store.set(baseConfigAtom, base),
    schedule: () => store.get(scheduleConfigAtom),
    setSchedule: (config) => store.set(scheduleConfigAtom, config),
    playlists: () => store.get(playlistsAtom),
    setPlaylists: (playlists) => store.set(playlistsAtom, playlists),
    takeOver: () => {
      store.set(manualOverrideAtom, true);
      store.set(playlistPlaybackAtom, null);
    },
    quickPlay: (videoId) => {
      if (videoId.startsWith("yt:")) {
        const item = store.get(youtubeItemsAtom).find((y) => y.id === videoId);
        if (!item) return false;
        wallpaper.setYouTubeWallpaper(item).catch(() => {});
        return true;
      }
      const video = store.get(catalogVideosAtom).find((v) => v.id === videoId);
      if (!video) return false;
      wallpaper
        .setWallpaperVideo(video)
        .catch((error: unknown) => console.warn(`${TAG} quick play failed:`, error));
      return true;
    },
    showError: (message, error) =>
      error === undefined ? notifyError(message) : notifyError(message, error),
    refuse: (reason, payload) => console.warn(`${TAG} refused tray action (${reason}):`, payload),
    now: () => new Date(),
  };
}

export function useMenuBar(wallpaper: MenuBarWallpaperOperations): void {
  const store = useStore();
  const navigate = useNavigate();
  const inShell = isInAppShell();

  const style = useAtomValue(menuBarStyleAtom);
  const wallpaperActive = useAtomValue(wallpaperActiveAtom);
  const muted = useAtomValue(muteFlagAtom);
  const currentVideo = useAtomValue(currentVideoAtom);
  const activeYouTube = useAtomValue(activeYouTubeVideoAtom);
  const volume = useAtomValue(volumeAtom);
  const playback = useAtomValue(playlistPlaybackAtom);
  const base = useAtomValue(baseConfigAtom);
  const schedule = useAtomValue(scheduleConfigAtom);
  const playlists = useAtomValue(playlistsAtom);
  const catalog = useAtomValue(catalogVideosAtom);
  const youtube = useAtomValue(youtubeItemsAtom);
  const shortcuts = useAtomValue(shortcutMapAtom);

  // The schedule lines are worked out when one of the inputs changes. The
  // clock moves several times a second while something plays: it is read
  // from the store, never subscribed to here, or the whole page holding this
  // hook would render again at every tick.
  const state = useMemo(
    () =>
      buildTrayPanelState(
        {
          style: style === "dashboard" ? style : "dashboard",
          wallpaperActive,
          muted,
          currentVideo,
          activeYouTube,
          currentTime: 0,
          duration: 0,
          isLive: false,
          volume,
          playback,
          base,
          schedule,
          playlists,
          catalog,
          youtube,
          shortcuts,
        },
        new Date(),
      ),
    [
      style,
      wallpaperActive,
      muted,
      currentVideo,
      activeYouTube,
      volume,
      playback,
      base,
      schedule,
      playlists,
      catalog,
      youtube,
      shortcuts,
    ],
  );

  const [sender] = useState(
    () =>
      new TrayStateSender({
        send: (snapshot) => emitTo("tray-panel", Events.trayPanelState, snapshot),
        clock: systemEngineClock,
        warn: (message, error) => console.warn(message, error),
      }),
  );
  useEffect(() => () => sender.dispose(), [sender]);
  useEffect(() => {
    if (!inShell) return;
    const push = () =>
      sender.push({
        ...state,
        playbackCurrentTime: store.get(playbackCurrentTimeAtom),
        playbackDuration: store.get(playbackDurationAtom),
        playbackIsLive: store.get(playbackIsLiveAtom),
      });
    push();
    const unsubscribe = clockAtoms.map((clock) => store.sub(clock, push));
    return () => unsubscribe.forEach((stop) => stop());
  }, [inShell, sender, state, store]);

  const latest = useRef({ wallpaper, navigate });
  useEffect(() => {
    latest.current = { wallpaper, navigate };
  });
  const [ports] = useState(() =>
    menuBarPorts(
      store,
      {
        toggleWallpaper: () => latest.current.wallpaper.toggleWallpaper(),
        setWallpaperVideo: (video) => latest.current.wallpaper.setWallpaperVideo(video),
        setYouTubeWallpaper: (item) => latest.current.wallpaper.setYouTubeWallpaper(item),
      },
      (path, options) => latest.current.navigate(path, options),
    ),
  );

  useEvent(Events.trayPanelReady, () => sender.replay(), inShell);
  useEvent(
    Events.trayMenuAction,
    (e) => {
      runTrayMenuAction(e.payload, ports).catch((error: unknown) =>
        console.error(`${TAG} tray action failed:`, error),
      );
    },
    inShell,
  );
}
