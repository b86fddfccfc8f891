// The wallpaper window's page: transparent, no controls. The picture is the
// native player's, under the web view, or a YouTube player the page draws;
// the page holds the sound track.
import { useEffect, useRef } from "react";
import { useDetachedAudioCrossfade } from "../shared/audio/useDetachedAudioCrossfade";
import { windowApi } from "../shared/commands";
import { WallpaperPage } from "./WallpaperPage";
import { useYouTubeSlots, YouTubeLayers } from "./youtube/useYouTubeSlots";
import type { SlotCallbacks } from "./youtube/YouTubeSlots";

// Before the page exists the players have nobody to tell.
const NO_PAGE: SlotCallbacks = {
  onBeforeCrossfade: () => {},
  onAfterCrossfade: () => {},
  getAudio: () => ({ volume: 1, muted: false }),
  onProgress: () => {},
  onAllowSeekingChange: () => {},
  onVideoReady: () => {},
  onVideoFailed: () => {},
};

const AUDIO_EVENTS = ["waiting", "stalled", "suspend", "error", "ended", "pause", "play"] as const;

function watchAudio(el: HTMLAudioElement, role: "primary" | "secondary"): () => void {
  const handlers = AUDIO_EVENTS.map((name) => {
    const handler = () => {
      const state = {
        currentTime: el.currentTime,
        duration: Number.isFinite(el.duration) ? el.duration : null,
        readyState: el.readyState,
        networkState: el.networkState,
        paused: el.paused,
        ended: el.ended,
      };
      console.warn(`[WallpaperWindow] audio:${role}:${name} ${JSON.stringify(state)}`);
    };
    el.addEventListener(name, handler);
    return () => el.removeEventListener(name, handler);
  });
  return () => handlers.forEach((remove) => remove());
}

export function WallpaperWindow() {
  const first = useRef<HTMLAudioElement>(null);
  const second = useRef<HTMLAudioElement>(null);
  const audio = useDetachedAudioCrossfade(first, second);
  const page = useRef<WallpaperPage | null>(null);
  const { slots, slotA, slotB } = useYouTubeSlots(() => page.current?.youtubeCallbacks ?? NO_PAGE);

  useEffect(() => {
    const current = new WallpaperPage(audio, slots);
    page.current = current;
    void current.start();
    return () => {
      current.stop();
      if (page.current === current) page.current = null;
    };
  }, [audio, slots]);

  // With both players idle the page draws nothing over the native picture:
  // the window then need not composite it over every frame of the video.
  const blank = slotA.phase === "idle" && slotB.phase === "idle";
  useEffect(() => {
    windowApi
      .setWallpaperPageBlank(blank)
      .catch((error: unknown) =>
        console.warn("[WallpaperWindow] set_wallpaper_page_blank failed:", error),
      );
  }, [blank]);

  useEffect(() => {
    const removers = [first.current, second.current].map((el, i) =>
      el ? watchAudio(el, i === 0 ? "primary" : "secondary") : () => {},
    );
    return () => removers.forEach((remove) => remove());
  }, []);

  return (
    <>
      <audio ref={first} preload="auto" hidden />
      <audio ref={second} preload="auto" hidden />
      <YouTubeLayers slots={slots} slotA={slotA} slotB={slotB} />
    </>
  );
}
