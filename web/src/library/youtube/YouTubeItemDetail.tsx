// A saved YouTube video in the detail frame of the library: its thumbnail,
// links to the video and its channel, and the actions on it.
import { useAtomValue } from "jotai";
import { LoaderCircle, Trash2, UserRound } from "lucide-react";
import { useEffect, useRef, useState, type MouseEvent } from "react";
import { isNowPlayingBarShownAtom } from "../../main/nowPlaying";
import { openUrl } from "../../shared/ipc/opener";
import { DetailFrame, NOW_PLAYING_BAR_HEIGHT, useDetailKeys } from "../detail/DetailFrame";
import { useModalStack } from "../detail/modalStack";
import { openableChannelUrl, youtubeThumbnailFallback } from "./links";
import type { YouTubeVideoItem } from "./types";
import "../detail/detail.css";
import "./youtube.css";

export interface YouTubeItemDetailProps {
  videos: readonly YouTubeVideoItem[];
  currentIndex: number;
  isOpen: boolean;
  isActive: boolean;
  hasNowPlayingBarOverride?: boolean;
  onClose(): void;
  onIndexChange(index: number): void;
  onSetWallpaper(item: YouTubeVideoItem): Promise<void>;
  onDelete(item: YouTubeVideoItem): Promise<void>;
}

/** Opens the link in the default browser; the web view stays where it is. */
function inBrowser(url: string) {
  return (event: MouseEvent) => {
    event.preventDefault();
    openUrl(url).catch((error: unknown) => console.warn("[youtube] opening a link failed:", error));
  };
}

const Spinner = () => <LoaderCircle className="video-detail__spin" size={15} aria-hidden />;

export function YouTubeItemDetail(props: YouTubeItemDetailProps) {
  const { videos, currentIndex, isOpen, isActive, onClose, onIndexChange } = props;
  const item: YouTubeVideoItem | undefined = videos[currentIndex];
  const isTopmost = useModalStack(isOpen && item !== undefined);
  const barShown = useAtomValue(isNowPlayingBarShownAtom);
  const dialogRef = useRef<HTMLDivElement>(null);
  const [direction, setDirection] = useState<-1 | 0 | 1>(0);
  const [running, setRunning] = useState<"set" | "stop" | null>(null);
  const [confirmRemove, setConfirmRemove] = useState(false);

  // The confirmation never outlives the detail.
  useEffect(() => {
    if (!isOpen) setConfirmRemove(false);
  }, [isOpen]);

  const hasPrevious = currentIndex > 0;
  const hasNext = currentIndex < videos.length - 1;
  const stepBy = (step: -1 | 1) => {
    if (step < 0 ? !hasPrevious : !hasNext) return;
    setDirection(step);
    onIndexChange(currentIndex + step);
  };
  const close = () => {
    setDirection(0);
    onClose();
  };

  useDetailKeys(isOpen, isTopmost, dialogRef, { close, step: stepBy });

  if (!isOpen || !item) return null;

  const setOrStop = async () => {
    setRunning(isActive ? "stop" : "set");
    try {
      await props.onSetWallpaper(item);
    } catch {
      // The wallpaper control reports its own failures.
    } finally {
      setRunning(null);
    }
  };
  const remove = async () => {
    setConfirmRemove(false);
    await props.onDelete(item);
    close();
  };

  const bottom = (props.hasNowPlayingBarOverride ?? barShown) ? NOW_PLAYING_BAR_HEIGHT : 0;
  const channelUrl = item.channelName ? openableChannelUrl(item.channelUrl) : null;
  const cardMotion = {
    initial: direction ? { x: 80 * direction, opacity: 0 } : { opacity: 0, scale: 0.94, y: 8 },
    animate: { x: 0, opacity: 1, scale: 1, y: 0 },
    exit: direction ? { x: -80 * direction, opacity: 0 } : { opacity: 0 },
    transition: { type: "spring" as const, stiffness: 400, damping: 30 },
  };

  return (
    <DetailFrame
      dialogRef={dialogRef}
      label={item.title}
      isTopmost={isTopmost}
      bottom={bottom}
      thumbnailUrl={item.thumbnailUrl}
      itemId={item.id}
      cardMotion={cardMotion}
      hasPrevious={hasPrevious}
      hasNext={hasNext}
      onStep={stepBy}
      onClose={close}
    >
      <div className="video-detail__media yt-detail__media" data-active={isActive || undefined}>
        <img
          className="yt-detail__thumb"
          src={item.thumbnailUrl}
          alt=""
          onLoad={youtubeThumbnailFallback}
          onError={youtubeThumbnailFallback}
        />
        {isActive ? (
          <span className="video-detail__badge video-detail__badge--left yt-detail__playing">
            <span className="yt-dot" aria-hidden />
            Playing as Wallpaper
          </span>
        ) : null}
      </div>
      <div className="video-detail__body">
        <div className="video-detail__title-row">
          <h2 className="video-detail__title">
            <a href={item.url} onClick={inBrowser(item.url)}>
              {item.title}
            </a>
          </h2>
        </div>
        {item.channelName ? (
          <p className="yt-detail__channel">
            <UserRound size={14} aria-hidden />
            {channelUrl ? (
              <a href={channelUrl} onClick={inBrowser(channelUrl)}>
                {item.channelName}
              </a>
            ) : (
              <span>{item.channelName}</span>
            )}
          </p>
        ) : null}
        <div className="video-detail__actions">
          <div className="video-detail__buttons">
            <button
              type="button"
              className={`btn video-detail__main-btn ${isActive ? "btn--subdued" : "btn--primary"}`}
              disabled={running !== null}
              onClick={() => void setOrStop()}
            >
              {running === "set" ? (
                <>
                  <Spinner />
                  Setting...
                </>
              ) : running === "stop" ? (
                <>
                  <Spinner />
                  Stopping...
                </>
              ) : isActive ? (
                "Remove Wallpaper"
              ) : (
                "Set as Wallpaper"
              )}
            </button>
            <div className="yt-detail__remove">
              <button
                type="button"
                className="yt-detail__remove-btn"
                title="Remove video"
                aria-label="Remove video"
                onClick={() => setConfirmRemove(true)}
              >
                <Trash2 size={16} aria-hidden />
              </button>
              {confirmRemove ? (
                <div
                  className="video-detail__confirm yt-detail__confirm"
                  role="alertdialog"
                  aria-labelledby="remove-video-title"
                >
                  <h3 id="remove-video-title">Remove video?</h3>
                  <p>This will remove it from your YouTube list.</p>
                  <div className="video-detail__confirm-buttons">
                    <button
                      type="button"
                      className="btn btn--small btn--danger"
                      onClick={() => void remove()}
                    >
                      Remove
                    </button>
                  </div>
                </div>
              ) : null}
            </div>
          </div>
        </div>
        <p className="video-detail__hint">
          <kbd>←</kbd> <kbd>→</kbd> to navigate · <kbd>Esc</kbd> to close
        </p>
      </div>
    </DetailFrame>
  );
}
