// The engine's long-lived hooks of the main window's root: thin wrappers
// over the modules beside them.
import { useStore } from "jotai";
import { useEffect } from "react";
import { locationApi } from "../shared/commands";
import { notifyWarning } from "../shared/notify";
import { trackAmbientPause } from "./pauseTracking";
import { baseConfigAtom, playlistsAtom, recordStore } from "./state";
import { systemEngineClock } from "./timers";
import { LocationSource } from "./timeOfDay";

/** This page's place: asked once, the time-zone estimate until then. */
export const locationSource = new LocationSource({ getLocation: () => locationApi.getLocation() });

/**
 * Before anything uses the schedule: older entries' inline items become
 * playlists (once per page), and those not yet in the live list go first.
 */
export function useRecordsAtStart(): void {
  const store = useStore();
  // In render, so the first reads of the records already see the migrated
  // ones, and the Base's notices are queued before they are shown.
  recordStore.runScheduleMigrationOnce();
  store.get(baseConfigAtom);
  recordStore.wallpaperWasShowingAtExit();
  useEffect(() => {
    const generated = recordStore.takeGeneratedPlaylists();
    if (generated.length === 0) return;
    const live = store.get(playlistsAtom);
    const known = new Set(live.map((p) => p.id));
    const missing = generated.filter((p) => !known.has(p.id));
    if (missing.length > 0) store.set(playlistsAtom, [...missing, ...live]);
  }, [store]);
}

export function useLocationRequest(): void {
  useEffect(() => {
    void locationSource.readLocation();
  }, []);
}

/** Each queued migration notice once, as a warning. */
export function useBaseMigrationNotices(): void {
  useEffect(() => {
    for (const notice of recordStore.takeBaseMigrationNotices()) notifyWarning(notice);
  }, []);
}

export function useAmbientPauseTracking(): void {
  const store = useStore();
  useEffect(() => trackAmbientPause(store, systemEngineClock), [store]);
}
