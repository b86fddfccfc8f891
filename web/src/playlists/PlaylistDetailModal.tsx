// The playlist editor: a full-window dialog to name, fill, order, play and
// delete one playlist, stepping sideways through the others.
import {
  DndContext,
  KeyboardSensor,
  PointerSensor,
  closestCenter,
  useSensor,
  useSensors,
  type DragEndEvent,
} from "@dnd-kit/core";
import {
  SortableContext,
  sortableKeyboardCoordinates,
  verticalListSortingStrategy,
} from "@dnd-kit/sortable";
import { useAtomValue, useSetAtom, useStore } from "jotai";
import { ChevronLeft, ChevronRight, Play, Plus, Trash2, X } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { systemRecordEnv, type Playlist } from "../engine/records";
import {
  isYouTubeItem,
  playbackCurrentItemId,
  playlistOfPlayback,
  resolveVideoById,
} from "../engine/rotation";
import {
  baseConfigAtom,
  playlistPlaybackAtom,
  playlistsAtom,
  requestPlaylistJump,
  scheduleConfigAtom,
  youtubeItemsAtom,
} from "../engine/state";
import { catalogVideosAtom } from "../library/catalog/state";
import type { CatalogVideo } from "../library/catalog/types";
import { useModalStack } from "../library/detail/modalStack";
import { VideoDetailModal } from "../library/detail/VideoDetailModal";
import { favoriteVideoIdsAtom, toggleFavoriteAtom } from "../library/page/favorites";
import { isNowPlayingBarShownAtom } from "../main/nowPlaying";
import { activeYouTubeVideoAtom, wallpaperActiveAtom } from "../main/wallpaper/state";
import {
  PLAYLIST_NAME_MAX,
  itemKeys,
  moveItem,
  playFromIndex,
  toggleItem,
  updatePlaylist,
  videoCountText,
} from "./model";
import { DeletePlaylistDialog, PlayAsBaseDialog } from "./PlaylistDialogs";
import { PlaylistItemRow } from "./PlaylistItemRow";
import { VideoPicker } from "./VideoPicker";
import { youTubeItemActions, type YouTubeItemDetailView } from "./youtubeDetail";
import { YouTubeItemDetail as SavedYouTubeDetail } from "../library/youtube/YouTubeItemDetail";
import type { YouTubeVideoItem } from "../library/youtube/types";

const SCROLL_DELAY_MS = 300;

const isTextTarget = (target: EventTarget | null) =>
  target instanceof HTMLElement &&
  (target.tagName === "INPUT" || target.tagName === "TEXTAREA" || target.isContentEditable);

export interface PlaylistDetailModalProps {
  /** The playlists in the order the page shows them. */
  playlists: readonly Playlist[];
  playlistId: string;
  isNew: boolean;
  scrollToVideoId: string | null;
  onNavigate(playlistId: string): void;
  /** `deleted` when it closes because the playlist was deleted. */
  onClose(deleted: boolean): void;
  YouTubeItemDetail?: YouTubeItemDetailView;
}

type Detail =
  | { kind: "catalog"; videos: CatalogVideo[]; index: number }
  | { kind: "youtube"; videos: YouTubeVideoItem[]; index: number };

type Nested = "picker" | "play" | "delete" | null;

