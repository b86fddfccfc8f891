// The whole catalog as a grid of cards with a filter sidebar; a card opens
// the video detail. Filters last as long as the page is shown.
import { useAtomValue, useSetAtom } from "jotai";
import {
  CloudSun,
  Crown,
  Infinity as AnyTime,
  Moon,
  Sparkles,
  Star,
  Sun,
  Sunrise,
  TrendingUp,
  Volume2,
  VolumeX,
  type LucideIcon,
} from "lucide-react";
import { useCallback, useMemo, useState } from "react";
import { CatalogErrorView } from "../catalog/CatalogErrorView";
import type { CatalogVideo } from "../catalog/types";
import { catalogErrorAtom, catalogVideosAtom } from "../catalog/state";
import { moodValues, placeValues } from "../catalog/values";
import { VideoDetailModal } from "../detail/VideoDetailModal";
import { usePrefetchThumbnailTints } from "../preview/useThumbnailTint";
import { favoriteVideoIdsAtom, toggleFavoriteAtom } from "./favorites";
import {
  defaultLibraryFilters,
  filterVideos,
  sortVideos,
  type AudioFilter,
  type LibraryFilters,
  type LibrarySort,
} from "./filters";
import { VideoCard } from "./VideoCard";
import { WindowedGrid } from "./WindowedGrid";
import { ZoneProvider } from "./zone";
import "./library.css";

interface Entry<T> {
  value: T;
  icon: LucideIcon;
}

const sortEntries: Entry<LibrarySort>[] = [
  { value: "trending", icon: TrendingUp },
  { value: "new", icon: Sparkles },
  { value: "popular", icon: Crown },
];
const timeEntries: Entry<string>[] = [
  { value: "morning", icon: Sunrise },
  { value: "day", icon: Sun },
  { value: "evening", icon: CloudSun },
  { value: "night", icon: Moon },
  { value: "any", icon: AnyTime },
];
const audioEntries: (Entry<AudioFilter> & { text: string })[] = [
  { value: "has", text: "with audio", icon: Volume2 },
  { value: "none", text: "silent", icon: VolumeX },
];

const titleCase = (text: string) => text.replace(/\b\w/g, (c) => c.toUpperCase());

function FilterEntry({
  label,
  icon: Icon,
  chosen,
  onPress,
}: {
  label: string;
  icon: LucideIcon | null;
  chosen: boolean;
  onPress(): void;
}) {
  return (
    <button type="button" className="library__entry" aria-pressed={chosen} onClick={onPress}>
      {Icon ? <Icon size={15} fill={chosen ? "currentColor" : "none"} aria-hidden /> : null}
      {label}
    </button>
  );
}

function Group({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="library__group" role="group" aria-label={label}>
      <p className="library__group-label">{label}</p>
      {children}
    </div>
  );
}

type Choice = "place" | "mood" | "time" | "audio";

const sortedLists = new WeakMap<readonly CatalogVideo[], Map<LibrarySort, CatalogVideo[]>>();

/** The catalog in this sort; the same list while the catalog stays the same. */
function sortedOnce(videos: readonly CatalogVideo[], sort: LibrarySort): CatalogVideo[] {
  let bySort = sortedLists.get(videos);
  if (!bySort) sortedLists.set(videos, (bySort = new Map()));
  let sorted = bySort.get(sort);
  if (!sorted) bySort.set(sort, (sorted = sortVideos(videos, sort)));
  return sorted;
}

