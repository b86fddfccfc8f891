import { useStore } from "jotai";
import { LoaderCircle, Star, VolumeX } from "lucide-react";
import { memo, useEffect, useRef, useState, type KeyboardEvent } from "react";
import type { CatalogVideo } from "../catalog/types";
import { formatCount } from "../detail/format";
import { downloadsFor } from "../downloads/downloads";
import { afterPaint } from "./afterPaint";
import { CardPreview, idleCardView, type CardView } from "./cardPreview";
import { previewSchedulerFor } from "./schedulerFor";
import { useZoneWatch } from "./zone";
import "./library.css";

export interface VideoCardProps {
  video: CatalogVideo;
  isFavorite: boolean;
  onClick(): void;
  onToggleFavorite(id: string): void;
}

export const VideoCard = memo(function VideoCard({
  video,
  isFavorite,
  onClick,
  onToggleFavorite,
}: VideoCardProps) {
  const store = useStore();
  const watchZone = useZoneWatch();
  const cardRef = useRef<HTMLDivElement>(null);
  const [view, setView] = useState<CardView>(idleCardView);
  const source = video.hoverPreviewPath || video.previewPath;
  const [preview] = useState(
    () =>
      new CardPreview(video.id, source, video.previewPath, {
        scheduler: previewSchedulerFor(store),
        downloadPreviewClip: downloadsFor(store).downloadPreviewClip,
        onView: setView,
        afterPaint,
      }),
  );

  // The zone goes straight to the preview, which asks for its media element
  // only when the clip is to load or play: a card entering the zone is not
  // rendered again for it.
  useEffect(() => {
    const card = cardRef.current;
    if (!card || !source) return;
    const stopWatching = watchZone(card, (near, top) =>
      near ? preview.enterZone(top) : preview.leaveZone(),
    );
    return () => {
      stopWatching();
      preview.leaveZone();
    };
  }, [watchZone, source, preview]);
  useEffect(() => () => preview.dispose(), [preview]);

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.target !== event.currentTarget || (event.key !== "Enter" && event.key !== " "))
      return;
    event.preventDefault();
    onClick();
  };

  return (
    <div
      ref={cardRef}
      className="video-card"
      role="button"
      tabIndex={0}
      aria-label={video.title}
      data-video-id={video.id}
      data-hovering={view.hovering || undefined}
      onClick={onClick}
      onKeyDown={onKeyDown}
      onMouseEnter={() => preview.hoverStart()}
      onMouseLeave={() => preview.hoverEnd()}
      onFocus={() => preview.hoverStart()}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) preview.hoverEnd();
      }}
    >
      {video.thumbnailPath ? (
        <img
          className="video-card__thumb"
          src={video.thumbnailPath}
          alt=""
          loading="lazy"
          decoding="async"
        />
      ) : null}
      {source && view.withElement ? (
        <video
          ref={preview.attach}
          className="video-card__preview"
          data-visible={view.previewVisible || undefined}
          muted
          playsInline
          preload="none"
          onEnded={preview.onEnded}
        />
      ) : null}
      {/* Made at the first hover, then shown and hidden, never removed: a
          press that starts on one of these layers must still end in a click
          on the card, and the browser drops the click when the pressed node
          has left the page. */}
      {source && view.engaged ? (
        <span
          className="video-card__spinner"
          role="status"
          aria-label="Loading preview"
          hidden={!(view.hovering && !view.previewVisible && !view.previewEnded)}
        >
          <LoaderCircle size={22} aria-hidden />
        </span>
      ) : null}
      {source && view.engaged ? (
        <div className="video-card__ended" hidden={!(view.hovering && view.previewEnded)}>
          Click to play
        </div>
      ) : null}
      <button
        type="button"
        className="video-card__favorite"
        aria-label={isFavorite ? "Remove from favorites" : "Add to favorites"}
        aria-pressed={isFavorite}
        onClick={(event) => {
          event.stopPropagation();
          onToggleFavorite(video.id);
        }}
        onKeyDown={(event) => event.stopPropagation()}
      >
        <Star size={16} fill={isFavorite ? "currentColor" : "none"} aria-hidden />
      </button>
      <div className="video-card__info">
        <span className="video-card__title">{video.title}</span>
        {video.hasAudio ? null : (
          <span className="video-card__silent" role="img" aria-label="Silent">
            <VolumeX size={14} aria-hidden />
          </span>
        )}
        <span className="video-card__count">{formatCount(video.downloads)}</span>
      </div>
    </div>
  );
});
