// The app volume control: a mute button and a 0..100 slider. Shared by the
// now-playing bar and the settings page.
import { useAtomValue, useSetAtom } from "jotai";
import { Volume, Volume1, Volume2, VolumeX } from "lucide-react";
import { useState } from "react";
import { muteFlagAtom, toggleMuteAtom } from "./state";
import "./volumeSlider.css";

export interface VolumeSliderProps {
  volume: number;
  onVolumeChange: (volume: number) => void;
  showTooltip?: boolean;
  /** The slider's width; 64 px unless the class says otherwise. */
  sliderClassName?: string;
  iconSize?: number;
  disabled?: boolean;
  /** Display text of the mute shortcut, when one is set. */
  muteShortcutText?: string;
}

export function volumeIconKind(muted: boolean, volume: number): "muted" | "zero" | "low" | "high" {
  if (muted) return "muted";
  if (volume === 0) return "zero";
  return volume < 0.5 ? "low" : "high";
}

const icons = { muted: VolumeX, zero: Volume, low: Volume1, high: Volume2 };

export function VolumeSlider({
  volume,
  onVolumeChange,
  showTooltip = true,
  sliderClassName,
  iconSize = 18,
  disabled = false,
  muteShortcutText,
}: VolumeSliderProps) {
  const muted = useAtomValue(muteFlagAtom);
  const setMuted = useSetAtom(muteFlagAtom);
  const toggleMute = useSetAtom(toggleMuteAtom);
  const [active, setActive] = useState(false);
  const shown = muted ? 0 : Math.round(volume * 100);
  const label = disabled ? "Silent" : muted ? "Unmute" : "Mute";
  const Icon = icons[volumeIconKind(muted, volume)];
  const tooltip = !disabled && muteShortcutText ? `${label}\n${muteShortcutText}` : label;

  return (
    <div className="volume-slider" data-disabled={disabled ? "" : undefined}>
      <button
        type="button"
        className="volume-slider__mute"
        aria-label={label}
        title={tooltip}
        disabled={disabled}
        onClick={() => {
          if (!disabled) toggleMute();
        }}
      >
        <Icon size={iconSize} aria-hidden />
      </button>
      <div className={`volume-slider__track ${sliderClassName ?? ""}`}>
        <input
          type="range"
          aria-label="Volume"
          min={0}
          max={100}
          step={1}
          value={shown}
          disabled={disabled}
          style={{ "--fill": `${shown}%` } as React.CSSProperties}
          onPointerEnter={() => setActive(true)}
          onPointerLeave={() => setActive(false)}
          onChange={(event) => {
            if (disabled) return;
            if (muted) setMuted(false);
            onVolumeChange(Number(event.currentTarget.value) / 100);
          }}
        />
        {showTooltip && active && !disabled ? (
          <span className="volume-slider__bubble" style={{ left: `${shown}%` }}>
            {shown}
          </span>
        ) : null}
      </div>
    </div>
  );
}
