import { useAtomValue, useStore } from "jotai";
import { useCallback, useEffect } from "react";
import { Events } from "../../shared/events";
import { useEvent } from "../../shared/useEvent";
import type { PlaybackProgress } from "../../shared/wallpaperProtocol";
import { overlayActiveAtom } from "../sharedState";
import { activeYouTubeVideoAtom, currentVideoAtom, wallpaperActiveAtom } from "../wallpaper/state";
import { playbackSyncFor } from "./PlaybackSync";

/** Mounted once for the main page's whole life. */
export function usePlaybackSync() {
  const sync = playbackSyncFor(useStore());
  const wallpaperActive = useAtomValue(wallpaperActiveAtom);
  const overlayActive = useAtomValue(overlayActiveAtom);
  const currentVideo = useAtomValue(currentVideoAtom);
  const youTube = useAtomValue(activeYouTubeVideoAtom);
  const surfaceActive = wallpaperActive || overlayActive;

  const mediaId = wallpaperActive ? (youTube?.id ?? currentVideo?.id ?? null) : null;
  const mediaKind = youTube ? "youtube" : "native";
  useEffect(() => {
    sync.update(wallpaperActive, mediaId === null ? null : { id: mediaId, kind: mediaKind });
  }, [sync, wallpaperActive, mediaId, mediaKind]);

  useEvent<PlaybackProgress>(
    Events.playbackProgress,
    (e) => sync.onProgress(e.payload),
    surfaceActive,
  );
  useEffect(() => {
    if (!surfaceActive) sync.resetClock();
  }, [sync, surfaceActive]);

  const seek = useCallback((time: number) => void sync.seek(time), [sync]);
  return { seek, isActive: surfaceActive };
}
