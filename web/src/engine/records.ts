// The engine's stored records (the Base, playlists, schedule entries, the
// rotation position, the pause offset), their defaults and the migrations
// that read every older shape. Pure: ids and the time come from the caller.

export type PlayMode = "sequential" | "shuffle";
export type BaseMode = "circadian" | "playlist" | "single";
export type VideoMode = "single" | "playlist" | "circadian";
export type DisplayMode = "wallpaper" | "overlay";

export interface BaseConfig {
  enabled: boolean;
  mode: BaseMode;
  singleVideoId: string | null;
  playlistId: string | null;
  playlistPlayMode: PlayMode;
  playlistRotationMinutes: number;
  circadianRotationMinutes: number;
}

export interface Playlist {
  id: string;
  name: string;
  videoIds: string[];
  createdAt: string;
  updatedAt: string;
}

export interface PlaylistsState {
  playlists: Playlist[];
}

export interface ScheduleEntry {
  id: string;
  time: string;
  durationMinutes: number;
  videoMode: VideoMode;
  singleVideoId: string | null;
  playlistId: string | null;
  playlistPlayMode: PlayMode;
  playlistRotationMinutes: number;
  circadianRotationMinutes: number;
  displayMode: DisplayMode;
  weekdays: number[];
  enabled: boolean;
  label: string;
}

export interface ScheduleConfig {
  entries: ScheduleEntry[];
}

export interface PlaylistPlayback {
  source: "base" | "schedule";
  entryId: string | null;
  playMode: PlayMode;
  videoIds: string[];
  currentIndex: number;
  rotationSlot?: number;
}

export interface AmbientPauseOffset {
  accumulatedPausedMs: number;
  pauseStartedAtMs: number | null;
}

export const StorageKeys = {
  baseConfig: "nolu:ambientConfig",
  playlists: "nolu:playlists",
  legacyPlaylists: "nolu:collections",
  scheduleConfig: "nolu:scheduleConfig",
  playlistPlayback: "nolu:activePlaylistPlayback",
  legacyPlaylistPlayback: "nolu:activeCollectionPlayback",
  pauseOffset: "nolu:ambientPauseOffset",
  activeScheduleEntryId: "nolu:activeScheduleEntryId",
  activeScheduleEntryStartedAt: "nolu:activeScheduleEntryStartedAt",
  youtubeVideos: "nolu:youtubeVideos",
} as const;

export const PLAYLIST_ROTATION_MAX = 525_600;
export const CIRCADIAN_ROTATION_MAX = 720;
export const ALL_WEEKDAYS: readonly number[] = [0, 1, 2, 3, 4, 5, 6];

export const defaultBaseConfig: Readonly<BaseConfig> = {
  enabled: true,
  mode: "circadian",
  singleVideoId: null,
  playlistId: null,
  playlistPlayMode: "sequential",
  playlistRotationMinutes: 180,
  circadianRotationMinutes: 60,
};

export const defaultPauseOffset: Readonly<AmbientPauseOffset> = {
  accumulatedPausedMs: 0,
  pauseStartedAtMs: null,
};

export const BASE_PLAYLIST_NOTICE =
  "Base の『ライブラリ全体を rotation』は Playlist 選択制に変わりました。Circadian モードに切り替えています。";

/** Where fresh ids and the current time come from. */
export interface RecordEnv {
  uuid(): string;
  /** ISO text of now, UTC with milliseconds. */
  nowIso(): string;
}

export const systemRecordEnv: RecordEnv = {
  uuid: () => crypto.randomUUID(),
  nowIso: () => new Date().toISOString(),
};

// ---- option tables

export interface PlayModeOption {
  mode: PlayMode;
  label: string;
  description: string;
  icon: "sort-ascending" | "shuffle";
}

export const playModeOptions: readonly PlayModeOption[] = [
  {
    mode: "sequential",
    label: "In Order",
    description: "Play videos in the listed order",
    icon: "sort-ascending",
  },
  {
    mode: "shuffle",
    label: "Shuffle",
    description: "No repeats until every video plays once",
    icon: "shuffle",
  },
];

export interface RotationPreset {
  minutes: number;
  label: string;
}

export const playlistRotationPresets: readonly RotationPreset[] = [
  { minutes: 30, label: "Every 30 minutes" },
  { minutes: 60, label: "Every hour" },
  { minutes: 180, label: "Every 3 hours" },
  { minutes: 360, label: "Every 6 hours" },
  { minutes: 1440, label: "Every day" },
  { minutes: 4320, label: "Every 3 days" },
];

