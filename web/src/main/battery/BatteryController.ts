// Applies the battery rules to the wallpaper window and its sound. One per
// mounted hook; it keeps the hide state between changes.
import type { useStore } from "jotai";
import { Events } from "../../shared/events";
import { emitTo } from "../../shared/ipc/event";
import { findWindow } from "../../shared/ipc/window";
import type { AudioStateMessage } from "../../shared/wallpaperProtocol";
import { WindowLabels } from "../../shared/windowLabels";
import {
  batteryAudioState,
  decideVisibility,
  type AudioInputs,
  type HideState,
  type VisibilityInputs,
} from "./rules";
import { wallpaperHiddenByBatteryAtom } from "./settings";

type AtomStore = ReturnType<typeof useStore>;

const WALLPAPER = WindowLabels.wallpaper;
const TAG = "[battery]";

export interface BatteryBridge {
  findWindow(label: string): Promise<{ show(): Promise<void>; hide(): Promise<void> } | null>;
  emitTo(label: string, event: string, payload: AudioStateMessage): Promise<void>;
}

export const shellBatteryBridge: BatteryBridge = { findWindow, emitTo };

export class BatteryController {
  private hideState: HideState = "none";

  constructor(
    private readonly store: AtomStore,
    private readonly bridge: BatteryBridge = shellBatteryBridge,
  ) {}

  /** Runs the visibility rule; resolves when the window step (if any) has ended. */
  async applyVisibility(inputs: VisibilityInputs): Promise<void> {
    const step = decideVisibility(this.hideState, inputs);
    this.hideState = step.hideState;
    if (step.hiddenByBattery !== null)
      this.store.set(wallpaperHiddenByBatteryAtom, step.hiddenByBattery);
    if (!step.window) return;
    const op = step.window;
    try {
      const win = await this.bridge.findWindow(WALLPAPER);
      if (!win) return;
      await (op === "show" ? win.show() : win.hide());
    } catch (error) {
      console.error(`${TAG} wallpaper ${op} failed:`, error);
    }
  }

  /** Sends the wallpaper its audio state; call only while the wallpaper is active. */
  async applyAudio(inputs: AudioInputs): Promise<void> {
    try {
      await this.bridge.emitTo(WALLPAPER, Events.setWallpaperAudio, batteryAudioState(inputs));
    } catch (error) {
      console.error(`${TAG} SET_WALLPAPER_AUDIO failed:`, error);
    }
  }
}
