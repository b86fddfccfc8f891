// The first view of the main window: a hero of catalog videos starting with
// the wallpaper's, and cards for the Base and the coming schedules.
import { useAtomValue, useSetAtom } from "jotai";
import { useEffect, useMemo, useState, type ComponentType } from "react";
import { locationSource } from "../engine/hooks";
import {
  baseConfigAtom,
  playlistsAtom,
  scheduleConfigAtom,
  youtubeItemsAtom,
} from "../engine/state";
import { currentPeriod } from "../engine/timeOfDay";
import { CatalogErrorView } from "../library/catalog/CatalogErrorView";
import { catalogErrorAtom, catalogVideosAtom } from "../library/catalog/state";
import { VideoDetailModal } from "../library/detail/VideoDetailModal";
import { favoriteVideoIdsAtom, toggleFavoriteAtom } from "../library/page/favorites";
import { currentVideoAtom } from "../main/wallpaper/state";
import { EditBaseModal as EditBase } from "../schedule/EditBaseModal";
import { HeroCarousel } from "./HeroCarousel";
import { BaseCard, ScheduleCard } from "./HomeCards";
import { baseSummary, heroSlides, upcomingSchedules } from "./model";
import "./home.css";

export interface EditBaseModalProps {
  open: boolean;
  onClose(): void;
}

function usePeriod(): string {
  const [place, setPlace] = useState(() => locationSource.location());
  useEffect(() => locationSource.subscribe(() => setPlace(locationSource.location())), []);
  return currentPeriod(place, new Date());
}

export function HomePage({
  EditBaseModal = EditBase,
}: {
  EditBaseModal?: ComponentType<EditBaseModalProps>;
}) {
  const catalog = useAtomValue(catalogVideosAtom);
  const catalogError = useAtomValue(catalogErrorAtom);
  const current = useAtomValue(currentVideoAtom);
  const base = useAtomValue(baseConfigAtom);
  const playlists = useAtomValue(playlistsAtom);
  const schedule = useAtomValue(scheduleConfigAtom);
  const youtube = useAtomValue(youtubeItemsAtom);
  const favorites = useAtomValue(favoriteVideoIdsAtom);
  const toggleFavorite = useSetAtom(toggleFavoriteAtom);
  const period = usePeriod();

  const [index, setIndex] = useState(0);
  const [detail, setDetail] = useState<number | null>(null);
  const [editingBase, setEditingBase] = useState(false);

  const slides = useMemo(() => heroSlides(current, catalog, period), [current, catalog, period]);
  // Not as time passes: when the page is shown and when its inputs change.
  const upcoming = useMemo(
    () => upcomingSchedules(schedule.entries, playlists, catalog, youtube, new Date()),
    [schedule, playlists, catalog, youtube],
  );

  if (catalogError !== null) {
    return (
      <section className="home home--error">
        <h1 className="sr-only">Home</h1>
        <CatalogErrorView />
      </section>
    );
  }
  const shownDetail = detail !== null ? slides[detail] : undefined;
  return (
    <section className="home">
      <h1 className="sr-only">Home</h1>
      <HeroCarousel
        slides={slides}
        index={index}
        onIndexChange={setIndex}
        onPreview={setDetail}
        aside={
          <>
            <BaseCard summary={baseSummary(base, playlists)} onEdit={() => setEditingBase(true)} />
            <ScheduleCard rows={upcoming} />
          </>
        }
      />
      <VideoDetailModal
        videos={slides}
        currentIndex={detail ?? 0}
        isOpen={shownDetail !== undefined}
        isFavorite={shownDetail !== undefined && favorites.has(shownDetail.id)}
        onClose={() => setDetail(null)}
        onIndexChange={(i) => {
          setDetail(i);
          setIndex(i);
        }}
        onToggleFavorite={toggleFavorite}
      />
      <EditBaseModal open={editingBase} onClose={() => setEditingBase(false)} />
    </section>
  );
}