export const circadianRotationPresets: readonly RotationPreset[] = [
  { minutes: 30, label: "Every 30 minutes" },
  { minutes: 60, label: "Every hour" },
  { minutes: 90, label: "Every 90 minutes" },
  { minutes: 120, label: "Every 2 hours" },
  { minutes: 180, label: "Every 3 hours" },
];

export type RotationUnitValue = "minutes" | "hours" | "days" | "weeks";

export interface RotationUnit {
  value: RotationUnitValue;
  label: string;
  perMinute: number;
}

export const rotationUnits: readonly RotationUnit[] = [
  { value: "minutes", label: "minutes", perMinute: 1 },
  { value: "hours", label: "hours", perMinute: 60 },
  { value: "days", label: "days", perMinute: 1440 },
  { value: "weeks", label: "weeks", perMinute: 10080 },
];

export const baseModeLabels: Readonly<Record<BaseMode, string>> = {
  circadian: "Circadian",
  playlist: "Playlist",
  single: "Single",
};

export const displayModeLabels: Readonly<Record<DisplayMode, string>> = {
  wallpaper: "Wallpaper",
  overlay: "Overlay",
};

// ---- small rules

/** Rounds (halves up) and clamps to 1..max; anything not a finite number gives the fallback. */
function wholeMinutesIn(value: unknown, max: number, fallback: number): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return fallback;
  return Math.min(max, Math.max(1, Math.floor(value + 0.5)));
}

export function normalizePlaylistRotationMinutes(value: unknown): number {
  return wholeMinutesIn(value, PLAYLIST_ROTATION_MAX, 180);
}

export function normalizeCircadianRotationMinutes(value: unknown): number {
  return wholeMinutesIn(value, CIRCADIAN_ROTATION_MAX, 60);
}

export function splitRotationMinutes(minutes: number): { amount: number; unit: RotationUnit } {
  for (let i = rotationUnits.length - 1; i >= 0; i--) {
    const unit = rotationUnits[i];
    if (unit.perMinute <= minutes && minutes % unit.perMinute === 0)
      return { amount: minutes / unit.perMinute, unit };
  }
  return { amount: minutes, unit: rotationUnits[0] };
}

export function isRotationPreset(presets: readonly RotationPreset[], minutes: number): boolean {
  return presets.some((preset) => preset.minutes === minutes);
}

export function rotationLabel(minutes: number, presets: readonly RotationPreset[]): string {
  const preset = presets.find((p) => p.minutes === minutes);
  if (preset) return preset.label;
  const { amount, unit } = splitRotationMinutes(minutes);
  return `Every ${amount} ${unit.label}`;
}

export function maxAmountForUnit(unit: RotationUnitValue | string, maxMinutes: number): number {
  const row = rotationUnits.find((u) => u.value === unit);
  if (!row) return 1;
  return Math.max(1, Math.floor(maxMinutes / row.perMinute));
}

export function minutesOfDay(clockTime: string): number {
  const [hours, minutes] = clockTime.split(":");
  return Number(hours) * 60 + Number(minutes ?? 0);
}

/**
 * The next start of an entry strictly after `from`, looking seven days ahead
 * (today included); null when disabled, without weekdays or none qualifies.
 */
export function nextOccurrence(entry: ScheduleEntry, from: Date = new Date()): Date | null {
  if (!entry.enabled || entry.weekdays.length === 0) return null;
  const [hours, minutes] = entry.time.split(":").map(Number);
  for (let offset = 0; offset <= 6; offset++) {
    const at = new Date(
      from.getFullYear(),
      from.getMonth(),
      from.getDate() + offset,
      hours,
      minutes,
      0,
      0,
    );
    if (at.getTime() > from.getTime() && entry.weekdays.includes(at.getDay())) return at;
  }
  return null;
}

export function createPlaylist(
  partial: Partial<Playlist> = {},
  env: RecordEnv = systemRecordEnv,
): Playlist {
  const now = env.nowIso();
  return {
    id: partial.id ?? env.uuid(),
    name: partial.name ?? "",
    videoIds: partial.videoIds ? [...partial.videoIds] : [],
    createdAt: partial.createdAt ?? now,
    updatedAt: partial.updatedAt ?? now,
  };
}

