// The panel page's own operations: sending actions to the main window, the
// windows it touches, and when it hides itself after losing focus.
import type { EngineClock } from "../engine/timers";
import type { TrayMenuAction, TrayPanelState } from "../shared/trayPanelProtocol";

export const TAG = "[tray-panel]";
/** A chosen playlist item keeps the panel open this long while it loads. */
export const PENDING_JUMP_MS = 3000;
/** Wait after a blur, and after a confirmed jump, before deciding. */
export const SETTLE_MS = 80;
export const PANEL_WIDTH = 360;
export const PANEL_HEIGHT = 617;

export interface PanelShell {
  inShell(): boolean;
  /** "tray-menu-action" to every window. */
  sendAction(action: TrayMenuAction): Promise<unknown>;
  showMain(): Promise<unknown>;
  hidePanel(): Promise<unknown>;
  exit(code: number): Promise<unknown>;
}

export interface TrayPanelActions {
  send(action: TrayMenuAction): void;
  setVolume(value: number): void;
  togglePlay(): void;
  toggleMute(): void;
  playlistPrev(): void;
  playlistNext(): void;
  openPlaylistApp(playlistId: string): void;
  openScheduleApp(): void;
  openBaseApp(): void;
  openMain(): void;
  quit(): void;
}

export function createTrayPanelActions(shell: PanelShell): TrayPanelActions {
  const dispatch = (action: TrayMenuAction, failure = `${TAG} dispatch failed:`) => {
    if (!shell.inShell()) return Promise.resolve();
    return shell.sendAction(action).catch((error: unknown) => console.warn(failure, error));
  };
  const hide = () => {
    if (!shell.inShell()) return Promise.resolve();
    return shell.hidePanel().catch((error: unknown) => console.warn(`${TAG} hide failed:`, error));
  };
  const showMain = () => (shell.inShell() ? shell.showMain() : Promise.resolve());
  const inApp = async (action: TrayMenuAction | null) => {
    await showMain();
    if (action) await dispatch(action);
    await hide();
  };
  return {
    send: (action) => void dispatch(action),
    setVolume: (value) =>
      void dispatch({ type: "set_volume", value }, `${TAG} volume dispatch failed:`),
    togglePlay: () => void dispatch("toggle_playback"),
    toggleMute: () => void dispatch("toggle_mute"),
    playlistPrev: () => void dispatch("playlist_prev"),
    playlistNext: () => void dispatch("playlist_next"),
    openPlaylistApp: (playlistId) => void inApp({ type: "open_playlist", playlistId }),
    openScheduleApp: () => void inApp("open_schedule"),
    openBaseApp: () => void inApp("open_base"),
    openMain: () => void inApp(null),
    quit: () => {
      if (!shell.inShell()) return;
      shell.exit(0).catch((error: unknown) => console.warn(`${TAG} exit failed:`, error));
    },
  };
}

export interface FocusGuardDeps {
  clock: EngineClock;
  panelHasFocus(): Promise<boolean>;
  /** Label of the application's window that has focus, or null. */
  focusedWindowLabel(): Promise<string | null>;
  hide(): Promise<unknown>;
}

/**
 * Hides the panel when focus leaves the application, but not while a chosen
 * playlist item is still on its way to the wallpaper.
 */
export class PanelFocusGuard {
  private pendingId: string | null = null;
  private pendingCount = 0;
  private pendingTimer: unknown = null;
  private confirmTimer: unknown = null;
  private blurTimer: unknown = null;

  constructor(private readonly deps: FocusGuardDeps) {}

  get jumpPending(): boolean {
    return this.pendingId !== null;
  }

  /** The user chose this playlist item. */
  choose(videoId: string): void {
    const { clock } = this.deps;
    this.pendingId = videoId;
    const count = ++this.pendingCount;
    this.clearTimer("pendingTimer");
    this.clearTimer("confirmTimer");
    this.pendingTimer = clock.setTimeout(() => {
      if (count === this.pendingCount) this.pendingId = null;
    }, PENDING_JUMP_MS);
  }

  /** A new state: once it shows the chosen item current, the hold ends shortly. */
  onState(state: TrayPanelState): void {
    if (this.pendingId === null) return;
    const index = state.playlistCurrentIndex;
    const current = index === null ? undefined : state.playlistItems?.[index]?.id;
    if (current !== this.pendingId) return;
    const count = this.pendingCount;
    this.clearTimer("confirmTimer");
    this.confirmTimer = this.deps.clock.setTimeout(() => {
      if (count === this.pendingCount) this.pendingId = null;
    }, SETTLE_MS);
  }

  onBlur(): void {
    if (this.jumpPending) return;
    this.clearTimer("blurTimer");
    this.blurTimer = this.deps.clock.setTimeout(() => {
      this.blurTimer = null;
      void this.decide();
    }, SETTLE_MS);
  }

  dispose(): void {
    this.clearTimer("pendingTimer");
    this.clearTimer("confirmTimer");
    this.clearTimer("blurTimer");
  }

  private async decide(): Promise<void> {
    if (this.jumpPending) return;
    const [focused, label] = await Promise.all([
      this.deps.panelHasFocus().catch(() => false),
      this.deps.focusedWindowLabel().catch(() => null),
    ]);
    if (focused) return;
    if (label !== null) {
      console.debug(`${TAG} blur ignored; focus moved to`, label);
      return;
    }
    await this.deps.hide().catch(() => {});
  }

  private clearTimer(name: "pendingTimer" | "confirmTimer" | "blurTimer"): void {
    if (this[name] !== null) this.deps.clock.clearTimeout(this[name]);
    this[name] = null;
  }
}