export function PlaylistDetailModal(props: PlaylistDetailModalProps) {
  const { playlists, playlistId, isNew, scrollToVideoId, onNavigate, onClose } = props;
  const YouTubeItemDetail = props.YouTubeItemDetail ?? SavedYouTubeDetail;
  const playlist = playlists.find((p) => p.id === playlistId);
  const isTopmost = useModalStack(playlist !== undefined);
  const barAtOpening = useRef(useAtomValue(isNowPlayingBarShownAtom)).current;
  const [nested, setNested] = useState<Nested>(null);
  const [detail, setDetail] = useState<Detail | null>(null);
  const [slide, setSlide] = useState<-1 | 0 | 1>(0);

  const index = playlists.findIndex((p) => p.id === playlistId);
  const previous = index > 0 ? playlists[index - 1] : undefined;
  const next = index >= 0 && index < playlists.length - 1 ? playlists[index + 1] : undefined;
  const go = (target: Playlist | undefined, direction: -1 | 1) => {
    if (!target) return;
    setSlide(direction);
    onNavigate(target.id);
  };

  const keyState = useRef({ isTopmost, blocked: false, go, onClose, previous, next });
  keyState.current = {
    isTopmost,
    blocked: nested !== null || detail !== null,
    go,
    onClose,
    previous,
    next,
  };
  useEffect(() => {
    if (!playlist) return;
    const onKey = (event: KeyboardEvent) => {
      const s = keyState.current;
      if (!s.isTopmost || s.blocked || event.defaultPrevented) return;
      if (event.key === "Escape") {
        event.preventDefault();
        s.onClose(false);
      } else if (event.key === "ArrowLeft" || event.key === "ArrowRight") {
        if (isTextTarget(event.target) || isTextTarget(document.activeElement)) return;
        event.preventDefault();
        if (event.key === "ArrowLeft") s.go(s.previous, -1);
        else s.go(s.next, 1);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [playlist]);

  if (!playlist) return null;
  return createPortal(
    <div className="playlist-modal" data-above-bar={barAtOpening || undefined}>
      <div className="playlist-modal__backdrop" onClick={() => onClose(false)} />
      <NavArrow label="Previous playlist" shown={!!previous} onPress={() => go(previous, -1)}>
        <ChevronLeft size={22} aria-hidden />
      </NavArrow>
      <div
        key={playlist.id}
        role="dialog"
        aria-modal="true"
        aria-label={playlist.name || "Untitled playlist"}
        className="playlist-modal__panel"
        data-slide={slide === 0 ? undefined : slide === 1 ? "from-right" : "from-left"}
      >
        <PlaylistEditor
          playlist={playlist}
          isNew={isNew}
          scrollToVideoId={scrollToVideoId}
          nested={nested}
          setNested={setNested}
          onOpenDetail={setDetail}
          onDeleted={() => onClose(true)}
        />
        <button
          type="button"
          className="playlist-modal__close"
          aria-label="Close"
          onClick={() => onClose(false)}
        >
          <X size={18} aria-hidden />
        </button>
      </div>
      <NavArrow label="Next playlist" shown={!!next} onPress={() => go(next, 1)}>
        <ChevronRight size={22} aria-hidden />
      </NavArrow>
      {detail?.kind === "catalog" ? (
        <CatalogDetail
          videos={detail.videos}
          index={detail.index}
          onIndexChange={(index) => setDetail({ ...detail, index })}
          onClose={() => setDetail(null)}
        />
      ) : null}
      {detail?.kind === "youtube" ? (
        <YouTubeDetail
          view={YouTubeItemDetail}
          videos={detail.videos}
          index={detail.index}
          barShown={barAtOpening}
          onIndexChange={(index) => setDetail({ ...detail, index })}
          onClose={() => setDetail(null)}
        />
      ) : null}
    </div>,
    document.body,
  );
}

function NavArrow({
  label,
  shown,
  onPress,
  children,
}: {
  label: string;
  shown: boolean;
  onPress(): void;
  children: React.ReactNode;
}) {
  if (!shown) return <span className="playlist-modal__nav" aria-hidden />;
  return (
    <button type="button" className="playlist-modal__nav" aria-label={label} onClick={onPress}>
      {children}
    </button>
  );
}

interface DetailProps<T> {
  videos: T[];
  index: number;
  onIndexChange(index: number): void;
  onClose(): void;
}

function CatalogDetail({ videos, index, onIndexChange, onClose }: DetailProps<CatalogVideo>) {
  const favorites = useAtomValue(favoriteVideoIdsAtom);
  const toggleFavorite = useSetAtom(toggleFavoriteAtom);
  const video = videos[index];
  return (
    <VideoDetailModal
      videos={videos}
      currentIndex={index}
      isOpen
      isFavorite={video !== undefined && favorites.has(video.id)}
      onClose={onClose}
      onIndexChange={onIndexChange}
      onToggleFavorite={toggleFavorite}
    />
  );
}

function YouTubeDetail({
  view: View,
  videos,
  index,
  barShown,
  onIndexChange,
  onClose,
}: DetailProps<YouTubeVideoItem> & { view: YouTubeItemDetailView; barShown: boolean }) {
  const store = useStore();
  // Followed so the view knows when its item starts or stops playing.
  useAtomValue(wallpaperActiveAtom);
  useAtomValue(activeYouTubeVideoAtom);
  const actions = youTubeItemActions(store);
  const item = videos[index];
  return (
    <View
      videos={videos}
      currentIndex={index}
      isOpen
      isActive={item !== undefined && actions.isPlaying(item)}
      hasNowPlayingBarOverride={barShown}
      onClose={onClose}
      onIndexChange={onIndexChange}
      onSetWallpaper={actions.setWallpaper}
      onDelete={actions.remove}
    />
  );
}

function PlaylistEditor({
  playlist,
  isNew,
  scrollToVideoId,
  nested,
  setNested,
  onOpenDetail,
  onDeleted,
}: {
  playlist: Playlist;
  isNew: boolean;
  scrollToVideoId: string | null;
  nested: Nested;
  setNested(nested: Nested): void;
  onOpenDetail(detail: Detail): void;
  onDeleted(): void;
}) {
  const store = useStore();
  const catalog = useAtomValue(catalogVideosAtom);
  const youtube = useAtomValue(youtubeItemsAtom);
  const record = useAtomValue(playlistPlaybackAtom);
  const base = useAtomValue(baseConfigAtom);
  const schedule = useAtomValue(scheduleConfigAtom);
  const wallpaperActive = useAtomValue(wallpaperActiveAtom);
  const listRef = useRef<HTMLOListElement>(null);

  const isActive = playlistOfPlayback(record, base, schedule) === playlist.id;
  const playingAsBase = isActive && record?.source === "base";
  const currentItem = isActive ? playbackCurrentItemId(record) : null;
  const ids = playlist.videoIds;
  const keys = useMemo(() => itemKeys(ids), [ids]);
  const videos = useMemo(
    () => ids.map((id) => resolveVideoById(id, catalog, youtube)),
    [ids, catalog, youtube],
  );

  const change = (patch: Partial<Pick<Playlist, "name" | "videoIds">>) =>
    store.set(playlistsAtom, (list) =>
      updatePlaylist(list, playlist.id, patch, systemRecordEnv.nowIso()),
    );

  // Thumbnails of every item, fetched once the editor opens.
  useEffect(() => {
    for (const video of videos) {
      const src = video && (isYouTubeItem(video) ? video.thumbnailUrl : video.thumbnailPath);
      if (src) new Image().src = src;
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [playlist.id]);

  // The row of the video asked for, brought to the middle once.
  useEffect(() => {
    if (!scrollToVideoId) return;
    const timer = setTimeout(() => {
      const row = listRef.current?.querySelector<HTMLElement>(
        `[data-video-id="${CSS.escape(scrollToVideoId)}"]`,
      );
      row?.scrollIntoView?.({ behavior: "smooth", block: "center" });
    }, SCROLL_DELAY_MS);
    return () => clearTimeout(timer);
  }, [scrollToVideoId]);

  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 5 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );
  const onDragEnd = ({ active, over }: DragEndEvent) => {
    if (!over || active.id === over.id) return;
    const from = keys.indexOf(String(active.id));
    const to = keys.indexOf(String(over.id));
    if (from < 0 || to < 0) return;
    change({ videoIds: moveItem(ids, from, to) });
  };

  // Each kind opens its own detail view, browsing the playlist's items of
  // that kind; a repeated item opens at its own place.
  const openRow = (position: number) => {
    const video = videos[position];
    if (!video) return;
    const youtube = isYouTubeItem(video);
    const sameKind = (v: (typeof videos)[number]) => v !== null && isYouTubeItem(v) === youtube;
    const list = videos.filter(sameKind);
    const index = videos.slice(0, position).filter(sameKind).length;
    onOpenDetail(
      youtube
        ? { kind: "youtube", videos: list as YouTubeVideoItem[], index }
        : { kind: "catalog", videos: list as CatalogVideo[], index },
    );
  };

  const playFrom = (id: string) => {
    const target = playFromIndex(store.get(playlistPlaybackAtom), id);
    if (target.kind === "warn") console.warn(target.message, ...target.details);
    else requestPlaylistJump(store, target.index);
  };

  const openPicker = () => setNested("picker");
  return (
    <div className="playlist-editor">
      <input
        className="playlist-editor__name"
        aria-label="Playlist name"
        placeholder={isNew ? "Name this playlist…" : "Rename this playlist…"}
        maxLength={PLAYLIST_NAME_MAX}
        value={playlist.name}
        autoFocus={isNew}
        onChange={(event) => change({ name: event.target.value.slice(0, PLAYLIST_NAME_MAX) })}
      />
      <div className="playlist-editor__actions">
        <button
          type="button"
          className={playingAsBase ? "btn btn--subdued" : "btn btn--primary"}
          disabled={ids.length === 0}
          onClick={() => setNested("play")}
        >
          <Play size={14} aria-hidden /> {playingAsBase ? "Playing as Base" : "Play as Base"}
        </button>
        <button
          type="button"
          className="btn btn--subdued playlist-editor__delete"
          aria-label="Delete playlist"
          title="Delete playlist"
          onClick={() => setNested("delete")}
        >
          <Trash2 size={14} aria-hidden />
        </button>
      </div>
      <div className="playlist-editor__count-row">
        <span className="playlist-editor__count">{videoCountText(ids.length)}</span>
        <button type="button" className="btn btn--small btn--subdued" onClick={openPicker}>
          <Plus size={14} aria-hidden /> Add videos
        </button>
      </div>
      {ids.length === 0 ? (
        <button type="button" className="playlist-editor__empty" onClick={openPicker}>
          Add videos to this playlist
        </button>
      ) : (
        <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
          <SortableContext items={keys} strategy={verticalListSortingStrategy}>
            <ol className="playlist-editor__items" ref={listRef}>
              {ids.map((id, position) => (
                <PlaylistItemRow
                  key={keys[position]}
                  sortKey={keys[position]}
                  videoId={id}
                  video={videos[position]}
                  isPlaying={currentItem === id}
                  isMoving={wallpaperActive}
                  canPlayFrom={isActive}
                  onOpen={() => openRow(position)}
                  onPlayFrom={() => playFrom(id)}
                  onRemove={() => change({ videoIds: ids.filter((other) => other !== id) })}
                />
              ))}
            </ol>
          </SortableContext>
        </DndContext>
      )}
      <p className="playlist-editor__hint">
        <kbd>Esc</kbd> to close · <kbd>←</kbd> <kbd>→</kbd> to browse
      </p>
      <VideoPicker
        open={nested === "picker"}
        heading="Add videos"
        selection={{
          mode: "multiple",
          selectedIds: ids,
          onToggle: (id) => change({ videoIds: toggleItem(ids, id) }),
          onSetSelection: (selected) => change({ videoIds: selected }),
        }}
        onClose={() => setNested(null)}
      />
      <PlayAsBaseDialog
        playlist={playlist}
        open={nested === "play"}
        onClose={() => setNested(null)}
      />
      <DeletePlaylistDialog
        playlist={playlist}
        open={nested === "delete"}
        onCancel={() => setNested(null)}
        onDeleted={() => {
          setNested(null);
          onDeleted();
        }}
      />
    </div>
  );
}
