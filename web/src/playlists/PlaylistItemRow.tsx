// One item of the playlist editor: drag handle, thumbnail, title and the
// actions on it; marked while it is the rotation's current item.
import { useSortable } from "@dnd-kit/sortable";
import { CSS } from "@dnd-kit/utilities";
import { GripVertical, Play, Search, X } from "lucide-react";
import type { PlayableVideo } from "../engine/rotation";
import { thumbnailOf } from "./PlaylistCover";

export function PlaylistItemRow({
  sortKey,
  video,
  videoId,
  isPlaying,
  isMoving,
  canPlayFrom,
  onOpen,
  onPlayFrom,
  onRemove,
}: {
  sortKey: string;
  video: PlayableVideo | null;
  videoId: string;
  /** The rotation's current item. */
  isPlaying: boolean;
  /** The wallpaper is showing it. */
  isMoving: boolean;
  canPlayFrom: boolean;
  onOpen(): void;
  onPlayFrom(): void;
  onRemove(): void;
}) {
  const {
    attributes,
    listeners,
    setNodeRef,
    setActivatorNodeRef,
    transform,
    transition,
    isDragging,
  } = useSortable({ id: sortKey });
  const title = video?.title ?? "(missing video)";
  const thumb = video ? thumbnailOf(video) : "";
  return (
    <li
      ref={setNodeRef}
      className="playlist-row"
      data-video-id={videoId}
      data-playing={isPlaying || undefined}
      data-dragging={isDragging || undefined}
      style={{ transform: CSS.Translate.toString(transform), transition }}
    >
      <button
        ref={setActivatorNodeRef}
        type="button"
        className="playlist-row__handle"
        {...attributes}
        {...listeners}
        aria-label={`Reorder ${title}`}
      >
        <GripVertical size={16} aria-hidden />
      </button>
      <button
        type="button"
        className="playlist-row__open"
        disabled={!video}
        onClick={onOpen}
        aria-label={video ? title : undefined}
      >
        <span className="playlist-row__thumb">
          {thumb ? <img src={thumb} alt="" draggable={false} /> : null}
          {isPlaying ? (
            <span className="playlist-row__bars" data-moving={isMoving || undefined}>
              <i />
              <i />
              <i />
              <span className="sr-only">{isMoving ? "Now playing" : "Current playlist item"}</span>
            </span>
          ) : video ? (
            <Search className="playlist-row__zoom" size={18} aria-hidden />
          ) : null}
        </span>
        <span className="playlist-row__text">
          <span className="playlist-row__title">{title}</span>
          {video ? null : <span className="playlist-row__note">Video no longer in library</span>}
        </span>
      </button>
      <span className="playlist-row__actions">
        {canPlayFrom ? (
          <button
            type="button"
            className="playlist-row__action"
            data-tooltip="Play from here"
            aria-label={`Play from ${title}`}
            onClick={onPlayFrom}
          >
            <Play size={14} aria-hidden />
          </button>
        ) : null}
        <button
          type="button"
          className="playlist-row__action"
          data-tooltip="Remove from playlist"
          aria-label={`Remove ${title} from playlist`}
          onClick={onRemove}
        >
          <X size={14} aria-hidden />
        </button>
      </span>
    </li>
  );
}
