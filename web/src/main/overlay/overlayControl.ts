// The overlay control of one main page: the controller and the window
// effects, each telling the other what it needs.
import type { useStore } from "jotai";
import type { WallpaperClock } from "../wallpaper/wallpaperBridge";
import type { OverlayBridge, OverlayPorts } from "./overlayBridge";
import { OverlayController } from "./OverlayController";
import { PlaybackWindowEffects } from "./PlaybackWindowEffects";

type AtomStore = ReturnType<typeof useStore>;

export interface OverlayControl {
  controller: OverlayController;
  effects: PlaybackWindowEffects;
}

export function wireOverlayControl(
  store: AtomStore,
  bridge: OverlayBridge,
  ports: OverlayPorts,
  clock: WallpaperClock,
): OverlayControl {
  const effects: PlaybackWindowEffects = new PlaybackWindowEffects(store, bridge, ports, (notice) =>
    controller.pageClosing(notice),
  );
  const controller = new OverlayController(store, bridge, ports, clock, () =>
    effects.restoreWallpaperAfterOverlay(),
  );
  return { controller, effects };
}
