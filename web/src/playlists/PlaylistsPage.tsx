// The Playlists page: every playlist as a card, newest first; a card opens
// its editor, and new playlists start there.
import { useAtomValue, useStore } from "jotai";
import { ListVideo, Plus } from "lucide-react";
import { useEffect, useMemo, useState, type KeyboardEvent } from "react";
import { useLocation, useNavigate } from "react-router";
import { createPlaylist, type Playlist } from "../engine/records";
import { baseConfigAtom, playlistsAtom, youtubeItemsAtom } from "../engine/state";
import { catalogVideosAtom } from "../library/catalog/state";
import {
  isBlankPlaylist,
  playlistCardLabel,
  playlistTitle,
  sortPlaylists,
  videoCountText,
} from "./model";
import { PlaylistCover } from "./PlaylistCover";
import { PlaylistDetailModal } from "./PlaylistDetailModal";
import type { YouTubeItemDetailView } from "./youtubeDetail";
import "./playlists.css";

/** With this many playlists the "New" button moves beside the heading. */
const TILE_LIMIT = 8;

interface OpenEditor {
  id: string;
  isNew: boolean;
}

interface ArrivalState {
  openPlaylistId?: unknown;
  scrollToVideoId?: unknown;
}

export function PlaylistsPage({
  YouTubeItemDetail,
}: {
  /** The YouTube page's detail view, for the editor's YouTube items. */
  YouTubeItemDetail?: YouTubeItemDetailView;
} = {}) {
  const store = useStore();
  const playlists = useAtomValue(playlistsAtom);
  const base = useAtomValue(baseConfigAtom);
  const catalog = useAtomValue(catalogVideosAtom);
  const youtube = useAtomValue(youtubeItemsAtom);
  const location = useLocation();
  const navigate = useNavigate();
  const [open, setOpen] = useState<OpenEditor | null>(null);
  const [scrollTo, setScrollTo] = useState<string | null>(null);

  // Arriving from the now-playing bar or the tray: open that playlist once,
  // then forget the request so a reload does not reopen it.
  const arrival = location.state as ArrivalState | null;
  useEffect(() => {
    if (!arrival || typeof arrival.openPlaylistId !== "string") return;
    setOpen({ id: arrival.openPlaylistId, isNew: false });
    setScrollTo(typeof arrival.scrollToVideoId === "string" ? arrival.scrollToVideoId : null);
    void navigate(location.pathname, { replace: true, state: {} });
  }, [arrival, location.pathname, navigate]);

  const sorted = useMemo(() => sortPlaylists(playlists), [playlists]);
  const visible = sorted.filter((p) => !(open?.isNew && open.id === p.id && isBlankPlaylist(p)));

  const create = () => {
    const made = createPlaylist();
    store.set(playlistsAtom, (list) => [made, ...list]);
    setScrollTo(null);
    setOpen({ id: made.id, isNew: true });
  };

  // A new playlist left without a name or items is not kept.
  const leave = (deleted: boolean) => {
    if (open?.isNew && !deleted) {
      const left = store.get(playlistsAtom).find((p) => p.id === open.id);
      if (left && isBlankPlaylist(left))
        store.set(playlistsAtom, (list) => list.filter((p) => p.id !== left.id));
    }
  };

  const isActive = (p: Playlist) => base.mode === "playlist" && base.playlistId === p.id;
  return (
    <section className="playlists page" aria-labelledby="playlists-title">
      <header className="playlists__header">
        <h1 id="playlists-title" className="page__title">
          Playlists
        </h1>
        {visible.length >= TILE_LIMIT ? (
          <button type="button" className="btn btn--small btn--primary" onClick={create}>
            <Plus size={14} aria-hidden /> New
          </button>
        ) : null}
      </header>
      {visible.length === 0 ? (
        <div className="playlists__empty">
          <ListVideo size={40} aria-hidden />
          <p className="playlists__empty-title">No playlists yet</p>
          <p>Bundle videos the way you like, and call them up by time or mood.</p>
          <button type="button" className="btn btn--primary" onClick={create}>
            Create your first playlist
          </button>
        </div>
      ) : (
        <div className="playlists__grid">
          {visible.map((p) => (
            <PlaylistCard
              key={p.id}
              playlist={p}
              active={isActive(p)}
              onOpen={() => {
                setScrollTo(null);
                setOpen({ id: p.id, isNew: false });
              }}
            >
              <PlaylistCover videoIds={p.videoIds} catalog={catalog} youtube={youtube} />
            </PlaylistCard>
          ))}
          {visible.length < TILE_LIMIT ? (
            <button type="button" className="playlists__new-tile" onClick={create}>
              <Plus size={20} aria-hidden />
              New playlist
            </button>
          ) : null}
        </div>
      )}
      {open ? (
        <PlaylistDetailModal
          playlists={sorted}
          playlistId={open.id}
          isNew={open.isNew}
          scrollToVideoId={scrollTo}
          onNavigate={(id) => {
            leave(false);
            setScrollTo(null);
            setOpen({ id, isNew: false });
          }}
          YouTubeItemDetail={YouTubeItemDetail}
          onClose={(deleted) => {
            leave(deleted);
            setOpen(null);
            setScrollTo(null);
          }}
        />
      ) : null}
    </section>
  );
}

function PlaylistCard({
  playlist,
  active,
  onOpen,
  children,
}: {
  playlist: Playlist;
  active: boolean;
  onOpen(): void;
  children: React.ReactNode;
}) {
  const onKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== "Enter" && event.key !== " ") return;
    event.preventDefault();
    onOpen();
  };
  return (
    <div
      role="button"
      tabIndex={0}
      className="playlist-card"
      data-active={active || undefined}
      aria-label={playlistCardLabel(playlist)}
      onClick={onOpen}
      onKeyDown={onKey}
    >
      {children}
      <div className="playlist-card__text">
        <span className="playlist-card__name">{playlistTitle(playlist)}</span>
        <span className="playlist-card__count">{videoCountText(playlist.videoIds.length)}</span>
      </div>
    </div>
  );
}
