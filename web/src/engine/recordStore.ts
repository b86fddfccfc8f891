// Reading and writing the engine's records in the settings: every read goes
// through its migration, a migrated value is written back once per page, and
// a value that is not JSON at all is kept aside under its own key before
// anything can overwrite it.
import type { SyncStringStorage } from "../shared/settings/storage";
import {
  StorageKeys,
  defaultBaseConfig,
  isEmptyPlaylistsValue,
  migrateBaseConfig,
  migratePlaylists,
  migrateScheduleConfig,
  readPauseOffsetValue,
  readPlaylistPlaybackValue,
  systemRecordEnv,
  type AmbientPauseOffset,
  type BaseConfig,
  type MigrationLog,
  type Playlist,
  type PlaylistPlayback,
  type RecordEnv,
  type ScheduleConfig,
} from "./records";

/** Suffix of the key under which an unreadable value is kept. */
export const UNREADABLE_SUFFIX = ":unreadable";

export interface RecordStoreDeps {
  storage: SyncStringStorage;
  env?: RecordEnv;
  /** False until the settings file has been read; write-backs wait for it. */
  isLoaded?: () => boolean;
  log?: { log: MigrationLog; warn: MigrationLog };
}

type Parsed =
  { kind: "absent" } | { kind: "value"; value: unknown; text: string } | { kind: "unreadable" };

export class RecordStore {
  private readonly storage: SyncStringStorage;
  private readonly env: RecordEnv;
  private readonly isLoaded: () => boolean;
  private readonly log: { log: MigrationLog; warn: MigrationLog };
  private readonly wroteBack = new Set<string>();
  private readonly queuedNotices = new Set<string>();
  private notices: string[] = [];
  private scheduleMigrated = false;
  private generatedAtStart: Playlist[] = [];
  private showingAtExit: boolean | null = null;
  private legacyPlaybackChecked = false;

  constructor(deps: RecordStoreDeps) {
    this.storage = deps.storage;
    this.env = deps.env ?? systemRecordEnv;
    this.isLoaded = deps.isLoaded ?? (() => true);
    this.log = deps.log ?? { log: console.info, warn: console.warn };
  }

  private parse(key: string): Parsed {
    const text = this.storage.getItem(key);
    if (text === null || text === "") return { kind: "absent" };
    try {
      return { kind: "value", value: JSON.parse(text), text };
    } catch {
      // Defaults stand in for it, but the user's data must survive the next write.
      const aside = key + UNREADABLE_SUFFIX;
      if (this.storage.getItem(aside) !== text) {
        this.storage.setItem(aside, text);
        this.log.warn(`[records] ${key} is not readable JSON; kept under ${aside}, using defaults`);
      }
      return { kind: "unreadable" };
    }
  }

  private write(key: string, value: unknown): void {
    this.storage.setItem(key, JSON.stringify(value));
  }

  /** Writes a migrated value back on the first read after loading, when its text changed. */
  private writeBackOnce(key: string, storedText: string | null, value: unknown): void {
    if (!this.isLoaded() || this.wroteBack.has(key)) return;
    this.wroteBack.add(key);
    if (storedText !== null && storedText !== JSON.stringify(value)) this.write(key, value);
  }

  // ---- the Base

  readBaseConfig(): BaseConfig {
    const parsed = this.parse(StorageKeys.baseConfig);
    if (parsed.kind !== "value") return { ...defaultBaseConfig };
    const { config, notice } = migrateBaseConfig(parsed.value);
    if (notice && !this.queuedNotices.has(notice)) {
      this.queuedNotices.add(notice);
      this.notices.push(notice);
    }
    this.writeBackOnce(StorageKeys.baseConfig, parsed.text, config);
    return config;
  }

  writeBaseConfig(config: BaseConfig): void {
    this.write(StorageKeys.baseConfig, { ...config, enabled: true });
  }

  /** The queued migration notices, each once; the queue is emptied. */
  takeBaseMigrationNotices(): string[] {
    const taken = this.notices;
    this.notices = [];
    return taken;
  }

  // ---- playlists

  readPlaylists(): Playlist[] {
    let parsed = this.parse(StorageKeys.playlists);
    if (parsed.kind === "unreadable") return [];
    let from = parsed;
    if (parsed.kind === "absent" || isEmptyPlaylistsValue(parsed.value)) {
      const legacy = this.parse(StorageKeys.legacyPlaylists);
      if (legacy.kind === "value" && !isEmptyPlaylistsValue(legacy.value)) {
        this.log.log("[playlists] migrating from old storage key 'nolu:collections'");
        from = legacy;
      }
    }
    parsed = from;
    const value = parsed.kind === "value" ? parsed.value : null;
    const { playlists } = migratePlaylists(value, this.env, this.log.warn);
    const storedText = parsed.kind === "value" ? parsed.text : null;
    this.writeBackOnce(StorageKeys.playlists, storedText, { playlists });
    return playlists;
  }

