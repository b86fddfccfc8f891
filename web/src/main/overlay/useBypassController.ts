// The bypass as the main window's root mounts it, and the request the
// bypassOverlay shortcut sends.
import { useAtomValue, useStore } from "jotai";
import { useEffect } from "react";
import { windowApi } from "../../shared/commands";
import { Events } from "../../shared/events";
import { emit, emitTo } from "../../shared/ipc/event";
import { isInAppShell } from "../../shared/settings/storage";
import { useEvent } from "../../shared/useEvent";
import { overlayActiveAtom } from "../sharedState";
import { BypassController } from "./BypassController";

type AtomStore = ReturnType<typeof useStore>;

const perStore = new WeakMap<AtomStore, BypassController>();

function controllerFor(store: AtomStore): BypassController {
  let controller = perStore.get(store);
  if (!controller) {
    controller = new BypassController(
      {
        inShell: isInAppShell,
        emitTo,
        setOverlayIgnoreCursorEvents: (ignore) => windowApi.setOverlayIgnoreCursorEvents(ignore),
      },
      {
        now: () => performance.now(),
        setTimeout: (step, ms) => setTimeout(step, ms),
        clearTimeout: (id) => clearTimeout(id),
      },
    );
    perStore.set(store, controller);
  }
  return controller;
}

/** Mounted once in the main page's root. */
export function useBypassController(): void {
  const store = useStore();
  const controller = controllerFor(store);
  const overlayActive = useAtomValue(overlayActiveAtom);

  useEffect(() => {
    controller.setOverlayActive(overlayActive);
  }, [controller, overlayActive]);

  useEffect(() => () => controller.dispose(), [controller]);

  useEvent(Events.overlayBypassRequested, () => void controller.onRequested(), isInAppShell());
}

/** The bypassOverlay shortcut's action: asks every window for a bypass while the overlay shows. */
export async function requestOverlayBypass(store: AtomStore): Promise<void> {
  if (!store.get(overlayActiveAtom)) return;
  await emit(Events.overlayBypassRequested);
}
