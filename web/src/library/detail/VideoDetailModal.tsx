// A catalog video in a large card over a dimmed, tinted backdrop: its preview
// in a seamless loop, its tags, the actions on it and the way to its
// neighbours in the list. Its states belong to the modal, not to a video:
// stepping to another video keeps a running action's state.
import { useAtom, useAtomValue, useSetAtom, useStore } from "jotai";
import { Pause, Play, Star, Volume2, VolumeX } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { isNowPlayingBarShownAtom } from "../../main/nowPlaying";
import { muteFlagAtom, toggleMuteAtom, volumeAtom } from "../../main/playback/state";
import { detailPreviewAudibleAtom } from "../../main/sharedState";
import {
  currentVideoAtom,
  wallpaperActiveAtom,
  wallpaperPreparingAtom,
  wallpaperPreviewVideoIdAtom,
} from "../../main/wallpaper/state";
import { wallpaperControllerFor } from "../../main/wallpaper/useWallpaper";
import { sleep } from "../../shared/timing";
import type { CatalogVideo } from "../catalog/types";
import { downloadedVideosAtom, downloadsFor, isVideoDownloaded } from "../downloads/downloads";
import { useCrossfadeLoop } from "../preview/useCrossfadeLoop";
import { useReducedMotion } from "../preview/useReducedMotion";
import { DetailFrame, NOW_PLAYING_BAR_HEIGHT, useDetailKeys } from "./DetailFrame";
import { formatCount, formatDuration } from "./format";
import { useModalStack } from "./modalStack";
import { useSetUserWallpaper } from "./setWallpaperPort";
import { VideoDetailActions, type DownloadState, type PreviewState } from "./VideoDetailActions";
import { VideoTagChips, type TagFilterInputs } from "./VideoTagChips";
import "./detail.css";

export interface VideoDetailModalProps extends TagFilterInputs {
  videos: readonly CatalogVideo[];
  currentIndex: number;
  isOpen: boolean;
  isFavorite: boolean;
  hasNowPlayingBarOverride?: boolean;
  onClose(): void;
  onIndexChange(index: number): void;
  onToggleFavorite(id: string): void;
}

/** Fade length of the preview loop, seconds. */
const LOOP_FADE_S = 1;

const isNotAllowed = (error: unknown) =>
  error instanceof DOMException && error.name === "NotAllowedError";

function remoteSourceOf(video: CatalogVideo): string {
  return video.previewPath || video.wallpaperPath || video.filePath || "";
}

interface ForVideo {
  videoId: string;
  src: string;
}

