// The shell's key-value store plugin: one JSON file per path in the
// application data directory, held open natively and addressed by a handle.
import { invoke } from "./core";

export type StoreEntry = [key: string, value: unknown];

export class Store {
  private constructor(readonly rid: number) {}

  /** Opens (or creates) the store file; every page gets its own handle. */
  static async load(path: string): Promise<Store> {
    return new Store(await invoke<number>("plugin:store|load", { path }));
  }

  /** The value under key, or null when there is none. */
  get<T = unknown>(key: string): Promise<T | null> {
    return invoke<T | null>("plugin:store|get", { rid: this.rid, key });
  }

  set(key: string, value: unknown): Promise<void> {
    return invoke("plugin:store|set", { rid: this.rid, key, value });
  }

  /** Whether the key was there. */
  delete(key: string): Promise<boolean> {
    return invoke<boolean>("plugin:store|delete", { rid: this.rid, key });
  }

  entries(): Promise<StoreEntry[]> {
    return invoke<StoreEntry[]>("plugin:store|entries", { rid: this.rid });
  }

  /** Writes the file; changes live in memory until then. */
  save(): Promise<void> {
    return invoke("plugin:store|save", { rid: this.rid });
  }
}
