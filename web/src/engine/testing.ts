// Small fixtures the engine's tests share.
import { afterEach, beforeEach, vi } from "vitest";
import type { CatalogVideo } from "../library/catalog/types";
import type { YouTubeVideoItem } from "../library/youtube/types";
import type { SyncStringStorage } from "../shared/settings/storage";
import type { RecordEnv } from "./records";

/** Runs the tests of the enclosing block in one IANA time zone. */
export function inTimeZone(zone: string): void {
  beforeEach(() => {
    vi.stubEnv("TZ", zone);
  });
  afterEach(() => {
    vi.unstubAllEnvs();
  });
}

export function catalogVideo(id: string, timeOfDay = "any"): CatalogVideo {
  return {
    id,
    title: id,
    description: "",
    filePath: `https://media.test/${id}.mp4`,
    wallpaperPath: `https://media.test/${id}.mp4`,
    audioWallpaperPath: "",
    previewPath: "",
    hoverPreviewPath: "",
    thumbnailPath: "",
    duration: 0,
    hasAudio: false,
    place: "",
    moods: [],
    timeOfDay,
    quality: "",
    popularity: 0,
    trendingScore: 0,
    downloads: 0,
    createdAt: "",
    sizeBytes: 0,
  };
}

export function youtubeItem(videoId: string): YouTubeVideoItem {
  return {
    id: `yt:${videoId}`,
    videoId,
    url: `https://www.youtube.com/watch?v=${videoId}`,
    thumbnailUrl: "",
    addedAt: "2026-01-01T00:00:00.000Z",
    title: videoId,
    channelName: "",
    channelUrl: "",
  };
}

export class MemoryStorage implements SyncStringStorage {
  readonly values = new Map<string, string>();
  constructor(initial: Record<string, unknown> = {}) {
    for (const [key, value] of Object.entries(initial)) {
      this.values.set(key, typeof value === "string" ? value : JSON.stringify(value));
    }
  }
  getItem = (key: string) => this.values.get(key) ?? null;
  setItem = (key: string, value: string) => void this.values.set(key, value);
  removeItem = (key: string) => void this.values.delete(key);
  json(key: string): unknown {
    const text = this.values.get(key);
    return text === undefined ? undefined : JSON.parse(text);
  }
}

/** Counting ids and a fixed time. */
export function fixedEnv(nowIso = "2025-03-07T08:00:00.000Z"): RecordEnv {
  let n = 0;
  return { uuid: () => `uuid-${++n}`, nowIso: () => nowIso };
}
