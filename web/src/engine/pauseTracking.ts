// Keeps the stored pause offset in step with the wallpaper: the Base clock
// stands still from the moment the wallpaper goes off until it comes back.
import type { useStore } from "jotai";
import { wallpaperActiveAtom } from "../main/wallpaper/state";
import { nextPauseOffset } from "./rotation";
import { pauseOffsetAtom } from "./state";
import type { EngineClock } from "./timers";

type AtomStore = ReturnType<typeof useStore>;

/** Starts tracking; the result stops it. */
export function trackAmbientPause(store: AtomStore, clock: Pick<EngineClock, "now">): () => void {
  const update = () => {
    const next = nextPauseOffset(
      store.get(pauseOffsetAtom),
      store.get(wallpaperActiveAtom),
      clock.now(),
    );
    if (next) store.set(pauseOffsetAtom, next);
  };
  update();
  return store.sub(wallpaperActiveAtom, update);
}
