// The overlay bypass: for 30 s (each further request adds 30 s) the overlay
// lets the mouse through to the windows below while the hint window counts
// down; then the overlay fades back and takes the mouse again.
import { Events } from "../../shared/events";
import type { BypassTick } from "../../shared/overlayProtocol";
import { WindowLabels } from "../../shared/windowLabels";

export const BYPASS_MS = 30_000;
export const TICK_MS = 1000;
/** The overlay takes the mouse back only once it has faded in again. */
export const CURSOR_RESTORE_MS = 1000;

const TARGETS = [WindowLabels.overlay, WindowLabels.bypassHint] as const;
const TAG = "[BypassController]";

type Timer = ReturnType<typeof setTimeout>;

export interface BypassClock {
  now(): number;
  setTimeout(step: () => void, ms: number): Timer;
  clearTimeout(id: Timer): void;
}

export interface BypassBridge {
  inShell(): boolean;
  emitTo(label: string, event: string, payload?: unknown): Promise<void>;
  setOverlayIgnoreCursorEvents(ignore: boolean): Promise<unknown>;
}

export function remainingSeconds(remainingMs: number): number {
  return Math.max(0, Math.ceil(remainingMs / 1000));
}

export class BypassController {
  private active = false;
  private endsAt = 0;
  private endTimer: Timer | null = null;
  private tickTimer: Timer | null = null;
  private cursorTimer: Timer | null = null;
  private overlayActive = false;

  constructor(
    private readonly bridge: BypassBridge,
    private readonly clock: BypassClock,
  ) {}

  get isActive(): boolean {
    return this.active;
  }

  /** "overlay-bypass-requested": start a bypass, or add 30 s to the running one. */
  async onRequested(): Promise<void> {
    if (!this.overlayActive || !this.bridge.inShell()) return;
    const now = this.clock.now();
    if (this.active) {
      const remaining = Math.max(0, this.endsAt - now) + BYPASS_MS;
      this.endsAt = now + remaining;
      this.armEnd(remaining);
      this.sendTick(remaining);
      return;
    }
    this.active = true;
    this.clearTimer("cursorTimer");
    this.endsAt = now + BYPASS_MS;
    this.armEnd(BYPASS_MS);
    this.scheduleTick();
    await this.setPassThrough(true);
    await this.sendToBoth(Events.overlayBypassEntered);
    if (this.active) this.sendTick(BYPASS_MS);
  }

  /** Follows the overlay control's flag; an overlay that ends ends the bypass with it. */
  setOverlayActive(active: boolean): void {
    this.overlayActive = active;
    if (active) return;
    const passingThrough = this.active || this.cursorTimer !== null;
    this.stopTimers();
    this.clearTimer("cursorTimer");
    if (!passingThrough) return;
    this.active = false;
    // The next presentation must take the mouse, and its hint must not show
    // this bypass's last count.
    void this.setPassThrough(false);
    void this.send(WindowLabels.bypassHint, Events.overlayBypassExited);
  }

  dispose(): void {
    this.active = false;
    this.stopTimers();
    this.clearTimer("cursorTimer");
  }

  private end(): void {
    if (!this.active) return;
    this.active = false;
    this.stopTimers();
    if (!this.overlayActive || !this.bridge.inShell()) return;
    void this.sendToBoth(Events.overlayBypassExited);
    this.cursorTimer = this.clock.setTimeout(() => {
      this.cursorTimer = null;
      void this.setPassThrough(false);
    }, CURSOR_RESTORE_MS);
  }

  private armEnd(ms: number): void {
    this.clearTimer("endTimer");
    this.endTimer = this.clock.setTimeout(() => {
      this.endTimer = null;
      this.end();
    }, ms);
  }

  private scheduleTick(): void {
    this.tickTimer = this.clock.setTimeout(() => {
      this.tickTimer = null;
      if (!this.active) return;
      this.sendTick(this.endsAt - this.clock.now());
      this.scheduleTick();
    }, TICK_MS);
  }

  private stopTimers(): void {
    this.clearTimer("endTimer");
    this.clearTimer("tickTimer");
  }

  private sendTick(remainingMs: number): void {
    const tick: BypassTick = { remainingSec: remainingSeconds(remainingMs) };
    void this.send(WindowLabels.bypassHint, Events.overlayBypassTick, tick);
  }

  private async sendToBoth(event: string): Promise<void> {
    await Promise.all(TARGETS.map((label) => this.send(label, event)));
  }

  private async send(label: string, event: string, payload?: unknown): Promise<void> {
    try {
      await this.bridge.emitTo(label, event, payload);
    } catch (error) {
      console.warn(`${TAG} ${event} to ${label} failed:`, error);
    }
  }

  private async setPassThrough(ignore: boolean): Promise<void> {
    try {
      await this.bridge.setOverlayIgnoreCursorEvents(ignore);
    } catch (error) {
      console.warn(`${TAG} set_overlay_ignore_cursor_events(${ignore}) failed:`, error);
    }
  }

  private clearTimer(name: "endTimer" | "tickTimer" | "cursorTimer"): void {
    const timer = this[name];
    if (timer !== null) this.clock.clearTimeout(timer);
    this[name] = null;
  }
}