  writePlaylists(playlists: Playlist[]): void {
    this.write(StorageKeys.playlists, { playlists });
  }

  // ---- the schedule

  readScheduleConfig(): ScheduleConfig {
    const parsed = this.parse(StorageKeys.scheduleConfig);
    if (parsed.kind !== "value") return { entries: [] };
    // Inline items were turned into playlists by the start-up run; reading
    // again must not make new ones.
    return migrateScheduleConfig(parsed.value, this.env, this.log.warn).config;
  }

  writeScheduleConfig(config: ScheduleConfig): void {
    this.write(StorageKeys.scheduleConfig, config);
  }

  /** Once per page, before the schedule or playlists are used; returns the playlists it made. */
  runScheduleMigrationOnce(): Playlist[] {
    if (this.scheduleMigrated) return [];
    this.scheduleMigrated = true;
    const parsed = this.parse(StorageKeys.scheduleConfig);
    if (parsed.kind !== "value") return [];
    const { config, generatedPlaylists } = migrateScheduleConfig(
      parsed.value,
      this.env,
      this.log.warn,
    );
    if (generatedPlaylists.length > 0) {
      const existing = this.readPlaylists();
      const known = new Set(existing.map((p) => p.id));
      const added = generatedPlaylists.filter((p) => !known.has(p.id));
      this.writePlaylists([...added, ...existing]);
    }
    if (parsed.text !== JSON.stringify(config)) this.writeScheduleConfig(config);
    this.generatedAtStart = generatedPlaylists;
    return generatedPlaylists;
  }

  /** The playlists the start-up run made, once, for the live list. */
  takeGeneratedPlaylists(): Playlist[] {
    const taken = this.generatedAtStart;
    this.generatedAtStart = [];
    return taken;
  }

  // ---- the rotation record

  readPlaylistPlayback(): PlaylistPlayback | null {
    const parsed = this.parse(StorageKeys.playlistPlayback);
    if (parsed.kind === "absent" && !this.legacyPlaybackChecked) {
      this.legacyPlaybackChecked = true;
      const legacy = this.parse(StorageKeys.legacyPlaylistPlayback);
      if (legacy.kind === "value" && legacy.value !== null) {
        this.storage.setItem(StorageKeys.playlistPlayback, legacy.text);
        return readPlaylistPlaybackValue(legacy.value);
      }
    }
    this.legacyPlaybackChecked = true;
    return parsed.kind === "value" ? readPlaylistPlaybackValue(parsed.value) : null;
  }

  writePlaylistPlayback(record: PlaylistPlayback | null): void {
    this.write(StorageKeys.playlistPlayback, record);
  }

  // ---- the pause offset and the engine markers

  readPauseOffset(): AmbientPauseOffset | null {
    const parsed = this.parse(StorageKeys.pauseOffset);
    return parsed.kind === "value" ? readPauseOffsetValue(parsed.value) : null;
  }

  writePauseOffset(offset: AmbientPauseOffset): void {
    this.write(StorageKeys.pauseOffset, offset);
  }

  readActiveEntryMarkers(): { entryId: string | null; startedAt: number | null } {
    const id = this.parse(StorageKeys.activeScheduleEntryId);
    const at = this.parse(StorageKeys.activeScheduleEntryStartedAt);
    return {
      entryId: id.kind === "value" && typeof id.value === "string" ? id.value : null,
      startedAt: at.kind === "value" && typeof at.value === "number" ? at.value : null,
    };
  }

  writeActiveEntryMarkers(entryId: string | null, startedAt: number | null): void {
    this.writeActiveEntryId(entryId);
    this.write(StorageKeys.activeScheduleEntryStartedAt, startedAt);
  }

  writeActiveEntryId(entryId: string | null): void {
    this.write(StorageKeys.activeScheduleEntryId, entryId);
  }

  /**
   * The wallpaper was showing when the program last ended (no pause was
   * open), as first read on this page, before the pause tracking opens one.
   */
  wallpaperWasShowingAtExit(): boolean {
    if (this.showingAtExit === null) {
      const offset = this.readPauseOffset();
      this.showingAtExit = offset !== null && offset.pauseStartedAtMs === null;
    }
    return this.showingAtExit;
  }
}