export function LibraryPage() {
  const videos = useAtomValue(catalogVideosAtom);
  const catalogError = useAtomValue(catalogErrorAtom);
  const favorites = useAtomValue(favoriteVideoIdsAtom);
  const toggleFavorite = useSetAtom(toggleFavoriteAtom);
  const [filters, setFilters] = useState<LibraryFilters>(defaultLibraryFilters);
  const [openIndex, setOpenIndex] = useState<number | null>(null);
  const [results, setResults] = useState<HTMLDivElement | null>(null);

  // Sorted once per catalog and sort, across visits of the page; a filter
  // change only filters that list (a stable sort then a filter gives the same
  // list as the other way round).
  const sorted = useMemo(() => sortedOnce(videos, filters.sort), [videos, filters.sort]);
  // Marking a favourite changes the list only while the list shows favourites.
  const favoritesShown = filters.showFavorites ? favorites : undefined;
  const filtered = useMemo(
    () => filterVideos(sorted, filters, favoritesShown),
    [sorted, filters, favoritesShown],
  );
  usePrefetchThumbnailTints(
    useMemo(() => filtered.map((video) => video.thumbnailPath), [filtered]),
  );
  const openers = useMemo(() => filtered.map((_, i) => () => setOpenIndex(i)), [filtered]);

  const set = useCallback(
    (change: Partial<LibraryFilters>) => setFilters((f) => ({ ...f, ...change })),
    [],
  );
  // A second press on the chosen entry clears the choice.
  const choose = (field: Choice, value: string) =>
    setFilters((f) => ({ ...f, [field]: f[field] === value ? null : value }));
  const filterFromDetail = (field: "place" | "mood" | "time" | "quality") => (value: string) => {
    set({ [field]: value });
    setOpenIndex(null);
  };

  const count = filtered.length;
  return (
    <section className="library" aria-labelledby="library-title">
      <h1 id="library-title" className="library__title">
        Library
      </h1>
      <div className="library__body">
        <aside className="library__sidebar" aria-label="Filters">
          <Group label="Sort">
            {sortEntries.map(({ value, icon }) => (
              <FilterEntry
                key={value}
                label={titleCase(value)}
                icon={icon}
                chosen={filters.sort === value}
                onPress={() => set({ sort: value })}
              />
            ))}
          </Group>
          <div className="library__group">
            <FilterEntry
              label="Favorites"
              icon={Star}
              chosen={filters.showFavorites}
              onPress={() => set({ showFavorites: !filters.showFavorites })}
            />
          </div>
          <Group label="Place">
            {placeValues.map(({ value, icon }) => (
              <FilterEntry
                key={value}
                label={titleCase(value)}
                icon={icon}
                chosen={filters.place === value}
                onPress={() => choose("place", value)}
              />
            ))}
          </Group>
          <Group label="Mood">
            {moodValues.map(({ value, icon }) => (
              <FilterEntry
                key={value}
                label={titleCase(value)}
                icon={icon}
                chosen={filters.mood === value}
                onPress={() => choose("mood", value)}
              />
            ))}
          </Group>
          <Group label="Time">
            {timeEntries.map(({ value, icon }) => (
              <FilterEntry
                key={value}
                label={titleCase(value)}
                icon={icon}
                chosen={filters.time === value}
                onPress={() => choose("time", value)}
              />
            ))}
          </Group>
          <Group label="Audio">
            {audioEntries.map(({ value, text, icon }) => (
              <FilterEntry
                key={value}
                label={titleCase(text)}
                icon={icon}
                chosen={filters.audio === value}
                onPress={() => choose("audio", value)}
              />
            ))}
          </Group>
        </aside>
        <div className="library__results" ref={setResults}>
          <p className="library__count" aria-live="polite">
            {count} {count === 1 ? "video" : "videos"}
          </p>
          {catalogError !== null ? (
            <CatalogErrorView />
          ) : count === 0 ? (
            <p className="library__empty">No videos match your filters</p>
          ) : (
            <ZoneProvider root={results}>
              <WindowedGrid
                items={filtered}
                scroller={results}
                render={(video, i) => (
                  <VideoCard
                    key={video.id}
                    video={video}
                    isFavorite={favorites.has(video.id)}
                    onClick={openers[i]}
                    onToggleFavorite={toggleFavorite}
                  />
                )}
              />
            </ZoneProvider>
          )}
        </div>
      </div>
      <VideoDetailModal
        videos={filtered}
        currentIndex={openIndex ?? 0}
        isOpen={openIndex !== null}
        isFavorite={
          openIndex !== null &&
          filtered[openIndex] !== undefined &&
          favorites.has(filtered[openIndex].id)
        }
        onClose={() => setOpenIndex(null)}
        onIndexChange={setOpenIndex}
        onToggleFavorite={toggleFavorite}
        onFilterByPlace={filterFromDetail("place")}
        onFilterByMood={filterFromDetail("mood")}
        onFilterByTime={filterFromDetail("time")}
        onFilterByQuality={filterFromDetail("quality")}
      />
    </section>
  );
}
