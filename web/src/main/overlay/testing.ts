// The overlay control of a main page for tests, listening on the fake bridge
// as the main page's root does.
import type { createStore } from "jotai";
import { Events } from "../../shared/events";
import type { FakeBridge } from "../../shared/ipc/fakeBridge";
import { systemClock } from "../wallpaper/wallpaperBridge";
import { shellOverlayBridge, type OverlayPorts } from "./overlayBridge";
import { wireOverlayControl, type OverlayControl } from "./overlayControl";

export function mainPageOverlay(
  ipc: FakeBridge,
  store: ReturnType<typeof createStore>,
  ports: OverlayPorts,
): OverlayControl {
  const control = wireOverlayControl(store, shellOverlayBridge, ports, systemClock);
  const { effects } = control;
  void ipc.bridge.listen(
    Events.overlayWillClose,
    (e) => void effects.onOverlayWillClose(e.payload as never),
  );
  void ipc.bridge.listen(
    Events.overlayClosed,
    (e) => void effects.onOverlayClosed(e.payload as never),
  );
  return control;
}
