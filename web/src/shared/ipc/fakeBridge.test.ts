import { describe, expect, it, vi } from "vitest";
import { invoke } from "./core";
import { listen } from "./event";
import { deferred, installFakeBridge, uninstallBridge } from "./fakeBridge";

describe("fake bridge", () => {
  it("keeps the arguments as they were sent, whatever the caller does later", async () => {
    const ipc = installFakeBridge().answer("plugin:store|save", (args) => {
      (args.list as number[]).push(99); // the handler gets its own copy too
      return null;
    });
    const list = [1, 2];
    await invoke("plugin:store|save", { list });
    list.push(3);
    expect(ipc.argsOf("plugin:store|save")).toEqual([{ list: [1, 2] }]);
  });

  it("gives each caller its own copy of an answer", async () => {
    const value = { items: [1] };
    installFakeBridge().answer("plugin:store|get", value);
    const first = await invoke<{ items: number[] }>("plugin:store|get");
    first.items.push(2);
    expect(await invoke("plugin:store|get")).toEqual({ items: [1] });
  });

  it("lets a test hold an answer back and settle it later", async () => {
    const ipc = installFakeBridge();
    const gate = deferred<string>();
    ipc.answer("plugin:updater|check", () => gate.promise);
    const p = invoke("plugin:updater|check");
    expect(ipc.commands()).toEqual(["plugin:updater|check"]);
    gate.resolve("done");
    await expect(p).resolves.toBe("done");
  });

  it("skips a listener removed by an earlier one during the same delivery", async () => {
    const ipc = installFakeBridge();
    const second = vi.fn();
    let stopSecond = () => {};
    await listen("e", () => stopSecond());
    stopSecond = await listen("e", second);
    expect(ipc.emit("e")).toBe(1);
    expect(second).not.toHaveBeenCalled();
  });

  it("lets a test answer for the window an event was sent to", async () => {
    const ipc = installFakeBridge({ label: "main" });
    ipc.onEmitted((e) => {
      if (e.target === "wallpaper") ipc.emit("ack", e.payload);
    });
    const acks: unknown[] = [];
    await listen("ack", (e) => acks.push(e.payload));
    await window.__NOLU_IPC__?.emitTo("wallpaper", "play", { n: 1 });
    await window.__NOLU_IPC__?.emitTo("overlay", "play", { n: 2 });
    expect(acks).toEqual([{ n: 1 }]);
  });

  it("replaces an earlier fake and can be removed", () => {
    installFakeBridge({ label: "main" });
    const ipc = installFakeBridge({ label: "wallpaper" });
    expect(window.__NOLU_IPC__?.label).toBe("wallpaper");
    ipc.uninstall();
    expect(window.__NOLU_IPC__).toBeUndefined();
    uninstallBridge(); // nothing installed: harmless
  });
});
