// The seek bar's clock: moves smoothly between progress reports (which come
// only every few hundred milliseconds) and jumps only when a report is
// really off.

export interface ProgressAnchor {
  /** Seconds. */
  time: number;
  /** Wall clock (ms) at which the anchor held. */
  at: number;
}

export class ProgressClock {
  private anchor: ProgressAnchor;
  private playing: boolean;
  private playStateChangedAt: number;
  private lastSeekAt = 0;

  constructor(
    now: number,
    playing: boolean,
    private readonly seekGraceMs = 500,
  ) {
    this.anchor = { time: 0, at: now };
    this.playing = playing;
    this.playStateChangedAt = now;
  }

  predicted(now: number): number {
    if (!this.playing) return this.anchor.time;
    return this.anchor.time + (now - this.anchor.at) / 1000;
  }

  /** A reported time: ignored just after a user seek, else kept when close enough. */
  report(time: number, now: number): void {
    if (now - this.lastSeekAt < this.seekGraceMs) return;
    const tolerance = now - this.playStateChangedAt <= 1000 ? 1 : 0.5;
    if (Math.abs(time - this.predicted(now)) <= tolerance) return;
    this.anchor = { time, at: now };
  }

  setPlaying(playing: boolean, now: number): void {
    if (playing === this.playing) return;
    // Pausing freezes the clock where it was, not at the last report.
    if (this.playing) this.anchor = { time: this.predicted(now), at: now };
    else this.anchor = { time: this.anchor.time, at: now };
    this.playing = playing;
    this.playStateChangedAt = now;
  }

  seek(time: number, now: number): void {
    this.anchor = { time, at: now };
    this.lastSeekAt = now;
  }

  /** The filled fraction 0..1 of the bar. */
  fraction(duration: number, now: number): number {
    if (!(duration > 0)) return 0;
    return Math.min(1, Math.max(0, this.predicted(now) / duration));
  }
}
