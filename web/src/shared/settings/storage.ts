// User settings: one "settings.json" in the shell's store plugin, read whole
// into memory once per page so reads stay synchronous. Writes go to memory at
// once and to the file in the background. Outside the app (a plain browser
// during development) and before the first load has finished, reads come
// from local storage.
import { atom } from "jotai";
import { atomWithStorage, createJSONStorage, RESET } from "jotai/utils";
import { Events } from "../events";
import { hasBridge } from "../ipc/core";
import { listen } from "../ipc/event";
import { Store, type StoreEntry } from "../ipc/store";
import { notifyError } from "../notify";

export const SETTINGS_FILE = "settings.json";

export const LOAD_FAILED = "Failed to load settings. Starting with defaults.";
export const SAVE_FAILED = "Failed to save settings";
export const DELETE_FAILED = "Failed to delete settings";

/** The open settings file, as this module needs it. */
export interface SettingsFile {
  entries(): Promise<StoreEntry[]>;
  set(key: string, value: string): Promise<void>;
  delete(key: string): Promise<unknown>;
  save(): Promise<void>;
}

export interface SettingsDeps {
  inShell(): boolean;
  localStorage(): Storage | undefined;
  openFile(path: string): Promise<SettingsFile>;
  /** Calls handler when the shell had to move a corrupt file aside on load. */
  onRecovered(handler: (details: unknown) => void): Promise<unknown>;
  notifyError(message: string, error: unknown): void;
}

export interface SyncStringStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

/** True when the page runs inside the Nolu shell (its bridge is present). */
export function isInAppShell(): boolean {
  return hasBridge();
}

function browserStorage(): Storage | undefined {
  try {
    return typeof window === "undefined" ? undefined : window.localStorage;
  } catch {
    return undefined;
  }
}

const shellDeps: SettingsDeps = {
  inShell: isInAppShell,
  localStorage: browserStorage,
  openFile: (path) => Store.load(path),
  onRecovered: (handler) => listen(Events.storeRecovered, (event) => handler(event.payload)),
  notifyError: (message, error) => notifyError(message, error),
};

export class SettingsStorage implements SyncStringStorage {
  private readonly values = new Map<string, string>();
  private hydrated = false;
  private hydration: Promise<void> | undefined;
  private file: Promise<SettingsFile> | undefined;
  // Keys this page changed before the file was read: the file's older value
  // must not overwrite them.
  private readonly changedEarly = new Set<string>();

  constructor(private readonly deps: SettingsDeps = shellDeps) {}

  get isHydrated(): boolean {
    return this.hydrated;
  }

  /** Loads the file into memory once; always resolves. */
  hydrate(): Promise<void> {
    if (this.hydration) return this.hydration;
    if (!this.deps.inShell()) {
      this.hydrated = true;
      this.hydration = Promise.resolve();
      return this.hydration;
    }
    this.hydration = (async () => {
      try {
        const entries = await (await this.openFile()).entries();
        for (const [key, value] of entries) {
          if (this.changedEarly.has(key)) continue;
          this.values.set(key, typeof value === "string" ? value : JSON.stringify(value));
        }
      } catch (error) {
        this.deps.notifyError(LOAD_FAILED, error);
      } finally {
        this.hydrated = true;
        this.changedEarly.clear();
      }
    })();
    return this.hydration;
  }

  getItem = (key: string): string | null => {
    if (!this.deps.inShell() || !this.hydrated)
      return this.deps.localStorage()?.getItem(key) ?? null;
    return this.values.get(key) ?? null;
  };

  setItem = (key: string, value: string): void => {
    if (!this.deps.inShell()) {
      this.deps.localStorage()?.setItem(key, value);
      return;
    }
    this.values.set(key, value);
    if (!this.hydrated) this.changedEarly.add(key);
    this.write(SAVE_FAILED, async (file) => {
      await file.set(key, value);
      await file.save();
    });
  };

  removeItem = (key: string): void => {
    if (!this.deps.inShell()) {
      this.deps.localStorage()?.removeItem(key);
      return;
    }
    this.values.delete(key);
    if (!this.hydrated) this.changedEarly.add(key);
    this.write(DELETE_FAILED, async (file) => {
      await file.delete(key);
      await file.save();
    });
  };

  // One handle per page life, even a failed one: a file that could not be
  // opened stays unusable until the page reloads.
  private openFile(): Promise<SettingsFile> {
    if (!this.file) {
      this.file = (async () => {
        // The shell tells of a file it moved aside only after answering the
        // load, so the listener goes first.
        await this.deps
          .onRecovered((details) => {
            // Every setting is back at its default: say so where settings are shown.
            if (this.hydration) this.deps.notifyError(LOAD_FAILED, details);
          })
          .catch((error) => console.warn("[settings] cannot listen for a recovered file:", error));
        return this.deps.openFile(SETTINGS_FILE);
      })();
      this.file.catch(() => {});
    }
    return this.file;
  }

  private write(failure: string, step: (file: SettingsFile) => Promise<void>): void {
    this.openFile()
      .then(step)
      .catch((error) => this.deps.notifyError(failure, error));
  }
}

/** This page's settings. */
export const settingsStorage = new SettingsStorage();

export function hydrateSettings(): Promise<void> {
  return settingsStorage.hydrate();
}

/** JSON over the settings, in the shape the atom library wants. */
export function settingsJsonStorage<T = unknown>(storage: SyncStringStorage = settingsStorage) {
  return createJSONStorage<T>(() => storage);
}

/**
 * A settings value as an atom. It reads the stored value when a view first
 * uses it (or at once with getOnInit); writing stores the value's JSON, and
 * writing RESET removes the key and gives the default back.
 */
export function atomWithSettings<T>(
  key: string,
  defaultValue: T,
  options: { getOnInit?: boolean; storage?: SyncStringStorage } = {},
) {
  const storage = settingsJsonStorage<T>(options.storage ?? settingsStorage);
  if (!options.getOnInit) return atomWithStorage<T>(key, defaultValue, storage);

  // Read on the first get, not when the module loads: pages define their
  // atoms before the settings file has been read, and a value that no view
  // mounts (read with store.get only) would otherwise keep the default.
  const unread: unique symbol = Symbol(key);
  const base = atom<T | typeof unread>(unread);
  base.onMount = (setAtom) => {
    setAtom(storage.getItem(key, defaultValue));
  };
  const read = (value: T | typeof unread): T =>
    value === unread ? storage.getItem(key, defaultValue) : value;
  return atom(
    (get) => read(get(base)),
    (get, set, update: T | typeof RESET | ((previous: T) => T | typeof RESET)) => {
      const next =
        typeof update === "function"
          ? (update as (previous: T) => T | typeof RESET)(read(get(base)))
          : update;
      if (next === RESET) {
        set(base, defaultValue);
        storage.removeItem(key);
        return;
      }
      set(base, next);
      storage.setItem(key, next);
    },
  );
}
