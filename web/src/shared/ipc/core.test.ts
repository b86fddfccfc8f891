import { describe, expect, it, vi } from "vitest";
import { BRIDGE_MISSING, currentLabel, invoke } from "./core";
import { fail, installFakeBridge } from "./fakeBridge";

describe("invoke", () => {
  it("forwards the command and its arguments as sent over the wire", async () => {
    const ipc = installFakeBridge().answer("native_player_load", null);
    await invoke("native_player_load", {
      path: "/v/a.mp4",
      windowLabel: "overlay",
      skip: undefined,
    });
    await invoke("native_player_load");
    expect(ipc.calls).toEqual([
      { cmd: "native_player_load", args: { path: "/v/a.mp4", windowLabel: "overlay" } },
      { cmd: "native_player_load", args: {} },
    ]);
  });

  it.each([
    ["a value", { ok: 1 }, { resolves: { ok: 1 } }],
    ["nothing, as null", undefined, { resolves: null }],
    ["fail(text)", fail("disk full"), { rejects: "disk full" }],
    ["a function of the args", (a: { n: number }) => a.n * 2, { resolves: 42 }],
    ["an async function", async () => "later", { resolves: "later" }],
    [
      "a function that throws an Error",
      () => {
        throw new Error("boom");
      },
      { rejects: "boom" },
    ],
    ["a function that rejects with text", () => Promise.reject("nope"), { rejects: "nope" }],
  ])("answers %s", async (_name, answer, outcome) => {
    installFakeBridge().answer("get_video_file_size", answer);
    const p = invoke("get_video_file_size", { n: 21 });
    if ("resolves" in outcome) await expect(p).resolves.toEqual(outcome.resolves);
    else await expect(p).rejects.toBe(outcome.rejects);
  });

  it.each([
    ["get_location", "Command get_location not found"],
    ["plugin:os|platform", "unknown command plugin:os|platform"],
  ])("rejects an unscripted %s like the shell does", async (cmd, error) => {
    installFakeBridge();
    await expect(invoke(cmd)).rejects.toBe(error);
  });

  it("rejects with a clear error, without throwing, when the page has no bridge", async () => {
    const p = invoke("get_location");
    await expect(p).rejects.toThrow(BRIDGE_MISSING);
    expect(() => currentLabel()).toThrow(/window\.__NOLU_IPC__/);
  });

  it("logs a failure once however often it repeats, and each different one", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    let error = "busy";
    installFakeBridge().answer("native_player_pause", () => Promise.reject(error));
    for (let i = 0; i < 3; i++) await expect(invoke("native_player_pause")).rejects.toBe("busy");
    error = "gone";
    await expect(invoke("native_player_pause")).rejects.toBe("gone");
    expect(warn.mock.calls).toEqual([
      ["[ipc] native_player_pause failed:", "busy"],
      ["[ipc] native_player_pause failed:", "gone"],
    ]);
  });

  it("takes the window label from the bridge", () => {
    installFakeBridge({ label: "tray-panel" });
    expect(currentLabel()).toBe("tray-panel");
  });
});
