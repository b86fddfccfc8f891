// The wallpaper window's page: transparent, no controls. The picture is the
// native player's, under the web view; the page holds the sound track.
import { useEffect, useRef } from "react";
import { useDetachedAudioCrossfade } from "../shared/audio/useDetachedAudioCrossfade";
import { WallpaperPage } from "./WallpaperPage";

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

  useEffect(() => {
    const page = new WallpaperPage(audio);
    void page.start();
    return () => page.stop();
  }, [audio]);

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
    </>
  );
}