export function createScheduleEntry(
  partial: Partial<ScheduleEntry> = {},
  env: RecordEnv = systemRecordEnv,
): ScheduleEntry {
  return {
    id: env.uuid(),
    time: "08:00",
    durationMinutes: 30,
    videoMode: "single",
    singleVideoId: null,
    playlistId: null,
    playlistPlayMode: "sequential",
    playlistRotationMinutes: 180,
    circadianRotationMinutes: 60,
    displayMode: "wallpaper",
    weekdays: [...ALL_WEEKDAYS],
    enabled: true,
    label: "",
    ...partial,
  };
}

// ---- migrations

type Loose = Record<string, unknown>;

/** A plain object; arrays and null are not. */
export function isRecord(value: unknown): value is Loose {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const textOrNull = (value: unknown): string | null => (typeof value === "string" ? value : null);
const absent = (value: unknown) => value === undefined || value === null;
const firstPresent = (primary: unknown, legacy: unknown) => (absent(primary) ? legacy : primary);

function playModeOf(primary: unknown, legacy: unknown): PlayMode {
  const mode = firstPresent(primary, legacy);
  return mode === "shuffle" || mode === "sequential" ? mode : "sequential";
}

export interface BaseMigration {
  config: BaseConfig;
  /** Set when the stored value named a playlist mode without a playlist. */
  notice: string | null;
}

export function migrateBaseConfig(stored: unknown): BaseMigration {
  if (!isRecord(stored)) return { config: { ...defaultBaseConfig }, notice: null };
  let mode: BaseMode =
    stored.mode === "circadian" || stored.mode === "playlist" || stored.mode === "single"
      ? stored.mode
      : stored.mode === "collection"
        ? "playlist"
        : "circadian";
  const singleVideoId = textOrNull(stored.singleVideoId);
  const playlistId = textOrNull(firstPresent(stored.playlistId, stored.collectionId));
  const rotation = [
    stored.playlistRotationMinutes,
    stored.collectionRotationMinutes,
    stored.rotationMinutes,
  ].find((value) => typeof value === "number");
  let notice: string | null = null;
  if (mode === "playlist" && playlistId === null) {
    mode = "circadian";
    notice = BASE_PLAYLIST_NOTICE;
  }
  return {
    config: {
      enabled: true,
      mode,
      singleVideoId,
      playlistId,
      playlistPlayMode: playModeOf(stored.playlistPlayMode, stored.collectionPlayMode),
      playlistRotationMinutes: normalizePlaylistRotationMinutes(rotation),
      circadianRotationMinutes: normalizeCircadianRotationMinutes(stored.circadianRotationMinutes),
    },
    notice,
  };
}

/** Console lines of a migration, so callers and tests see them. */
export type MigrationLog = (message: string, ...details: unknown[]) => void;

const typeName = (value: unknown) =>
  Array.isArray(value) ? "array" : value === null ? "null" : typeof value;

/** True when a playlists value holds no playlists (the legacy key is read then). */
export function isEmptyPlaylistsValue(value: unknown): boolean {
  if (!isRecord(value)) return true;
  const empty = (list: unknown) => !Array.isArray(list) || list.length === 0;
  return empty(value.playlists) && empty(value.collections);
}

export function migratePlaylists(
  stored: unknown,
  env: RecordEnv,
  warn: MigrationLog,
): PlaylistsState {
  if (absent(stored)) return { playlists: [] };
  if (!isRecord(stored)) {
    warn("[playlists] migration: stored value is not an object, resetting", typeName(stored));
    return { playlists: [] };
  }
  const list = Array.isArray(stored.playlists)
    ? stored.playlists
    : Array.isArray(stored.collections)
      ? stored.collections
      : [];
  const playlists: Playlist[] = [];
  for (const item of list) {
    if (!isRecord(item)) {
      warn("[playlists] migration: dropping non-object entry");
      continue;
    }
    let id = item.id;
    if (typeof id !== "string") {
      warn(
        "[playlists] migration: entry has no valid id, generating new UUID (schedule references may break)",
      );
      id = undefined;
    }
    playlists.push(
      createPlaylist(
        {
          id: id as string | undefined,
          name: typeof item.name === "string" ? item.name : "",
          videoIds: Array.isArray(item.videoIds)
            ? item.videoIds.filter((v): v is string => typeof v === "string")
            : [],
          createdAt: typeof item.createdAt === "string" ? item.createdAt : undefined,
          updatedAt: typeof item.updatedAt === "string" ? item.updatedAt : undefined,
        },
        env,
      ),
    );
  }
  return { playlists };
}

export interface ScheduleMigrationResult {
  config: ScheduleConfig;
  generatedPlaylists: Playlist[];
}

const textItems = (value: unknown): string[] | null =>
  Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : null;

export function migrateScheduleConfig(
  stored: unknown,
  env: RecordEnv,
  warn: MigrationLog,
): ScheduleMigrationResult {
  const empty = (): ScheduleMigrationResult => ({
    config: { entries: [] },
    generatedPlaylists: [],
  });
  if (absent(stored)) return empty();
  if (!isRecord(stored)) {
    warn("[schedule] migration: stored value is not an object, resetting", typeName(stored));
    return empty();
  }
  const entries: ScheduleEntry[] = [];
  const generatedPlaylists: Playlist[] = [];
  for (const item of Array.isArray(stored.entries) ? stored.entries : []) {
    if (!isRecord(item)) {
      warn("[schedule] migration: dropping non-object entry");
      continue;
    }
    if (item.circadian === true) continue;
    const label = typeof item.label === "string" ? item.label : "";
    const videoMode: VideoMode =
      item.videoMode === "circadian" || item.videoMode === "playlist"
        ? item.videoMode
        : item.videoMode === "collection"
          ? "playlist"
          : "single";
    const singleVideoId =
      typeof item.singleVideoId === "string" || item.singleVideoId === null
        ? item.singleVideoId
        : textOrNull(item.videoId);
    let playlistId =
      typeof item.playlistId === "string" ? item.playlistId : textOrNull(item.collectionId);
    const inline = textItems(item.playlistVideoIds) ?? textItems(item.collectionVideoIds);
    if (playlistId === null && inline && inline.length > 0) {
      const made = createPlaylist(
        { name: label ? `${label} playlist` : "Playlist", videoIds: inline },
        env,
      );
      generatedPlaylists.push(made);
      playlistId = made.id;
    }
    const legacyRotation =
      typeof item.rotationMinutes === "number" && item.rotationMinutes > 0
        ? item.rotationMinutes
        : undefined;
    const rotation = [item.playlistRotationMinutes, item.collectionRotationMinutes].find(
      (v) => typeof v === "number",
    );
    entries.push({
      id: typeof item.id === "string" ? item.id : env.uuid(),
      time: typeof item.time === "string" ? item.time : "08:00",
      durationMinutes: typeof item.durationMinutes === "number" ? item.durationMinutes : 30,
      videoMode,
      singleVideoId,
      playlistId,
      playlistPlayMode: playModeOf(item.playlistPlayMode, item.collectionPlayMode),
      playlistRotationMinutes: normalizePlaylistRotationMinutes(rotation ?? legacyRotation),
      circadianRotationMinutes: normalizeCircadianRotationMinutes(item.circadianRotationMinutes),
      displayMode: item.displayMode === "overlay" ? "overlay" : "wallpaper",
      weekdays: Array.isArray(item.weekdays)
        ? item.weekdays.filter(
            (d): d is number => typeof d === "number" && Number.isInteger(d) && d >= 0 && d <= 6,
          )
        : [...ALL_WEEKDAYS],
      enabled: item.enabled !== false,
      label,
    });
  }
  return { config: { entries }, generatedPlaylists };
}

/** A stored rotation position, or null when the value is not one. */
export function readPlaylistPlaybackValue(value: unknown): PlaylistPlayback | null {
  if (!isRecord(value) || !Array.isArray(value.videoIds)) return null;
  const source = value.source === "schedule" ? "schedule" : value.source === "base" ? "base" : null;
  if (source === null) return null;
  const record: PlaylistPlayback = {
    source,
    entryId: typeof value.entryId === "string" ? value.entryId : null,
    playMode: value.playMode === "shuffle" ? "shuffle" : "sequential",
    videoIds: value.videoIds.filter((v): v is string => typeof v === "string"),
    currentIndex:
      typeof value.currentIndex === "number" && Number.isFinite(value.currentIndex)
        ? Math.trunc(value.currentIndex)
        : 0,
  };
  if (typeof value.rotationSlot === "number" && Number.isFinite(value.rotationSlot))
    record.rotationSlot = value.rotationSlot;
  return record;
}

export function readPauseOffsetValue(value: unknown): AmbientPauseOffset | null {
  if (!isRecord(value)) return null;
  const accumulated =
    typeof value.accumulatedPausedMs === "number" && Number.isFinite(value.accumulatedPausedMs);
  const started =
    typeof value.pauseStartedAtMs === "number" && Number.isFinite(value.pauseStartedAtMs);
  return {
    accumulatedPausedMs: accumulated ? (value.accumulatedPausedMs as number) : 0,
    pauseStartedAtMs: started ? (value.pauseStartedAtMs as number) : null,
  };
}
