// A catalog video for tests: its files on the fixture media host.
import type { CatalogVideo } from "../library/catalog/types";

export function catalogVideo(id: string, over: Partial<CatalogVideo> = {}): CatalogVideo {
  const url = `https://media.nolu.test/${id}.mp4`;
  return {
    id,
    title: id,
    description: "",
    filePath: url,
    wallpaperPath: url,
    audioWallpaperPath: `https://media.nolu.test/${id}.m4a`,
    previewPath: "",
    hoverPreviewPath: "",
    thumbnailPath: "",
    duration: 10,
    hasAudio: true,
    place: "water",
    moods: [],
    timeOfDay: "day",
    quality: "real",
    popularity: 0,
    trendingScore: 0,
    downloads: 0,
    createdAt: "",
    sizeBytes: 0,
    ...over,
  };
}
