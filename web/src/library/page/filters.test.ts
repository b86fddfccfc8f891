// @vitest-environment node
import { describe, expect, it } from "vitest";
import { catalogVideo } from "../testing/videos";
import {
  defaultLibraryFilters,
  filterAndSortVideos,
  filterVideos,
  sortVideos,
  type LibraryFilters,
} from "./filters";

const videos = [
  catalogVideo({
    id: "a",
    trendingScore: 5,
    popularity: 1,
    createdAt: "2025-01-01T00:00:00Z",
    timeOfDay: "night",
    place: "forest",
    moods: ["calm", "cozy"],
  }),
  catalogVideo({
    id: "b",
    trendingScore: 9,
    popularity: 3,
    createdAt: "2025-06-01T00:00:00Z",
    timeOfDay: "any",
    hasAudio: false,
  }),
  catalogVideo({
    id: "c",
    trendingScore: 5,
    popularity: 3,
    createdAt: "2024-12-31T23:59:59Z",
    timeOfDay: "day",
    quality: "ai-generated",
    moods: ["cozy"],
  }),
  catalogVideo({
    id: "d",
    trendingScore: 1,
    popularity: 7,
    createdAt: "2025-06-01T00:00:00Z",
    timeOfDay: "night",
    hasAudio: false,
  }),
];

describe("filterAndSortVideos", () => {
  it.each<[string, Partial<LibraryFilters>, string[], string[]?]>([
    ["trending, equal scores keep the catalog order", {}, ["b", "a", "c", "d"]],
    ["new puts the latest first, ties in catalog order", { sort: "new" }, ["b", "d", "a", "c"]],
    ["popular", { sort: "popular" }, ["d", "b", "c", "a"]],
    ["night shows night and any-time videos", { time: "night" }, ["b", "a", "d"]],
    ["any shows only any-time videos", { time: "any" }, ["b"]],
    ["a mood is one of the video's moods", { mood: "cozy" }, ["a", "c"]],
    ["place", { place: "forest" }, ["a"]],
    ["quality", { quality: "ai-generated" }, ["c"]],
    ["with audio", { audio: "has" }, ["a", "c"]],
    ["silent", { audio: "none", sort: "popular" }, ["d", "b"]],
    ["favourites only", { showFavorites: true }, ["c", "d"], ["d", "c"]],
    ["favourites on without favourites", { showFavorites: true }, [], []],
    ["filters combine", { time: "night", audio: "none" }, ["b", "d"]],
  ])("%s", (_name, change, expected, favorites = ["c", "d"]) => {
    const input = videos.slice();
    const result = filterAndSortVideos(
      input,
      { ...defaultLibraryFilters, ...change },
      new Set(favorites),
    );
    expect(result.map((v) => v.id)).toEqual(expected);
    expect(input).toEqual(videos);
  });
});

describe("filtering a list sorted beforehand", () => {
  // The page sorts once per sort and filters that list on every filter change.
  it.each<Partial<LibraryFilters>>([
    { sort: "trending" },
    { sort: "new", time: "night" },
    { sort: "popular", audio: "none" },
    { sort: "trending", mood: "calm", place: "forest" },
  ])("gives the same list as filterAndSortVideos for %j", (change) => {
    const filters = { ...defaultLibraryFilters, ...change };
    expect(filterVideos(sortVideos(videos, filters.sort), filters)).toEqual(
      filterAndSortVideos(videos, filters),
    );
  });
});
