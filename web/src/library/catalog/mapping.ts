// Turning the service's items into the front end's records, with the choice
// of the one video file made for this operating system.
import type { Platform } from "../../shared/platform";
import type {
  CatalogApiSound,
  CatalogApiVideo,
  CatalogSound,
  CatalogVariant,
  CatalogVideo,
  VariantCodec,
} from "./types";

const wantedCodec: Record<Platform, VariantCodec> = { macos: "hevc", windows: "vp9" };

/** "unknown", or decimal megabytes or gigabytes with one decimal ("845.3MB"). */
export function formatVariantSize(sizeBytes: number | null | undefined): string {
  if (sizeBytes === null || sizeBytes === undefined) return "unknown";
  if (sizeBytes >= 1e9) return `${(sizeBytes / 1e9).toFixed(1)}GB`;
  return `${(sizeBytes / 1e6).toFixed(1)}MB`;
}

const isSet = <T>(value: T | null | undefined): value is T => value !== null && value !== undefined;

/**
 * The video variant made for this platform and its codec, else an untagged
 * legacy one. A file for the other system or codec is never used: it would
 * not decode there.
 */
export function selectCatalogVariant(
  id: string,
  variants: readonly CatalogVariant[],
  platform: Platform,
): CatalogVariant | null {
  const codec = wantedCodec[platform];
  const candidates = variants.filter((v) => v.type === "video");
  const tagged = candidates.find((v) => v.platform === platform && v.codec === codec);
  if (tagged) {
    console.info(
      `[catalog] ${id}: selected ${tagged.label} (${formatVariantSize(tagged.sizeBytes)})`,
    );
    return tagged;
  }
  const legacy = candidates.find((v) => !isSet(v.platform) && !isSet(v.codec));
  if (legacy) {
    console.warn(
      `[catalog] ${id}: no ${platform}/${codec} variant — using legacy un-tagged variant ${legacy.label}`,
    );
    return legacy;
  }
  if (candidates.length > 0) {
    const list = candidates.map((v) => `${v.platform ?? "?"}/${v.codec ?? "?"}`).join(", ");
    console.error(
      `[catalog] ${id}: no ${platform}/${codec} variant — only ${list} available; refusing cross-OS fallback`,
    );
  }
  return null;
}

export function mapCatalogVideo(item: CatalogApiVideo, platform: Platform): CatalogVideo {
  if (!Array.isArray(item.variants))
    throw new Error(`catalog item ${item.id} has no variants list`);
  const chosen = selectCatalogVariant(item.id, item.variants, platform);
  const filePath = chosen?.url ?? item.videoUrl ?? "";
  return {
    id: item.id,
    title: item.title,
    description: item.description ?? "",
    filePath,
    wallpaperPath: filePath,
    audioWallpaperPath: item.audioUrl ?? filePath,
    previewPath: item.previewUrl ?? "",
    hoverPreviewPath: item.hoverPreviewUrl ?? item.previewUrl ?? "",
    thumbnailPath: item.thumbnailUrl ?? "",
    duration: chosen?.durationSec ?? 0,
    hasAudio: item.hasAudio ?? item.variants.some((v) => v.type === "audio"),
    place: item.place,
    moods: item.moods,
    timeOfDay: item.timeOfDay,
    quality: item.quality,
    popularity: item.popularity,
    trendingScore: item.trendingScore,
    downloads: item.downloads,
    createdAt: item.createdAt,
    sizeBytes: chosen?.sizeBytes ?? 0,
  };
}

export function mapCatalogSound(item: CatalogApiSound): CatalogSound {
  return { id: item.id, title: item.title, filePath: item.audioUrl ?? "", category: item.category };
}
