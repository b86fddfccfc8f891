// Sends the panel's snapshot: at most one send per interval, the latest state
// at the end of it, and nothing when the state did not change since the last
// send. The playback clock alone changes it several times a second.
import type { EngineClock } from "../../engine/timers";
import type { TrayPanelState } from "../../shared/trayPanelProtocol";

export const TRAY_STATE_INTERVAL_MS = 100;

export interface TrayStateSenderDeps {
  send(state: TrayPanelState): Promise<unknown>;
  clock: EngineClock;
  warn(message: string, error: unknown): void;
  intervalMs?: number;
}

export class TrayStateSender {
  private latest: TrayPanelState | null = null;
  private latestText: string | null = null;
  /** Text of the last state handed to the shell, null after a failed send. */
  private sentText: string | null = null;
  private sentAt = -Infinity;
  private timer: unknown = null;
  private readonly interval: number;

  constructor(private readonly deps: TrayStateSenderDeps) {
    this.interval = deps.intervalMs ?? TRAY_STATE_INTERVAL_MS;
  }

  push(state: TrayPanelState): void {
    this.latest = state;
    this.latestText = JSON.stringify(state);
    if (this.timer !== null || this.latestText === this.sentText) return;
    const wait = this.sentAt + this.interval - this.deps.clock.now();
    if (wait <= 0) {
      this.flush();
      return;
    }
    this.timer = this.deps.clock.setTimeout(() => {
      this.timer = null;
      this.flush();
    }, wait);
  }

  /** The panel asked: the latest state goes out now, changed or not. */
  replay(): void {
    if (this.latest) this.send("[useMenuBar] ready replay failed:");
  }

  dispose(): void {
    if (this.timer !== null) this.deps.clock.clearTimeout(this.timer);
    this.timer = null;
  }

  private flush(): void {
    if (this.latest && this.latestText !== this.sentText)
      this.send("[useMenuBar] state emit failed:");
  }

  private send(failure: string): void {
    const text = this.latestText;
    this.sentText = text;
    this.sentAt = this.deps.clock.now();
    this.deps.send(this.latest as TrayPanelState).catch((error: unknown) => {
      this.deps.warn(failure, error);
      // The next change tries again, even when it returns to this state.
      if (this.sentText === text) this.sentText = null;
    });
  }
}
