// The Library's filters and sort, applied to a copy of the catalog list.
import type { CatalogVideo } from "../catalog/types";

export type LibrarySort = "trending" | "new" | "popular";
export type AudioFilter = "has" | "none";

export interface LibraryFilters {
  sort: LibrarySort;
  showFavorites: boolean;
  place: string | null;
  mood: string | null;
  time: string | null;
  quality: string | null;
  audio: AudioFilter | null;
}

export const defaultLibraryFilters: LibraryFilters = {
  sort: "trending",
  showFavorites: false,
  place: null,
  mood: null,
  time: null,
  quality: null,
  audio: null,
};

const dateKey = (text: string) => {
  const time = Date.parse(text);
  return Number.isNaN(time) ? -Infinity : time;
};

const sortKeys: Record<LibrarySort, (video: CatalogVideo) => number> = {
  trending: (video) => video.trendingScore,
  new: (video) => dateKey(video.createdAt),
  popular: (video) => video.popularity,
};

/** The videos the filters keep, in their given order. */
export function filterVideos(
  videos: readonly CatalogVideo[],
  filters: LibraryFilters,
  favoriteIds: ReadonlySet<string> = new Set(),
): CatalogVideo[] {
  return videos.filter(
    (video) =>
      (!filters.showFavorites || favoriteIds.has(video.id)) &&
      (filters.place === null || video.place === filters.place) &&
      (filters.mood === null || video.moods.includes(filters.mood)) &&
      (filters.time === null || video.timeOfDay === filters.time || video.timeOfDay === "any") &&
      (filters.quality === null || video.quality === filters.quality) &&
      (filters.audio === null || video.hasAudio === (filters.audio === "has")),
  );
}

/** A sorted copy; equal keys keep the given order. */
export function sortVideos(videos: readonly CatalogVideo[], sort: LibrarySort): CatalogVideo[] {
  const key = sortKeys[sort];
  // Keys once per video, not once per comparison; the sort is stable.
  const keyed = videos.map((video) => ({ video, key: key(video) }));
  keyed.sort((a, b) => (a.key === b.key ? 0 : a.key > b.key ? -1 : 1));
  return keyed.map((entry) => entry.video);
}

/** The videos the filters keep, in the order of the sort; equal keys keep the catalog order. */
export function filterAndSortVideos(
  videos: readonly CatalogVideo[],
  filters: LibraryFilters,
  favoriteIds: ReadonlySet<string> = new Set(),
): CatalogVideo[] {
  return sortVideos(filterVideos(videos, filters, favoriteIds), filters.sort);
}
