import { describe, expect, it, vi } from "vitest";
import { emit, emitTo, listen, once } from "./event";
import { installFakeBridge } from "./fakeBridge";

describe("listen", () => {
  it("hands each event to the handler until unlistened", async () => {
    const ipc = installFakeBridge();
    const seen: unknown[] = [];
    const unlisten = await listen<{ id: number }>("playback-seek", ({ event, payload }) =>
      seen.push({ event, payload }),
    );

    expect(ipc.emit("playback-seek", { id: 1 })).toBe(1);
    ipc.emit("other-event", { id: 9 });
    unlisten();
    expect(ipc.emit("playback-seek", { id: 2 })).toBe(0);

    expect(seen).toEqual([{ event: "playback-seek", payload: { id: 1 } }]);
    expect(ipc.listenerCount("playback-seek")).toBe(0);
  });

  it("unlistens only its own handler, and a second call changes nothing", async () => {
    const ipc = installFakeBridge();
    const a = vi.fn();
    const b = vi.fn();
    const stopA = await listen("tray-panel:state", a);
    await listen("tray-panel:state", b);
    stopA();
    stopA();
    ipc.emit("tray-panel:state", 1);
    expect(a).not.toHaveBeenCalled();
    expect(b).toHaveBeenCalledOnce();
  });

  it("swallows a failed native unlisten: the handler is gone on this side already", async () => {
    const ipc = installFakeBridge();
    let nativeStops = 0;
    const real = ipc.bridge.listen;
    ipc.bridge.listen = async (event, handler) => {
      const stop = await real(event, handler);
      return () => {
        stop();
        nativeStops++;
        return Promise.reject("page is going away");
      };
    };
    const unlisten = await listen("e", () => {});
    unlisten();
    await vi.waitFor(() => expect(nativeStops).toBe(1));
    expect(ipc.listenerCount("e")).toBe(0);
    // An unhandled rejection here would fail the run.
  });

  it("rejects when the page has no bridge", async () => {
    await expect(listen("x", () => {})).rejects.toThrow(/__NOLU_IPC__/);
  });
});

describe("once", () => {
  it("delivers only the first event and stops listening", async () => {
    const ipc = installFakeBridge();
    const handler = vi.fn();
    await once("overlay-closed", handler);
    ipc.emit("overlay-closed", "first");
    ipc.emit("overlay-closed", "second");
    expect(handler).toHaveBeenCalledOnce();
    expect(handler).toHaveBeenCalledWith(
      expect.objectContaining({ event: "overlay-closed", payload: "first" }),
    );
    expect(ipc.listenerCount("overlay-closed")).toBe(0);
  });

  it("can be cancelled before the event comes", async () => {
    const ipc = installFakeBridge();
    const handler = vi.fn();
    const cancel = await once("overlay-closed", handler);
    cancel();
    ipc.emit("overlay-closed");
    expect(handler).not.toHaveBeenCalled();
  });
});

describe("emit and emitTo", () => {
  it("record the event with its target", async () => {
    const ipc = installFakeBridge({ label: "overlay" });
    await emit("overlay-will-close", { reason: "user" });
    await emitTo("main", "overlay-closed");
    expect(ipc.emitted).toEqual([
      { event: "overlay-will-close", payload: { reason: "user" }, target: null },
      { event: "overlay-closed", payload: null, target: "main" },
    ]);
  });

  it.each([
    ["emit to every window", () => emit("overlay-begin-close", 7), 1],
    ["emitTo this window", () => emitTo("overlay", "overlay-begin-close", 7), 1],
    ["emitTo another window", () => emitTo("bypass-hint", "overlay-begin-close", 7), 0],
  ])("%s reaches this page's listener as the shell would", async (_name, send, expected) => {
    installFakeBridge({ label: "overlay" });
    const handler = vi.fn();
    await listen("overlay-begin-close", handler);
    await send();
    await vi.waitFor(() => expect(handler).toHaveBeenCalledTimes(expected));
    // Nothing more arrives later.
    await Promise.resolve();
    expect(handler).toHaveBeenCalledTimes(expected);
  });
});
