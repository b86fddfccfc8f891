// The panel's first view: what plays and its transport, or a quick picker
// when nothing does; then the playlist, Base and schedule cards.
import { ListMusic, Play, SkipBack, SkipForward } from "lucide-react";
import { useState } from "react";
import { baseModeLabels, type BaseMode } from "../engine/records";
import { ProgressBar } from "../main/playback/ProgressBar";
import { YouTubeIcon } from "../main/shell/icons";
import type {
  TrayPanelState,
  TrayPlaylistSummary,
  TrayVideoOption,
} from "../shared/trayPanelProtocol";
import { PlayButton, Thumb, VolumeControl } from "./controls";
import type { TrayPanelActions } from "./panelShell";

export type PanelView = "home" | "playlist" | "base" | "schedule";

export interface HomeViewProps {
  state: TrayPanelState;
  actions: TrayPanelActions;
  open(view: PanelView): void;
  shortcutText(actionId: "playPause" | "toggleMute"): string;
}

const capitalised = (text: string | null) =>
  text ? text.charAt(0).toUpperCase() + text.slice(1) : null;

export function baseCardLine(state: TrayPanelState): string {
  const mode = state.baseMode ? (baseModeLabels[state.baseMode as BaseMode] ?? null) : null;
  return [mode, capitalised(state.basePlayMode), state.baseRotationLabel]
    .filter((part) => part)
    .join(" · ");
}

type PickerTab = "Playlists" | "Library" | "YouTube";
const pickerTabs: PickerTab[] = ["Playlists", "Library", "YouTube"];

function PlaylistCover({
  playlist,
  videos,
}: {
  playlist: TrayPlaylistSummary;
  videos: TrayVideoOption[];
}) {
  const thumbs = playlist.videoIds
    .slice(0, 4)
    .map((id) => videos.find((v) => v.id === id)?.thumbnailUrl ?? null)
    .filter((url): url is string => Boolean(url));
  if (thumbs.length === 0) {
    return (
      <span className="tp-cover tp-cover--empty">
        <ListMusic size={22} aria-hidden />
      </span>
    );
  }
  return (
    <span className="tp-cover" data-count={thumbs.length}>
      {thumbs.map((url, i) => (
        <Thumb key={i} url={url} />
      ))}
    </span>
  );
}

function QuickPicker({ state, actions }: Pick<HomeViewProps, "state" | "actions">) {
  const [tab, setTab] = useState<PickerTab>("Playlists");
  const videos = state.videoOptions.filter((v) =>
    tab === "YouTube" ? v.id.startsWith("yt:") : !v.id.startsWith("yt:"),
  );
  const empty = tab === "Playlists" ? state.playlists.length === 0 : videos.length === 0;
  return (
    <section className="tp-picker" aria-label="Quick picker">
      <div role="tablist" className="tp-tabs">
        {pickerTabs.map((name) => (
          <button
            key={name}
            type="button"
            role="tab"
            aria-selected={tab === name}
            className="tp-tab"
            onClick={() => setTab(name)}
          >
            {name}
          </button>
        ))}
      </div>
      <div className="tp-picker__items" data-columns={tab === "Playlists" ? 2 : 3}>
        {empty ? <p className="tp-muted">Nothing here yet</p> : null}
        {tab === "Playlists"
          ? state.playlists.map((playlist) => (
              <button
                key={playlist.id}
                type="button"
                className="tp-pick"
                onClick={() =>
                  actions.send({
                    type: "base_patch",
                    patch: { mode: "playlist", playlistId: playlist.id, enabled: true },
                  })
                }
              >
                <PlaylistCover playlist={playlist} videos={state.videoOptions} />
                <span className="tp-pick__title">{playlist.name || "Untitled"}</span>
              </button>
            ))
          : videos.map((video) => (
              <button
                key={video.id}
                type="button"
                className="tp-pick"
                onClick={() => actions.send({ type: "quick_play_video", videoId: video.id })}
              >
                {video.thumbnailUrl ? (
                  <Thumb url={video.thumbnailUrl} className="tp-pick__thumb" />
                ) : (
                  <span className="tp-pick__thumb tp-thumb--blank">
                    <Play size={16} aria-hidden />
                  </span>
                )}
                <span className="tp-pick__title">{video.title}</span>
              </button>
            ))}
      </div>
    </section>
  );
}

