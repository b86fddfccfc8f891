// The shell's updater plugin: reads the update manifest, and downloads,
// verifies and installs a signed package.
import { invoke } from "./core";

/** What the native check answers when a newer version is offered. */
interface WireUpdate {
  rid: number;
  available: boolean;
  version: string;
  currentVersion?: string;
  notes?: string | null;
  date?: string | null;
}

export interface Update {
  /** Native handle of the offered package. */
  rid: number;
  version: string;
  currentVersion: string | null;
  notes: string | null;
  date: string | null;
}

/** The offered update, or null when the running version is the newest. */
export async function check(): Promise<Update | null> {
  const found = await invoke<WireUpdate | null>("plugin:updater|check", {});
  if (!found || !found.available) return null;
  return {
    rid: found.rid,
    version: found.version,
    currentVersion: found.currentVersion ?? null,
    notes: found.notes ?? null,
    date: found.date ?? null,
  };
}

/** Downloads the package, checks its signature and installs it. */
export function downloadAndInstall(rid: number): Promise<void> {
  return invoke("plugin:updater|download_and_install", { rid });
}
