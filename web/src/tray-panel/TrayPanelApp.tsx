// The menu-bar panel page: draws the main window's latest state and turns
// every press into an action for it.
import { useEffect, useMemo, useRef, useState } from "react";
import type { EngineClock } from "../engine/timers";
import { systemEngineClock } from "../engine/timers";
import { formatAccelerator } from "../shared/acceleratorText";
import { useDisplayPlatform } from "../main/shortcuts/accelerator";
import { Events } from "../shared/events";
import { LogicalSize } from "../shared/ipc/dpi";
import { emit, listen } from "../shared/ipc/event";
import { exit } from "../shared/ipc/process";
import { getCurrentWindow, getWindow } from "../shared/ipc/window";
import { isInAppShell } from "../shared/settings/storage";
import { initialTrayPanelState, type TrayPanelState } from "../shared/trayPanelProtocol";
import { DetailViews } from "./DetailViews";
import { HomeView, type PanelView } from "./HomeView";
import {
  PANEL_HEIGHT,
  PANEL_WIDTH,
  PanelFocusGuard,
  TAG,
  createTrayPanelActions,
  type PanelShell,
} from "./panelShell";
import "./trayPanel.css";

/** The fade between two views. */
export const VIEW_FADE_MS = 160;

const otherWindows = ["main", "wallpaper", "overlay", "bypass-hint"];

async function ignoring(step: () => Promise<unknown>): Promise<void> {
  try {
    await step();
  } catch {
    // Each step of showing the main window may fail on its own.
  }
}

export const shellPanel: PanelShell = {
  inShell: isInAppShell,
  sendAction: (action) => emit(Events.trayMenuAction, action),
  showMain: async () => {
    const main = getWindow("main");
    await ignoring(() => main.show());
    await ignoring(() => main.focus());
  },
  hidePanel: () => getWindow("tray-panel").hide(),
  exit: (code) => exit(code),
};

async function focusedWindowLabel(): Promise<string | null> {
  for (const label of otherWindows) {
    try {
      if (await getWindow(label).isFocused()) return label;
    } catch {
      // A window that cannot say has no focus.
    }
  }
  return null;
}

export function TrayPanelApp({
  shell = shellPanel,
  clock = systemEngineClock,
}: {
  shell?: PanelShell;
  clock?: EngineClock;
}) {
  const [state, setState] = useState<TrayPanelState>(initialTrayPanelState);
  const [view, setView] = useState<PanelView>("home");
  const [shownView, setShownView] = useState<PanelView>("home");
  const actions = useMemo(() => createTrayPanelActions(shell), [shell]);
  const platform = useDisplayPlatform();
  const guard = useRef<PanelFocusGuard | null>(null);
  guard.current ??= new PanelFocusGuard({
    clock,
    panelHasFocus: () => getCurrentWindow().isFocused(),
    focusedWindowLabel,
    hide: () => shell.hidePanel(),
  });

  useEffect(() => {
    if (!shell.inShell()) return;
    let gone = false;
    let stop: (() => void) | undefined;
    getCurrentWindow()
      .setSize(new LogicalSize(PANEL_WIDTH, PANEL_HEIGHT))
      .catch((error: unknown) => console.warn(`${TAG} setSize failed:`, error));
    listen<TrayPanelState>(Events.trayPanelState, (e) => {
      if (gone) return;
      setState(e.payload);
      guard.current?.onState(e.payload);
    })
      .then((unlisten) => {
        if (gone) return unlisten();
        stop = unlisten;
        return emit(Events.trayPanelReady, {}).catch((error: unknown) =>
          console.warn(`${TAG} ready emit failed:`, error),
        );
      })
      .catch((error: unknown) => console.error(`${TAG} cannot listen for states:`, error));
    const onBlur = () => guard.current?.onBlur();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape")
        shell.hidePanel().catch((error: unknown) => console.warn(`${TAG} hide failed:`, error));
    };
    window.addEventListener("blur", onBlur);
    window.addEventListener("keydown", onKey);
    return () => {
      gone = true;
      stop?.();
      window.removeEventListener("blur", onBlur);
      window.removeEventListener("keydown", onKey);
      guard.current?.dispose();
    };
  }, [shell]);

  // The old view fades out before the new one comes in.
  useEffect(() => {
    if (view === shownView) return;
    const timer = setTimeout(() => setShownView(view), VIEW_FADE_MS);
    return () => clearTimeout(timer);
  }, [view, shownView]);

  let drawn = shownView;
  if (drawn === "playlist" && !state.playlistItems?.length) drawn = "home";
  if (drawn === "schedule" && !state.schedules?.length) drawn = "home";

  const shortcutText = (id: "playPause" | "toggleMute") => {
    const accelerator = state.shortcuts[id];
    return accelerator ? formatAccelerator(accelerator, platform) : "";
  };

  return (
    <div className="tp-panel">
      <div className="tp-view" data-fading={view !== shownView ? "" : undefined}>
        {drawn === "home" ? (
          <HomeView state={state} actions={actions} open={setView} shortcutText={shortcutText} />
        ) : (
          <DetailViews
            view={drawn}
            state={state}
            actions={actions}
            back={() => setView("home")}
            chooseItem={(videoId) => guard.current?.choose(videoId)}
          />
        )}
      </div>
    </div>
  );
}
