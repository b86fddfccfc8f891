// Records of the catalog service (as it sends them) and of the front end.
import type { Platform } from "../../shared/platform";

export type VariantCodec = "hevc" | "vp9";

/** One media file of a catalog item. */
export interface CatalogVariant {
  type: "video" | "audio";
  /** Absent on untagged (older) variants. */
  platform?: Platform | null;
  /** Absent on untagged (older) variants. */
  codec?: VariantCodec | null;
  label: string;
  url: string;
  sizeBytes?: number | null;
  durationSec?: number | null;
}

/** One item of the videos response. */
export interface CatalogApiVideo {
  id: string;
  title: string;
  description?: string | null;
  variants: CatalogVariant[];
  videoUrl?: string | null;
  audioUrl?: string | null;
  previewUrl?: string | null;
  hoverPreviewUrl?: string | null;
  thumbnailUrl?: string | null;
  hasAudio?: boolean | null;
  place: string;
  moods: string[];
  timeOfDay: string;
  quality: string;
  popularity: number;
  trendingScore: number;
  downloads: number;
  createdAt: string;
}

/** One item of the sounds response. */
export interface CatalogApiSound {
  id: string;
  title: string;
  audioUrl?: string | null;
  category: string;
}

/** The front end's record of one catalog video. */
export interface CatalogVideo {
  id: string;
  title: string;
  description: string;
  /** URL of the video file made for this platform ("" when there is none). */
  filePath: string;
  wallpaperPath: string;
  audioWallpaperPath: string;
  previewPath: string;
  hoverPreviewPath: string;
  thumbnailPath: string;
  /** Seconds; 0 when unknown. */
  duration: number;
  hasAudio: boolean;
  place: string;
  moods: string[];
  timeOfDay: string;
  quality: string;
  popularity: number;
  trendingScore: number;
  downloads: number;
  createdAt: string;
  /** Bytes; 0 when unknown. */
  sizeBytes: number;
}

export interface CatalogSound {
  id: string;
  title: string;
  filePath: string;
  category: string;
}
