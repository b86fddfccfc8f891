// What the wallpaper does on battery, as pure decisions.
import type { PowerSource } from "../../shared/commands";
import type { AudioStateMessage } from "../../shared/wallpaperProtocol";

export type HideState = "none" | "hidden";

export interface VisibilityInputs {
  power: PowerSource;
  /** The stored behaviour: "off" hides, "continue" keeps playing. */
  behavior: string;
  wallpaperActive: boolean;
}

export interface VisibilityStep {
  hideState: HideState;
  /** What to do with the wallpaper window, if anything. */
  window: "show" | "hide" | null;
  /** The new value of the hidden-by-battery flag, or null to leave it. */
  hiddenByBattery: boolean | null;
}

const onBattery = (power: PowerSource) => power === "battery";

export function decideVisibility(hideState: HideState, inputs: VisibilityInputs): VisibilityStep {
  const unchanged: VisibilityStep = { hideState, window: null, hiddenByBattery: null };
  // A stopped wallpaper's window was emptied and hidden by the stop: showing
  // it again would put a black window on the desktop.
  if (!inputs.wallpaperActive) return { hideState: "none", window: null, hiddenByBattery: false };
  if (!onBattery(inputs.power) || inputs.behavior === "continue") {
    return hideState === "hidden"
      ? { hideState: "none", window: "show", hiddenByBattery: false }
      : unchanged;
  }
  if (inputs.behavior !== "off" || hideState === "hidden") return unchanged;
  return { hideState: "hidden", window: "hide", hiddenByBattery: true };
}

export interface AudioInputs {
  power: PowerSource;
  batteryMute: boolean;
  volume: number;
  muteFlag: boolean;
}

export function batteryAudioState({
  power,
  batteryMute,
  volume,
  muteFlag,
}: AudioInputs): AudioStateMessage {
  const muted = (onBattery(power) && batteryMute) || muteFlag || volume === 0;
  return { volume, muted };
}
