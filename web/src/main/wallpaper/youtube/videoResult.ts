// The wallpaper page's answer to a YouTube start: the player plays, or why it
// did not, or nothing in time.
import { Events } from "../../../shared/events";
import type { EventCallback, UnlistenFn } from "../../../shared/ipc/event";
import type { WallpaperVideoFailed, WallpaperVideoReady } from "../../../shared/wallpaperProtocol";
import { trailStep } from "../../../shared/youtube/trail";
import type { WallpaperClock } from "../wallpaperBridge";

export type WallpaperResult =
  | { status: "ready"; payload: WallpaperVideoReady }
  | { status: "failed"; payload: WallpaperVideoFailed };

export interface ResultWait {
  /** Settles once both listeners are in place: send the request after it. */
  listening: Promise<void>;
  /** The first accepted answer, or null when the time ran out (or the wait was cancelled). */
  result: Promise<WallpaperResult | null>;
  cancel(): void;
}

type Listen = <T>(event: string, handler: EventCallback<T>) => Promise<UnlistenFn>;

export function waitForWallpaperVideoResult(
  listen: Listen,
  clock: Pick<WallpaperClock, "setTimeout" | "clearTimeout">,
  timeoutMs: number,
  acceptReady: (payload: WallpaperVideoReady) => boolean = () => true,
  acceptFailed: (payload: WallpaperVideoFailed) => boolean = () => true,
  trail: Record<string, unknown> = {},
): ResultWait {
  let settle!: (result: WallpaperResult | null) => void;
  const result = new Promise<WallpaperResult | null>((resolve) => (settle = resolve));
  let done = false;
  const unlisteners: UnlistenFn[] = [];
  const finish = (value: WallpaperResult | null) => {
    if (done) return;
    done = true;
    clock.clearTimeout(timer);
    for (const stop of unlisteners.splice(0)) stop();
    settle(value);
  };
  const timer = clock.setTimeout(() => finish(null), timeoutMs);
  const offer = <T extends WallpaperVideoReady | WallpaperVideoFailed>(
    step: string,
    payload: T,
    accept: (p: T) => boolean,
    status: WallpaperResult["status"],
  ) => {
    const accepted = payload != null && accept(payload);
    trailStep(step, { ...trail, payload, accepted });
    if (accepted) finish({ status, payload } as WallpaperResult);
  };
  const keep = (stop: UnlistenFn) => {
    if (done) stop();
    else unlisteners.push(stop);
  };
  const listening = Promise.all([
    listen<WallpaperVideoReady>(Events.wallpaperVideoReady, (e) =>
      offer("waitForWallpaperVideoResult.readyEvent", e.payload, acceptReady, "ready"),
    ).then(keep),
    listen<WallpaperVideoFailed>(Events.wallpaperVideoFailed, (e) =>
      offer("waitForWallpaperVideoResult.failedEvent", e.payload, acceptFailed, "failed"),
    ).then(keep),
  ]).then(() =>
    trailStep("waitForWallpaperVideoResult.listenersRegistered", { ...trail, timeoutMs }),
  );
  return { listening, result, cancel: () => finish(null) };
}
