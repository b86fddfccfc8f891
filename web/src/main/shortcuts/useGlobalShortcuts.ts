// The global shortcuts for the main window's life: mounted once by the root.
import { useAtomValue, useStore } from "jotai";
import { useEffect, useState } from "react";
import { requestPlaylistStep } from "../../engine/state";
import { invokeCommand } from "../../shared/commands";
import { Events } from "../../shared/events";
import { emit, listen } from "../../shared/ipc/event";
import {
  GLOBAL_SHORTCUT_EVENT,
  registerShortcuts,
  unregisterAllShortcuts,
  type GlobalShortcutEvent,
} from "../../shared/ipc/globalShortcut";
import { getWindow } from "../../shared/ipc/window";
import { WindowLabels } from "../../shared/windowLabels";
import { notifyWarning } from "../../shared/notify";
import { isInAppShell } from "../../shared/settings/storage";
import { toggleMuteAtom, volumeAtom } from "../playback/state";
import { overlayControllerFor } from "../overlay/useOverlay";
import { overlayActiveAtom } from "../sharedState";
import { wallpaperControllerFor } from "../wallpaper/useWallpaper";
import { detectDisplayPlatform, type DisplayPlatform } from "./accelerator";
import { runFraming, runShortcutAction, type ShortcutPorts } from "./actions";
import { ShortcutRegistrar, type ShortcutPlugin } from "./registration";
import {
  framingPaddingHAtom,
  framingPaddingVAtom,
  shortcutMapAtom,
  shortcutRecordingAtom,
} from "./table";

type AtomStore = ReturnType<typeof useStore>;

const TAG = "[shortcuts]";

export const shellShortcutPlugin: ShortcutPlugin = {
  register: (accelerator) => registerShortcuts([accelerator]),
  unregisterAll: unregisterAllShortcuts,
};

async function toggleMainWindow(): Promise<void> {
  const main = getWindow(WindowLabels.main);
  if (await main.isVisible()) {
    await main.hide();
    return;
  }
  await main.show();
  await main.focus();
}

export function shellShortcutPorts(store: AtomStore): ShortcutPorts {
  return {
    toggleWallpaper: () => wallpaperControllerFor(store).toggleWallpaper(),
    startOverlay: () => overlayControllerFor(store).startOverlay(),
    requestPlaylistStep: (delta) => requestPlaylistStep(store, delta),
    isOverlayActive: () => store.get(overlayActiveAtom),
    requestOverlayBypass: () => emit(Events.overlayBypassRequested),
    toggleMute: () => store.set(toggleMuteAtom),
    volume: () => store.get(volumeAtom),
    setVolume: (volume) => store.set(volumeAtom, volume),
    toggleMainWindow,
    frameWindows: () =>
      runFraming({
        paddings: () => ({ h: store.get(framingPaddingHAtom), v: store.get(framingPaddingVAtom) }),
        frame: (paddingHPct, paddingVPct) =>
          invokeCommand("frame_active_space_windows", { paddingHPct, paddingVPct }),
        requestAccessibilityPermission: () => invokeCommand("request_accessibility_permission"),
        warn: (message, detail) => notifyWarning(message, detail),
      }),
  };
}

export function useGlobalShortcuts(): void {
  const store = useStore();
  const map = useAtomValue(shortcutMapAtom);
  const suspended = useAtomValue(shortcutRecordingAtom) > 0;
  // Registered once the platform is known, not first on a guess and then again.
  const [platform, setPlatform] = useState<DisplayPlatform | null>(null);
  useEffect(() => {
    let gone = false;
    void detectDisplayPlatform().then((p) => !gone && setPlatform(p));
    return () => {
      gone = true;
    };
  }, []);

  const [registrar] = useState(
    () =>
      new ShortcutRegistrar(
        shellShortcutPlugin,
        (id) => {
          Promise.resolve(runShortcutAction(id, shellShortcutPorts(store))).catch((error) =>
            console.error(`${TAG} ${id} failed:`, error),
          );
        },
        (message, error) => notifyWarning(message, error),
      ),
  );

  useEffect(() => {
    if (!isInAppShell()) return;
    let gone = false;
    let stop: (() => void) | undefined;
    listen<GlobalShortcutEvent>(GLOBAL_SHORTCUT_EVENT, (event) => {
      if (!gone && event.payload.state === "Pressed")
        registrar.handlePressed(event.payload.shortcut);
    }).then(
      (unlisten) => {
        if (gone) unlisten();
        else stop = unlisten;
      },
      (error) => console.error(`${TAG} cannot listen for shortcut presses:`, error),
    );
    return () => {
      gone = true;
      stop?.();
      void registrar.dispose();
    };
  }, [registrar]);

  useEffect(() => {
    if (!isInAppShell()) return;
    if (platform === null) return;
    void registrar.update(map, { suspended, platform });
  }, [registrar, map, suspended, platform]);
}
