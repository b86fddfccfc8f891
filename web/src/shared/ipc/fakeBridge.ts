// A stand-in for the shell's bridge in unit tests: records every command,
// answers as scripted, and delivers events to the page's listeners.
//
//   const ipc = installFakeBridge({ label: "main" });
//   ipc.answer("plugin:app|version", "0.1.5");
//   ipc.answer("native_player_play", fail("no player"));
//   ipc.answer("plugin:window|inner_size", (args) => ({ width: 800, height: 600 }));
//   ...
//   expect(ipc.argsOf("native_player_load")).toEqual([{ path: "/v.mp4" }]);
//   ipc.emit("wallpaper-video-ready", { id: 1 });
//   ipc.onEmitted((e) => { if (e.target === "wallpaper") ipc.emit("ack") }); // play another page
//
// Values and arguments pass through JSON as on the real bridge, and failures
// reject with a string, as the shell's do.
import type { BridgeEvent, InvokeArgs, IpcBridge } from "./core";
import { pluginCommandNames, programCommandNames } from "./contract.gen";

const FAILURE = Symbol("failure");

export interface Failure {
  readonly [FAILURE]: true;
  readonly error: string;
}

/** An answer that makes the command reject with this error text. */
export function fail(error: string): Failure {
  return { [FAILURE]: true, error };
}

/**
 * A scripted answer: a JSON value, fail(text), or a function of the call's
 * arguments giving a value or a promise (a throw or rejection becomes the
 * error text).
 */
export type Answer = unknown;
export type AnswerFn = (args: InvokeArgs, cmd: string) => unknown;

export interface InvokeCall {
  cmd: string;
  args: InvokeArgs;
}

export interface EmittedEvent {
  event: string;
  payload: unknown;
  /** Label given to emitTo, or null for emit (every window). */
  target: string | null;
}

export interface FakeBridgeOptions {
  /** Label of the window the page pretends to run in; "main" by default. */
  label?: string;
  answers?: Record<string, Answer>;
}

interface Listener {
  id: number;
  handler: (event: BridgeEvent) => void;
}

function isFailure(a: unknown): a is Failure {
  return typeof a === "object" && a !== null && FAILURE in a;
}

function viaJson<T>(value: T): T {
  return value === undefined ? (null as T) : JSON.parse(JSON.stringify(value));
}

function errorText(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

const declared = new Set<string>([...programCommandNames, ...pluginCommandNames]);

/** Throws for a command the native side does not declare, as a test mistake. */
export function assertDeclared(cmd: string): void {
  if (!declared.has(cmd))
    throw new Error(`fake bridge: ${cmd} is not a declared command (contract/commands.json)`);
}

function notFound(cmd: string): string {
  return cmd.startsWith("plugin:") ? `unknown command ${cmd}` : `Command ${cmd} not found`;
}

export class FakeBridge {
  /** Every invoke, in order. */
  readonly calls: InvokeCall[] = [];
  /** Every emit and emitTo of the page, in order. */
  readonly emitted: EmittedEvent[] = [];
  /** The object installed as window.__NOLU_IPC__. */
  readonly bridge: IpcBridge;

  private readonly answers = new Map<string, Answer>();
  private readonly listeners = new Map<string, Set<Listener>>();
  private readonly emitWatchers: ((e: EmittedEvent) => void)[] = [];
  private nextListenerId = 1;

  constructor(readonly label: string) {
    this.bridge = {
      label,
      invoke: (cmd, args) => this.onInvoke(cmd, args ?? {}),
      listen: (event, handler) => this.onListen(event, handler),
      emit: (event, payload) => this.onEmit(event, payload, null),
      emitTo: (target, event, payload) => this.onEmit(event, payload, target),
      __deliver: (message) => {
        this.emit(message.event, message.payload);
      },
    };
  }

  /** Scripts the answer of cmd for every later call (replacing an earlier one). */
  answer(cmd: string, answer: AnswerFn): this;
  answer(cmd: string, answer: Answer): this;
  answer(cmd: string, answer: Answer): this {
    assertDeclared(cmd);
    this.answers.set(cmd, answer);
    return this;
  }

  /**
   * Calls watcher with every later emit and emitTo of the page, after it is
   * recorded (to play the page or window that would receive it).
   */
  onEmitted(watcher: (e: EmittedEvent) => void): this {
    this.emitWatchers.push(watcher);
    return this;
  }

  /** Arguments of each call of cmd, in order. */
  argsOf(cmd: string): InvokeArgs[] {
    return this.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
  }

  /** Names of the commands called, in order. */
  commands(): string[] {
    return this.calls.map((c) => c.cmd);
  }

  /**
   * Delivers an event from outside (native side or another window) to this
   * page's listeners, synchronously. Returns how many handlers ran.
   */
  emit(event: string, payload?: unknown): number {
    const set = this.listeners.get(event);
    if (!set) return 0;
    const message = viaJson({ event, payload: payload ?? null });
    let ran = 0;
    for (const l of [...set]) {
      if (!set.has(l)) continue; // removed by an earlier handler
      l.handler({ event: message.event, id: l.id, payload: message.payload });
      ran++;
    }
    return ran;
  }

  /** How many listeners the page has for event right now. */
  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  /** Forgets recorded calls and emitted events; answers and listeners stay. */
  clear(): void {
    this.calls.length = 0;
    this.emitted.length = 0;
  }

  uninstall(): void {
    if (window.__NOLU_IPC__ === this.bridge) delete window.__NOLU_IPC__;
  }

  private async onInvoke(cmd: string, args: InvokeArgs): Promise<unknown> {
    const sent = viaJson(args);
    this.calls.push({ cmd, args: sent });
    assertDeclared(cmd);
    if (!this.answers.has(cmd)) throw notFound(cmd);
    const answer = this.answers.get(cmd);
    if (isFailure(answer)) throw answer.error;
    let value: unknown;
    if (typeof answer === "function") {
      try {
        value = await (answer as AnswerFn)(viaJson(sent), cmd);
      } catch (e) {
        throw errorText(e);
      }
      if (isFailure(value)) throw value.error;
    } else {
      value = answer;
    }
    return viaJson(value);
  }

  private async onListen(
    event: string,
    handler: (event: BridgeEvent) => void,
  ): Promise<() => Promise<void>> {
    let set = this.listeners.get(event);
    if (!set) this.listeners.set(event, (set = new Set()));
    const entry: Listener = { id: this.nextListenerId++, handler };
    set.add(entry);
    return async () => {
      set.delete(entry);
    };
  }

  private async onEmit(event: string, payload: unknown, target: string | null): Promise<void> {
    const record = { event, payload: viaJson(payload ?? null), target };
    this.emitted.push(record);
    for (const watch of this.emitWatchers) watch(record);
    // The shell also delivers to this window when it listens; later, as the
    // native round trip would.
    if (target === null || target === this.label) queueMicrotask(() => this.emit(event, payload));
  }
}

/** Installs a fresh fake as window.__NOLU_IPC__ (replacing any other). */
export function installFakeBridge(options: FakeBridgeOptions = {}): FakeBridge {
  const fake = new FakeBridge(options.label ?? "main");
  for (const [cmd, answer] of Object.entries(options.answers ?? {})) fake.answer(cmd, answer);
  Object.defineProperty(window, "__NOLU_IPC__", {
    value: fake.bridge,
    configurable: true,
    enumerable: false,
    writable: false,
  });
  return fake;
}

/** Removes whatever bridge is installed. */
export function uninstallBridge(): void {
  delete window.__NOLU_IPC__;
}

export interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}

/** A promise settled by the test, for answers that must wait. */
export function deferred<T = unknown>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