export function VideoDetailModal(props: VideoDetailModalProps) {
  const { videos, currentIndex, isOpen, isFavorite, onClose, onIndexChange, onToggleFavorite } =
    props;
  const video: CatalogVideo | undefined = videos[currentIndex];
  const store = useStore();
  const downloads = downloadsFor(store);
  const controller = wallpaperControllerFor(store);
  const setUserWallpaper = useSetUserWallpaper();
  const reducedMotion = useReducedMotion();
  const isTopmost = useModalStack(isOpen && video !== undefined);

  const wallpaperActive = useAtomValue(wallpaperActiveAtom);
  const currentVideo = useAtomValue(currentVideoAtom);
  const previewVideoId = useAtomValue(wallpaperPreviewVideoIdAtom);
  const wallpaperPreparing = useAtomValue(wallpaperPreparingAtom);
  const downloadedVideos = useAtomValue(downloadedVideosAtom);
  const volume = useAtomValue(volumeAtom);
  const [muteFlag] = useAtom(muteFlagAtom);
  const toggleMute = useSetAtom(toggleMuteAtom);
  const setAudible = useSetAtom(detailPreviewAudibleAtom);
  const barShown = useAtomValue(isNowPlayingBarShownAtom);

  // The modal's own states, kept across videos and openings.
  const [isPlaying, setIsPlaying] = useState(false);
  const [step, setStep] = useState<{ direction: -1 | 0 | 1; isStep: boolean }>({
    direction: 0,
    isStep: false,
  });
  const [downloadState, setDownloadState] = useState<DownloadState>("idle");
  const [previewState, setPreviewState] = useState<PreviewState>("idle");
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [removing, setRemoving] = useState(false);
  const [cachedClip, setCachedClip] = useState<ForVideo | null>(null);
  const [fallback, setFallback] = useState<ForVideo | null>(null);
  const triedSources = useRef<{ videoId: string | null; tried: Set<string> }>({
    videoId: null,
    tried: new Set(),
  });
  const lookedUpLocal = useRef<string | null>(null);

  const firstRef = useRef<HTMLVideoElement>(null);
  const secondRef = useRef<HTMLVideoElement>(null);
  const dialogRef = useRef<HTMLDivElement>(null);
  const loop = useCrossfadeLoop(firstRef, secondRef, {
    fadeDuration: LOOP_FADE_S,
    enabled: isOpen && isPlaying,
  });
  const videoId = video?.id ?? null;

  const elements = () => {
    const pair = [firstRef.current, secondRef.current] as const;
    return { front: pair[loop.frontIndex], partner: pair[loop.frontIndex === 0 ? 1 : 0] };
  };

  // A cached preview clip replaces the remote source of the video it was found for.
  useEffect(() => {
    setCachedClip(null);
    setFallback(null);
    triedSources.current = { videoId, tried: new Set() };
    if (!isOpen || videoId === null) return;
    let wanted = true;
    void downloads.findCachedPreviewClip(videoId).then((src) => {
      if (wanted && src) setCachedClip({ videoId, src });
    });
    return () => {
      wanted = false;
    };
  }, [videoId, isOpen, downloads]);

  const downloaded = video ? isVideoDownloaded(downloadedVideos, video.id) : false;
  // A file already on disk is recorded, once per video while open.
  useEffect(() => {
    if (!isOpen) {
      lookedUpLocal.current = null;
      return;
    }
    if (!video || downloaded || lookedUpLocal.current === video.id) return;
    lookedUpLocal.current = video.id;
    void downloads.getLocalVideoSrc(video);
  }, [isOpen, video, downloaded, downloads]);

  // The confirmation to remove a download never outlives the modal.
  useEffect(() => {
    if (!isOpen) setConfirmDelete(false);
  }, [isOpen]);

  const source =
    (fallback?.videoId === videoId ? fallback.src : null) ??
    (cachedClip?.videoId === videoId ? cachedClip.src : null) ??
    (video ? remoteSourceOf(video) : "");

  // New elements or a new source start from the first element.
  const { reset } = loop;
  useEffect(() => {
    if (isOpen) reset();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isOpen, source]);

  const wallpaperShowing = wallpaperActive && (previewVideoId ?? currentVideo?.id ?? null) !== null;
  const muted = muteFlag || wallpaperShowing;
  const frontVolume = muted ? 0 : volume;

  useEffect(() => {
    const { front, partner } = elements();
    for (const element of [front, partner]) if (element) element.muted = muted;
    if (front) front.volume = frontVolume;
    if (partner && !loop.crossfading) partner.volume = 0;
  });

  const audible = isOpen && video !== undefined && video.hasAudio && !wallpaperShowing;
  useEffect(() => {
    setAudible(audible);
  }, [audible, setAudible]);
  useEffect(() => () => setAudible(false), [setAudible]);

  // Re-read on the next frame after any play or pause of either element.
  const frame = useRef<number | null>(null);
  const rereadPlaying = () => {
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    frame.current = requestAnimationFrame(() => {
      frame.current = null;
      const { front, partner } = elements();
      const frontPlaying = front !== null && !front.paused && !front.ended;
      const partnerPlaying = loop.loop.isCrossfading && partner !== null && !partner.paused;
      setIsPlaying(frontPlaying || partnerPlaying);
    });
  };
  useEffect(
    () => () => {
      if (frame.current !== null) cancelAnimationFrame(frame.current);
    },
    [],
  );

  const togglePlay = () => {
    const { front, partner } = elements();
    if (!front) return;
    const crossfading = loop.loop.isCrossfading;
    if (isPlaying) {
      front.pause();
      if (crossfading) partner?.pause();
      return;
    }
    front.play().catch((error) => {
      if (!isNotAllowed(error)) console.error("[modal] play failed:", error);
    });
    if (crossfading) {
      partner?.play().catch((error) => {
        if (!isNotAllowed(error)) console.error("[modal] secondary play failed:", error);
      });
    }
  };

  const onFrontError = () => {
    if (!video) return;
    const tried = triedSources.current;
    // Each source is tried at most once for the shown video, the first one included.
    tried.tried.add(source);
    const next =
      source !== video.previewPath && video.previewPath ? video.previewPath : video.filePath;
    if (!next || next === source || tried.tried.has(next)) return;
    tried.tried.add(next);
    console.warn("[VideoDetailModal] Falling back:", video.id, next);
    setFallback({ videoId: video.id, src: next });
  };

  const hasPrevious = currentIndex > 0;
  const hasNext = currentIndex < videos.length - 1;
  const stepBy = (direction: -1 | 1) => {
    if (direction < 0 ? !hasPrevious : !hasNext) return;
    setStep({ direction, isStep: true });
    onIndexChange(currentIndex + direction);
  };
  const close = () => {
    setStep({ direction: 0, isStep: false });
    onClose();
  };

  useDetailKeys(isOpen, isTopmost, dialogRef, { close, step: stepBy, onSpace: togglePlay });

  if (!isOpen || !video) return null;

  const bottom = (props.hasNowPlayingBarOverride ?? barShown) ? NOW_PLAYING_BAR_HEIGHT : 0;
  const slide = step.isStep && !reducedMotion;
  const cardMotion = slide
    ? {
        initial: { x: 80 * step.direction, opacity: 0 },
        animate: { x: 0, opacity: 1 },
        exit: { x: -80 * step.direction, opacity: 0 },
        transition: { duration: 0.25, ease: "easeOut" as const },
      }
    : {
        initial: { opacity: 0, scale: 0.94, y: 8 },
        animate: { opacity: 1, scale: 1, y: 0 },
        exit: { opacity: 0 },
        transition: reducedMotion
          ? { duration: 0.01 }
          : { type: "spring" as const, stiffness: 400, damping: 30 },
      };
  const { front } = { front: loop.frontIndex };
  const mediaProps = (index: 0 | 1) => {
    const isFront = index === front;
    return {
      ref: index === 0 ? firstRef : secondRef,
      className: "video-detail__video",
      src: source || undefined,
      playsInline: true,
      preload: "auto" as const,
      muted,
      autoPlay: isFront,
      poster: isFront ? video.thumbnailPath || undefined : undefined,
      style: {
        opacity: isFront ? 1 : 0,
        visibility: isFront ? ("visible" as const) : ("hidden" as const),
      },
      "data-front": isFront || undefined,
      onPlay: rereadPlaying,
      onPause: rereadPlaying,
      onEnded: rereadPlaying,
      onLoadedData: (event: React.SyntheticEvent<HTMLVideoElement>) => {
        if (isFront) event.currentTarget.volume = frontVolume;
      },
      onError: isFront ? onFrontError : undefined,
    };
  };

  return (
    <DetailFrame
      dialogRef={dialogRef}
      label={video.title}
      isTopmost={isTopmost}
      bottom={bottom}
      thumbnailUrl={video.thumbnailPath}
      itemId={video.id}
      cardMotion={cardMotion}
      hasPrevious={hasPrevious}
      hasNext={hasNext}
      onStep={stepBy}
      onClose={close}
    >
      <div className="video-detail__media" onClick={togglePlay}>
        <video {...mediaProps(0)} />
        <video {...mediaProps(1)} />
        <div className="video-detail__play-layer" aria-hidden>
          {isPlaying ? <Pause size={40} /> : <Play size={40} />}
        </div>
        <span className="video-detail__badge video-detail__badge--left">10s Preview</span>
        {video.hasAudio ? (
          <button
            type="button"
            className="video-detail__mute"
            title={muteFlag ? "Unmute" : "Mute"}
            aria-label={muteFlag ? "Unmute preview" : "Mute preview"}
            onClick={(event) => {
              event.stopPropagation();
              toggleMute();
            }}
          >
            {muteFlag ? <VolumeX size={16} aria-hidden /> : <Volume2 size={16} aria-hidden />}
          </button>
        ) : (
          <span className="video-detail__badge video-detail__badge--right">No Audio</span>
        )}
      </div>
      <div className="video-detail__body">
        <div className="video-detail__title-row">
          <h2 className="video-detail__title">{video.title}</h2>
          <button
            type="button"
            className="video-detail__favorite"
            aria-label={isFavorite ? "Remove from favorites" : "Add to favorites"}
            aria-pressed={isFavorite}
            onClick={() => onToggleFavorite(video.id)}
          >
            <Star size={18} fill={isFavorite ? "currentColor" : "none"} aria-hidden />
          </button>
        </div>
        {video.description ? (
          <p className="video-detail__description">{video.description}</p>
        ) : null}
        <hr className="video-detail__divider" />
        <VideoTagChips video={video} filters={props} />
        <p className="video-detail__meta">
          <span>{formatDuration(video.duration)}</span>
          <span>{formatCount(video.downloads)}</span>
          <span>4K</span>
        </p>
        <VideoDetailActions
          video={video}
          states={{
            downloadState,
            previewState,
            confirmDelete,
            removing,
            setDownloadState,
            setPreviewState,
            setConfirmDelete,
            setRemoving,
          }}
          actions={{
            wallpaperActive,
            currentVideoId: currentVideo?.id ?? null,
            wallpaperPreviewVideoId: previewVideoId,
            wallpaperPreparing,
            downloaded,
            tryWallpaperVideo: (v) => controller.tryWallpaperVideo(v),
            stopWallpaperPreview: controller.stopWallpaperPreview,
            stopWallpaper: () => controller.stopWallpaper(),
            setUserWallpaper,
            deleteDownload: downloads.deleteDownload,
            wait: sleep,
          }}
        />
        <p className="video-detail__hint">
          <kbd>←</kbd> <kbd>→</kbd> to navigate · <kbd>Space</kbd> to play/pause · <kbd>Esc</kbd> to
          close
        </p>
      </div>
    </DetailFrame>
  );
}
