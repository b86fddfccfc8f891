// The order of a playlist rotation and how often it moves on.
import { ArrowDownNarrowWide, Shuffle } from "lucide-react";
import {
  PLAYLIST_ROTATION_MAX,
  playModeOptions,
  playlistRotationPresets,
  type PlayMode,
} from "../engine/records";
import { RotationIntervalControl } from "./RotationIntervalControl";

const icons = { "sort-ascending": ArrowDownNarrowWide, shuffle: Shuffle } as const;

export function PlayModeControl({
  playMode,
  rotationMinutes,
  onPlayModeChange,
  onRotationMinutesChange,
}: {
  playMode: PlayMode | null;
  rotationMinutes: number;
  onPlayModeChange(mode: PlayMode): void;
  onRotationMinutesChange(minutes: number): void;
}) {
  const chosen = playModeOptions.find((o) => o.mode === playMode);
  const Icon = chosen ? icons[chosen.icon] : null;
  return (
    <div className="play-mode-control">
      <div className="play-mode-control__mode">
        {Icon ? <Icon size={16} aria-hidden /> : null}
        <select
          aria-label="Play mode"
          value={playMode ?? ""}
          onChange={(event) => onPlayModeChange(event.target.value as PlayMode)}
        >
          {chosen ? null : (
            <option value="" disabled>
              Select mode
            </option>
          )}
          {playModeOptions.map((o) => (
            <option key={o.mode} value={o.mode}>
              {o.label}
            </option>
          ))}
        </select>
      </div>
      {chosen ? <p className="play-mode-control__description">{chosen.description}</p> : null}
      <RotationIntervalControl
        minutes={rotationMinutes}
        onChange={onRotationMinutesChange}
        presets={playlistRotationPresets}
        max={PLAYLIST_ROTATION_MAX}
      />
    </div>
  );
}
