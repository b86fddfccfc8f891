// Catalog records for the library's tests.
import type { CatalogVideo } from "../catalog/types";

export function catalogVideo(over: Partial<CatalogVideo> & { id: string }): CatalogVideo {
  return {
    title: over.id,
    description: "",
    filePath: `https://media.nolu.test/videos/${over.id}.mp4`,
    wallpaperPath: `https://media.nolu.test/videos/${over.id}.mp4`,
    audioWallpaperPath: "",
    previewPath: `https://media.nolu.test/videos/${over.id}-preview.mp4`,
    hoverPreviewPath: `https://media.nolu.test/videos/${over.id}-preview.mp4`,
    thumbnailPath: `https://media.nolu.test/thumbs/${over.id}.jpg`,
    duration: 5,
    hasAudio: true,
    place: "water",
    moods: ["calm"],
    timeOfDay: "day",
    quality: "real",
    popularity: 1,
    trendingScore: 1,
    downloads: 10,
    createdAt: "2025-01-01T00:00:00Z",
    sizeBytes: 0,
    ...over,
  };
}
