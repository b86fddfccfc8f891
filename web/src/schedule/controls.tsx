// The pickers and rotation controls the schedule and Base editors share with
// the playlist editor. They reach these editors through a context, so the
// playlist editor's own components can be put in; until then the plain
// stand-ins below serve.
import { useAtomValue } from "jotai";
import { Check, ListVideo } from "lucide-react";
import { createContext, useContext, type ComponentType, type ReactNode } from "react";
import { useNavigate } from "react-router";
import { playlistsAtom, youtubeItemsAtom } from "../engine/state";
import {
  playModeOptions,
  playlistRotationPresets,
  rotationLabel,
  type PlayMode,
  type Playlist,
  type RotationPreset,
  type RotationUnitValue,
} from "../engine/records";
import type { PlayableVideo } from "../engine/rotation";
import { periodAtTime, periodLabels } from "../engine/timeOfDay";
import { locationSource } from "../engine/hooks";
import { catalogVideosAtom } from "../library/catalog/state";
import { AppModal, ModalDescription, ModalTitle } from "../main/dialogs/AppModal";
import { OptionSelect } from "../settings/OptionSelect";
import { thumbnailOf, videoCountLabel } from "./rules";

export interface VideoPickerProps {
  heading?: string;
  selectedId: string | null;
  /** Reports the chosen video; the owner closes the picker. */
  onSelect(video: PlayableVideo): void;
  /** A clock time whose period's videos are recommended first. */
  recommendFor?: string;
  onClose(): void;
}

export interface PlaylistPickerProps {
  heading?: string;
  selectedId: string | null;
  onSelect(id: string): void;
  onClose(): void;
}

export interface RotationIntervalControlProps {
  minutes: number;
  onChange(minutes: number): void;
  presets?: readonly RotationPreset[];
  max?: number;
  units?: readonly RotationUnitValue[];
}

export interface PlayModeControlProps {
  playMode: PlayMode;
  rotationMinutes: number;
  onPlayModeChange(mode: PlayMode): void;
  onRotationMinutesChange(minutes: number): void;
}

export interface PlaylistCoverProps {
  playlist: Playlist;
}

export interface SharedControls {
  VideoPicker: ComponentType<VideoPickerProps>;
  PlaylistPicker: ComponentType<PlaylistPickerProps>;
  RotationIntervalControl: ComponentType<RotationIntervalControlProps>;
  PlayModeControl: ComponentType<PlayModeControlProps>;
  PlaylistCover: ComponentType<PlaylistCoverProps>;
}

// ---- stand-ins

function PickerFrame({
  heading,
  onClose,
  footer,
  children,
}: {
  heading: string;
  onClose(): void;
  footer?: ReactNode;
  children: ReactNode;
}) {
  return (
    <AppModal open onOpenChange={(open) => !open && onClose()} className="dialog picker">
      <header className="dialog__header">
        <ModalTitle className="dialog__title">{heading}</ModalTitle>
      </header>
      <ModalDescription className="sr-only">{heading}</ModalDescription>
      <div className="picker__body">{children}</div>
      <footer className="dialog__footer">
        {footer}
        <button type="button" className="btn btn--subdued" onClick={onClose}>
          Cancel
        </button>
      </footer>
    </AppModal>
  );
}

function VideoTiles({
  title,
  videos,
  selectedId,
  onSelect,
}: {
  title: ReactNode;
  videos: readonly PlayableVideo[];
  selectedId: string | null;
  onSelect(video: PlayableVideo): void;
}) {
  if (videos.length === 0) return null;
  return (
    <section className="picker__section">
      <h3 className="picker__section-title">{title}</h3>
      <div className="picker__tiles">
        {videos.map((video) => (
          <button
            key={video.id}
            type="button"
            className="picker__tile"
            aria-pressed={video.id === selectedId}
            data-video-id={video.id}
            onClick={() => onSelect(video)}
          >
            <img src={thumbnailOf(video)} alt="" className="picker__thumb" />
            <span className="picker__tile-title">{video.title}</span>
            {video.id === selectedId ? <Check size={14} aria-hidden /> : null}
          </button>
        ))}
      </div>
    </section>
  );
}

