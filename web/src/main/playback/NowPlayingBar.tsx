// The bottom bar of the main window: what the wallpaper plays, with previous
// and next, the wallpaper button, the volume and the overlay button. It also
// hosts the playback sync, so it stays mounted while hidden.
import { useAtomValue, useSetAtom, useStore } from "jotai";
import { Clock, Layers, Play, SkipBack, SkipForward, Square } from "lucide-react";
import { type ReactNode, useRef } from "react";
import { useNavigate } from "react-router";
import { playbackCurrentItemId, playlistOfPlayback } from "../../engine/rotation";
import {
  activeEntryIdAtom,
  baseConfigAtom,
  playlistPlaybackAtom,
  requestPlaylistStep,
  scheduleConfigAtom,
} from "../../engine/state";
import { isNowPlayingBarShownAtom } from "../nowPlaying";
import { useOverlay } from "../overlay/useOverlay";
import { formatAccelerator, useDisplayPlatform } from "../shortcuts/accelerator";
import { shortcutMapAtom } from "../shortcuts/table";
import { overlayActiveAtom } from "../sharedState";
import { wallpaperControllerFor } from "../wallpaper/useWallpaper";
import { activeYouTubeVideoAtom, currentVideoAtom, wallpaperActiveAtom } from "../wallpaper/state";
import { ProgressBar } from "./ProgressBar";
import { playbackIsLiveAtom, volumeAtom } from "./state";
import { usePlaybackSync } from "./usePlaybackSync";
import { VolumeSlider } from "./VolumeSlider";
import "./nowPlayingBar.css";

interface ShownItem {
  title?: string;
  description?: string;
  thumbnail?: string;
  isYouTube: boolean;
}

/** Title and shortcut on two lines; without a shortcut only the title, unless always asked. */
function tooltip(label: string, shortcut: string, always = false): string {
  return shortcut || always ? `${label}\n${shortcut}` : label;
}

function BarButton({
  label,
  hint,
  onClick,
  children,
  className,
}: {
  label: string;
  hint: string;
  onClick: () => void;
  children: ReactNode;
  className?: string;
}) {
  return (
    <button
      type="button"
      className={className ?? "now-playing__button"}
      aria-label={label}
      title={hint}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

export function NowPlayingBar() {
  const store = useStore();
  const { seek } = usePlaybackSync();
  const navigate = useNavigate();
  const barShown = useAtomValue(isNowPlayingBarShownAtom);
  const overlayActive = useAtomValue(overlayActiveAtom);
  const wallpaperActive = useAtomValue(wallpaperActiveAtom);
  const video = useAtomValue(currentVideoAtom);
  const youtube = useAtomValue(activeYouTubeVideoAtom);
  const live = useAtomValue(playbackIsLiveAtom);
  const volume = useAtomValue(volumeAtom);
  const setVolume = useSetAtom(volumeAtom);
  const record = useAtomValue(playlistPlaybackAtom);
  const base = useAtomValue(baseConfigAtom);
  const schedule = useAtomValue(scheduleConfigAtom);
  const activeEntryId = useAtomValue(activeEntryIdAtom);
  const shortcuts = useAtomValue(shortcutMapAtom);
  const platform = useDisplayPlatform();
  const { toggleOverlay } = useOverlay();

  const shown = barShown && !overlayActive;
  // Kept while hidden, so the bar does not blank out as it fades.
  const lastItem = useRef<ShownItem>({ isYouTube: false });
  if (shown) {
    lastItem.current = youtube
      ? {
          title: youtube.title || undefined,
          description: youtube.channelName || undefined,
          thumbnail: youtube.thumbnailUrl || undefined,
          isYouTube: true,
        }
      : {
          title: video?.title || undefined,
          description: video?.description || undefined,
          thumbnail: video?.thumbnailPath || undefined,
          isYouTube: false,
        };
  }
  const item = lastItem.current;

  const isYouTube = youtube !== null;
  const seekBar = shown && !live && isYouTube && wallpaperActive;
  const volumeDisabled = !isYouTube && !video?.hasAudio;
  const stepping = (record?.videoIds.length ?? 0) > 1;
  const playlistId = playlistOfPlayback(record, base, schedule);
  const itemId = playbackCurrentItemId(record);
  const keys = (id: keyof typeof shortcuts) => {
    const accelerator = shortcuts[id];
    return accelerator ? formatAccelerator(accelerator, platform) : "";
  };

  const title = item.title ?? "";
  return (
    <div className="now-playing" data-shown={shown ? "" : undefined} aria-hidden={!shown}>
      <div className="now-playing__inner">
        {seekBar ? <ProgressBar onSeek={seek} /> : null}
        <div className="now-playing__item">
          {item.thumbnail ? (
            <img className="now-playing__thumb" src={item.thumbnail} alt="" />
          ) : (
            <div className="now-playing__thumb" />
          )}
          <div className="now-playing__text">
            <div className="now-playing__title-row">
              {playlistId && itemId ? (
                <button
                  type="button"
                  className="now-playing__title now-playing__title--link"
                  title="Open in playlist"
                  onClick={() =>
                    void navigate("/playlists", {
                      state: { openPlaylistId: playlistId, scrollToVideoId: itemId },
                    })
                  }
                >
                  {title}
                </button>
              ) : (
                <span className="now-playing__title">{title}</span>
              )}
              {live && wallpaperActive ? <span className="now-playing__live">Live</span> : null}
              {activeEntryId ? (
                <Clock size={12} className="now-playing__schedule" aria-label="Schedule" />
              ) : null}
            </div>
            {item.description ? (
              <div className="now-playing__subtitle">{item.description}</div>
            ) : null}
          </div>
        </div>
        <div className="now-playing__controls">
          {stepping ? (
            <BarButton
              label="Previous"
              hint={tooltip("Previous", keys("prevTrack"))}
              onClick={() => requestPlaylistStep(store, -1)}
            >
              <SkipBack size={16} aria-hidden />
            </BarButton>
          ) : null}
          <BarButton
            className="now-playing__wallpaper"
            label={wallpaperActive ? "Stop wallpaper" : "Apply wallpaper"}
            hint={tooltip(
              wallpaperActive ? "Stop wallpaper" : "Apply wallpaper",
              keys("playPause"),
              true,
            )}
            onClick={() => void wallpaperControllerFor(store).toggleWallpaper()}
          >
            {wallpaperActive ? <Square size={14} aria-hidden /> : <Play size={14} aria-hidden />}
          </BarButton>
          {stepping ? (
            <BarButton
              label="Next"
              hint={tooltip("Next", keys("nextTrack"))}
              onClick={() => requestPlaylistStep(store, 1)}
            >
              <SkipForward size={16} aria-hidden />
            </BarButton>
          ) : null}
          <span className="now-playing__divider" />
          <VolumeSlider
            volume={volume}
            onVolumeChange={setVolume}
            disabled={volumeDisabled}
            muteShortcutText={keys("toggleMute")}
          />
          <span className="now-playing__divider" />
          <BarButton
            className={
              overlayActive
                ? "now-playing__button now-playing__button--active"
                : "now-playing__button"
            }
            label="Overlay"
            hint={tooltip("Overlay", keys("openOverlay"))}
            onClick={() => void toggleOverlay()}
          >
            <Layers size={16} aria-hidden />
          </BarButton>
        </div>
      </div>
    </div>
  );
}
