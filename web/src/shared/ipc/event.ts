// Events between pages and the native side. A page only receives an event
// while it has a listener for it: the shell delivers to listening windows only.
import { getBridge, type BridgeEvent } from "./core";

export type Event<T> = BridgeEvent<T>;
export type EventCallback<T> = (event: Event<T>) => void;
export type UnlistenFn = () => void;

/**
 * Starts listening; the promise gives the function that stops it. Calling
 * that function more than once is harmless.
 */
export async function listen<T = unknown>(
  event: string,
  handler: EventCallback<T>,
): Promise<UnlistenFn> {
  const stop = await getBridge().listen(event, (e) => handler(e as Event<T>));
  let stopped = false;
  return () => {
    if (stopped) return;
    stopped = true;
    // The handler is already gone on this side; a failed native unlisten
    // (page going away) leaves nothing to do.
    Promise.resolve(stop()).catch(() => {});
  };
}

/** Like listen, but stops after the first event. */
export async function once<T = unknown>(
  event: string,
  handler: EventCallback<T>,
): Promise<UnlistenFn> {
  let fired = false;
  let unlisten: UnlistenFn | undefined;
  // Not const: an event delivered before listen resolves finds it still unset.
  // eslint-disable-next-line prefer-const
  unlisten = await listen<T>(event, (e) => {
    if (fired) return;
    fired = true;
    unlisten?.();
    handler(e);
  });
  // The event may have arrived while listen was still settling.
  if (fired) unlisten();
  return unlisten;
}

/** Sends an event to every window that listens for it (this one included). */
export async function emit(event: string, payload?: unknown): Promise<void> {
  await getBridge().emit(event, payload);
}

/** Sends an event to the window with this label only. */
export async function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  await getBridge().emitTo(target, event, payload);
}

/**
 * Listens to each event for a page's life, handing each stop function to
 * keep as soon as its listener is in place; a listen that fails is logged and
 * the others go on.
 */
export async function listenEach(
  subscriptions: [event: string, handler: (payload: never) => unknown][],
  keep: (stop: UnlistenFn) => void,
  tag: string,
): Promise<void> {
  for (const [event, handler] of subscriptions) {
    try {
      keep(await listen(event, (e) => void handler(e.payload as never)));
    } catch (error) {
      console.error(`${tag} could not listen to ${event}:`, error);
    }
  }
}
