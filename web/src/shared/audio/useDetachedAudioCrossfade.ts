import { useEffect, useMemo, useState, type RefObject } from "react";
import { DetachedAudio, type AudioLog, type VideoStatus } from "./DetachedAudio";

export interface DetachedAudioControls {
  setTrack(url: string | null, start?: number): void;
  setAudioState(volume: number, muted: boolean): void;
  syncPlayback(status: VideoStatus): void;
  seek(time: number): void;
  pause(): void;
  resume(): void;
  clear(): void;
  /** Live views of the audible element's index and of the crossfade flag. */
  activeIndexRef: { readonly current: 0 | 1 };
  crossfadingRef: { readonly current: boolean };
}

/** The detached sound track over the page's two audio elements. */
export function useDetachedAudioCrossfade(
  first: RefObject<HTMLAudioElement | null>,
  second: RefObject<HTMLAudioElement | null>,
  fadeSec?: number,
  log?: AudioLog,
): DetachedAudioControls {
  // Made once, on the first render.
  const [audio] = useState(
    () => new DetachedAudio(() => [first.current, second.current], { fadeSec, log }),
  );

  useEffect(() => {
    audio.start();
    return () => audio.stop();
  }, [audio]);

  return useMemo(
    () => ({
      setTrack: (url, start) => audio.setTrack(url, start),
      setAudioState: (volume, muted) => audio.setAudioState(volume, muted),
      syncPlayback: (status) => audio.syncPlayback(status),
      seek: (time) => audio.seek(time),
      pause: () => audio.pause(),
      resume: () => audio.resume(),
      clear: () => audio.clear(),
      activeIndexRef: {
        get current() {
          return audio.activeElementIndex;
        },
      },
      crossfadingRef: {
        get current() {
          return audio.isCrossfading;
        },
      },
    }),
    [audio],
  );
}