function Hero({ state, actions }: Pick<HomeViewProps, "state" | "actions">) {
  const subtitle =
    state.subtitle ??
    (state.wallpaperActive ? (state.isYouTube ? null : "Playing") : "Ready to play");
  const seekable =
    state.wallpaperActive && state.isYouTube && !state.playbackIsLive && state.playbackDuration > 0;
  return (
    <section className="tp-hero" aria-label="Now playing">
      {state.thumbnailUrl ? (
        <Thumb url={state.thumbnailUrl} className="tp-hero__image" />
      ) : (
        <span className="tp-hero__image tp-hero__placeholder" />
      )}
      <span className="tp-hero__shade" />
      <div className="tp-hero__text">
        <h1 className="tp-hero__title">{state.title ?? "No wallpaper"}</h1>
        <p className="tp-hero__subtitle">
          {state.isYouTube ? <YouTubeIcon size={14} aria-label="YouTube" /> : null}
          {subtitle ? <span>{subtitle}</span> : null}
        </p>
      </div>
      {seekable ? (
        <div className="tp-hero__seek">
          <ProgressBar
            layout="inline"
            currentTime={state.playbackCurrentTime}
            duration={state.playbackDuration}
            isPlaying={state.isPlaying}
            onSeek={(time) => actions.send({ type: "seek_to", time })}
          />
        </div>
      ) : null}
    </section>
  );
}

function Transport({ state, actions, shortcutText }: Omit<HomeViewProps, "open">) {
  const nothingOn = !state.wallpaperActive && state.title === null;
  const inPlaylist = state.playlistId !== null;
  const volume = (
    <VolumeControl
      enabled={state.wallpaperActive && state.volumeEnabled}
      muted={state.isMuted}
      volume={state.volume}
      opensRight={inPlaylist}
      shortcutText={shortcutText("toggleMute")}
      onToggleMute={actions.toggleMute}
      onVolume={actions.setVolume}
    />
  );
  const play = (
    <PlayButton
      active={state.wallpaperActive}
      disabled={nothingOn}
      shortcutText={shortcutText("playPause")}
      onPress={actions.togglePlay}
    />
  );
  return (
    <div className="tp-transport" data-playlist={inPlaylist ? "" : undefined}>
      {volume}
      {inPlaylist ? (
        <>
          <button
            type="button"
            className="tp-round"
            aria-label="Previous"
            title={state.playlistPrevTitle ?? undefined}
            disabled={!state.playlistHasPrev}
            onClick={actions.playlistPrev}
          >
            <SkipBack size={18} aria-hidden />
          </button>
          {play}
          <button
            type="button"
            className="tp-round"
            aria-label="Next"
            title={state.playlistNextTitle ?? undefined}
            disabled={!state.playlistHasNext}
            onClick={actions.playlistNext}
          >
            <SkipForward size={18} aria-hidden />
          </button>
        </>
      ) : (
        play
      )}
    </div>
  );
}

function Card({
  heading,
  onOpen,
  children,
}: {
  heading: string;
  onOpen: () => void;
  children: React.ReactNode;
}) {
  return (
    <button type="button" className="tp-card" onClick={onOpen}>
      <span className="tp-card__heading">{heading}</span>
      {children}
    </button>
  );
}

export function HomeView({ state, actions, open, shortcutText }: HomeViewProps) {
  const nothingOn = !state.wallpaperActive && state.title === null;
  const items = state.playlistItems ?? [];
  const schedules = state.schedules ?? [];
  const more = state.scheduleTotalCount - 2;
  return (
    <div className="tp-home">
      {nothingOn ? (
        <QuickPicker state={state} actions={actions} />
      ) : (
        <>
          <Hero state={state} actions={actions} />
          <Transport state={state} actions={actions} shortcutText={shortcutText} />
        </>
      )}
      {items.length > 0 && !nothingOn ? (
        <Card heading="Playlist" onOpen={() => open("playlist")}>
          <span className="tp-card__line">{state.playlistName ?? `${items.length} items`}</span>
        </Card>
      ) : null}
      <Card heading="Base" onOpen={() => open("base")}>
        <span className="tp-card__line">{baseCardLine(state)}</span>
      </Card>
      {schedules.length > 0 ? (
        <Card heading="Schedule" onOpen={() => open("schedule")}>
          {schedules.slice(0, 2).map((line, i) => (
            <span key={i} className="tp-card__row">
              <span className="tp-card__time">{line.time}</span>
              <span>{line.label || "Untitled"}</span>
            </span>
          ))}
          {more > 0 ? <span className="tp-card__more">{`+${more} more today`}</span> : null}
        </Card>
      ) : null}
      <footer className="tp-footer">
        <button type="button" className="tp-link" onClick={actions.openMain}>
          Open App
        </button>
        <span aria-hidden>·</span>
        <button type="button" className="tp-link" onClick={actions.quit}>
          Quit
        </button>
      </footer>
    </div>
  );
}
