// Command calls into the native shell over the bridge that the shell injects
// into our own pages' top frame as window.__NOLU_IPC__.
import type { PluginCommands } from "./contract.gen";

export type InvokeArgs = Record<string, unknown>;

/** One event as the bridge hands it to a listener. */
export interface BridgeEvent<T = unknown> {
  event: string;
  payload: T;
  /** The shell's id of the listener this was delivered to. */
  id?: number | null;
}

/** What the shell's bridge script defines on window. */
export interface IpcBridge {
  /** Label of the window this page runs in ("main", "wallpaper", ...). */
  readonly label: string;
  /** Resolves with the command's value, rejects with the error text. */
  invoke(cmd: string, args?: InvokeArgs): Promise<unknown>;
  /** The promise gives a function that stops listening (itself maybe a promise). */
  listen(event: string, handler: (event: BridgeEvent) => void): Promise<() => unknown>;
  emit(event: string, payload?: unknown): Promise<unknown>;
  emitTo(label: string, event: string, payload?: unknown): Promise<unknown>;
  /** Called by the native side to hand an event to this page. */
  __deliver(message: BridgeEvent): void;
}

declare global {
  interface Window {
    __NOLU_IPC__?: IpcBridge;
  }
}

export const BRIDGE_MISSING =
  "Nolu bridge is missing (window.__NOLU_IPC__): this page only works inside the Nolu app";

export function hasBridge(): boolean {
  return typeof window !== "undefined" && window.__NOLU_IPC__ !== undefined;
}

/** The bridge, or an Error saying it is missing. */
export function getBridge(): IpcBridge {
  const bridge = typeof window === "undefined" ? undefined : window.__NOLU_IPC__;
  if (!bridge) throw new Error(BRIDGE_MISSING);
  return bridge;
}

/**
 * Calls a program command (snake_case) or a shell command
 * ("plugin:<name>|<op>"). Rejects with the shell's error text, unchanged.
 */
export function invoke<T = unknown>(cmd: string, args: InvokeArgs = {}): Promise<T> {
  let bridge: IpcBridge;
  try {
    bridge = getBridge();
  } catch (e) {
    return Promise.reject(e);
  }
  return (bridge.invoke(cmd, args) as Promise<T>).catch((error: unknown) => {
    logFailure(cmd, error);
    throw error;
  });
}

// A command failing the same way again (a poll, a retry) is logged only the first time.
const loggedFailures = new Set<string>();
const MAX_LOGGED_FAILURES = 256;

function logFailure(cmd: string, error: unknown): void {
  const key = `${cmd}\u0000${String(error)}`;
  if (loggedFailures.has(key)) return;
  if (loggedFailures.size >= MAX_LOGGED_FAILURES) loggedFailures.clear();
  loggedFailures.add(key);
  console.warn(`[ipc] ${cmd} failed:`, error);
}

export type PluginCommandName = keyof PluginCommands;
export type PluginArgs<K extends PluginCommandName> = PluginCommands[K]["args"];
export type PluginResult<K extends PluginCommandName> = PluginCommands[K]["result"];

/** Calls a declared shell or plugin command ("plugin:<name>|<op>"). */
export function invokePlugin<K extends PluginCommandName>(
  cmd: K,
  args?: PluginArgs<K>,
): Promise<PluginResult<K>> {
  return invoke<PluginResult<K>>(cmd, args);
}

/** Label of the window running this page. */
export function currentLabel(): string {
  return getBridge().label;
}
