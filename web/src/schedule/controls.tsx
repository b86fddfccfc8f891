// The pickers and rotation controls the schedule and Base editors share with
// the playlist editor, reached through a context so tests can put in their own.
import { useAtomValue } from "jotai";
import { createContext, useContext, type ComponentType } from "react";
import { youtubeItemsAtom } from "../engine/state";
import type { PlayMode, Playlist, RotationPreset, RotationUnitValue } from "../engine/records";
import { resolveVideoById, type PlayableVideo } from "../engine/rotation";
import { catalogVideosAtom } from "../library/catalog/state";
import { PlayModeControl } from "../playlists/PlayModeControl";
import { PlaylistCover } from "../playlists/PlaylistCover";
import { PlaylistPicker } from "../playlists/PlaylistPicker";
import { RotationIntervalControl } from "../playlists/RotationIntervalControl";
import { VideoPicker } from "../playlists/VideoPicker";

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

// The playlist editor's own controls, shaped for these editors.
function ScheduleVideoPicker({
  heading,
  selectedId,
  onSelect,
  recommendFor,
  onClose,
}: VideoPickerProps) {
  const catalog = useAtomValue(catalogVideosAtom);
  const youtube = useAtomValue(youtubeItemsAtom);
  const pick = (id: string) => {
    const video = resolveVideoById(id, catalog, youtube);
    if (video) onSelect(video);
  };
  return (
    <VideoPicker
      open
      heading={heading}
      selection={{ mode: "single", selectedId, onSelect: pick }}
      recommendationTime={recommendFor}
      onClose={onClose}
    />
  );
}

function SchedulePlaylistPicker(props: PlaylistPickerProps) {
  return <PlaylistPicker open {...props} />;
}

function SchedulePlaylistCover({ playlist }: PlaylistCoverProps) {
  const catalog = useAtomValue(catalogVideosAtom);
  const youtube = useAtomValue(youtubeItemsAtom);
  return <PlaylistCover videoIds={playlist.videoIds} catalog={catalog} youtube={youtube} />;
}

export const playlistControls: SharedControls = {
  VideoPicker: ScheduleVideoPicker,
  PlaylistPicker: SchedulePlaylistPicker,
  RotationIntervalControl,
  PlayModeControl,
  PlaylistCover: SchedulePlaylistCover,
};

export const SharedControlsContext = createContext<SharedControls>(playlistControls);

export function useSharedControls(): SharedControls {
  return useContext(SharedControlsContext);
}