function StandInVideoPicker({
  heading = "Select a video",
  selectedId,
  onSelect,
  recommendFor,
  onClose,
}: VideoPickerProps) {
  const catalog = [...useAtomValue(catalogVideosAtom)].sort((a, b) => b.popularity - a.popularity);
  const youtube = useAtomValue(youtubeItemsAtom);
  const period = recommendFor ? periodAtTime(locationSource.location(), recommendFor) : null;
  const suits = (v: { timeOfDay: string }) => v.timeOfDay === period || v.timeOfDay === "any";
  const recommended = period ? catalog.filter(suits) : [];
  const rest = period ? catalog.filter((v) => !suits(v)) : catalog;
  const tiles = { selectedId, onSelect };
  return (
    <PickerFrame heading={heading} onClose={onClose}>
      {period ? (
        <VideoTiles
          title={`Recommended for ${periodLabels[period]}`}
          videos={recommended}
          {...tiles}
        />
      ) : null}
      <VideoTiles title="All videos" videos={rest} {...tiles} />
      <VideoTiles title="YouTube" videos={youtube} {...tiles} />
    </PickerFrame>
  );
}

function StandInPlaylistPicker({
  heading = "Select a playlist",
  selectedId,
  onSelect,
  onClose,
}: PlaylistPickerProps) {
  const navigate = useNavigate();
  const playlists = [...useAtomValue(playlistsAtom)].sort((a, b) =>
    b.createdAt.localeCompare(a.createdAt),
  );
  const manage = () => {
    onClose();
    void navigate("/playlists");
  };
  return (
    <PickerFrame
      heading={heading}
      onClose={onClose}
      footer={
        <button type="button" className="btn btn--subdued" onClick={manage}>
          Manage playlists
        </button>
      }
    >
      {playlists.length === 0 ? (
        <div className="picker__empty">
          <p>No playlists yet</p>
          <button type="button" className="btn btn--primary" onClick={manage}>
            New playlist
          </button>
        </div>
      ) : (
        <ul className="picker__list">
          {playlists.map((playlist) => (
            <li key={playlist.id}>
              <button
                type="button"
                className="picker__row"
                aria-pressed={playlist.id === selectedId}
                onClick={() => {
                  onSelect(playlist.id);
                  onClose();
                }}
              >
                <ListVideo
                  size={16}
                  aria-hidden
                  fill={playlist.id === selectedId ? "currentColor" : "none"}
                />
                <span className="picker__row-name">{playlist.name || "Untitled playlist"}</span>
                <span className="picker__row-count">
                  {videoCountLabel(playlist.videoIds.length)}
                </span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </PickerFrame>
  );
}

function StandInRotationIntervalControl({
  minutes,
  onChange,
  presets = playlistRotationPresets,
}: RotationIntervalControlProps) {
  const known = presets.some((p) => p.minutes === minutes);
  return (
    <select
      aria-label="Rotation interval"
      className="rotation-select"
      value={minutes}
      onChange={(event) => onChange(Number(event.currentTarget.value))}
    >
      {known ? null : <option value={minutes}>{rotationLabel(minutes, presets)}</option>}
      {presets.map((preset) => (
        <option key={preset.minutes} value={preset.minutes}>
          {preset.label}
        </option>
      ))}
    </select>
  );
}

function StandInPlayModeControl({
  playMode,
  rotationMinutes,
  onPlayModeChange,
  onRotationMinutesChange,
}: PlayModeControlProps) {
  const { RotationIntervalControl } = useSharedControls();
  return (
    <div className="play-mode-control">
      <OptionSelect
        ariaLabel="Play mode"
        value={playMode}
        placeholder="Select mode"
        minWidthRem={10}
        options={playModeOptions.map((o) => ({
          value: o.mode,
          label: o.label,
          description: o.description,
        }))}
        onChange={onPlayModeChange}
      />
      <RotationIntervalControl minutes={rotationMinutes} onChange={onRotationMinutesChange} />
    </div>
  );
}

function StandInPlaylistCover({ playlist }: PlaylistCoverProps) {
  const catalog = useAtomValue(catalogVideosAtom);
  const youtube = useAtomValue(youtubeItemsAtom);
  const first = playlist.videoIds[0];
  const video = first
    ? (catalog.find((v) => v.id === first) ?? youtube.find((v) => v.id === first))
    : undefined;
  return video ? (
    <img src={thumbnailOf(video)} alt="" className="playlist-cover" />
  ) : (
    <span className="playlist-cover playlist-cover--empty">
      <ListVideo size={20} aria-hidden />
    </span>
  );
}

export const standInControls: SharedControls = {
  VideoPicker: StandInVideoPicker,
  PlaylistPicker: StandInPlaylistPicker,
  RotationIntervalControl: StandInRotationIntervalControl,
  PlayModeControl: StandInPlayModeControl,
  PlaylistCover: StandInPlaylistCover,
};

export const SharedControlsContext = createContext<SharedControls>(standInControls);

export function useSharedControls(): SharedControls {
  return useContext(SharedControlsContext);
}
