import { describe, expect, it, vi } from "vitest";
import { fail, installFakeBridge } from "./ipc/fakeBridge";
import { clearOverlayFullscreen, setSimulatedFullscreen } from "./fullscreen";

const monitor = (x: number, w: number) => ({
  name: `m${x}`,
  position: { x, y: 0 },
  size: { width: w, height: 1080 },
  scaleFactor: 1,
});

describe("setSimulatedFullscreen", () => {
  it.each([
    [
      "the calling window's monitor",
      monitor(0, 1920),
      monitor(1920, 2560),
      [monitor(3840, 800)],
      0,
      1920,
      [],
    ],
    [
      "the primary monitor",
      null,
      monitor(1920, 2560),
      [monitor(3840, 800)],
      1920,
      2560,
      ["currentMonitor"],
    ],
    [
      "the first monitor",
      null,
      null,
      [monitor(3840, 800), monitor(0, 1)],
      3840,
      800,
      ["currentMonitor", "primaryMonitor"],
    ],
  ])("places the window over %s", async (_name, current, primary, all, x, width, warned) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const ipc = installFakeBridge({ label: "main" })
      .answer("plugin:window|is_visible", true)
      .answer("plugin:window|current_monitor", current)
      .answer("plugin:window|primary_monitor", primary)
      .answer("plugin:window|available_monitors", all)
      .answer("plugin:window|set_position", null)
      .answer("plugin:window|set_size", null);

    await setSimulatedFullscreen("overlay");

    expect(ipc.argsOf("plugin:window|current_monitor")).toEqual([{ label: "main" }]);
    expect(ipc.commands().filter((c) => c.startsWith("plugin:window|set_"))).toEqual([
      "plugin:window|set_position",
      "plugin:window|set_size",
    ]);
    expect(ipc.argsOf("plugin:window|set_position")).toEqual([{ label: "overlay", x, y: 0 }]);
    expect(ipc.argsOf("plugin:window|set_size")).toEqual([
      { label: "overlay", width, height: 1080 },
    ]);
    expect(warn.mock.calls.map(([m]) => String(m).split(" ")[1])).toEqual(warned);
  });

  it("does nothing, without throwing, when there is no monitor or no window", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const ipc = installFakeBridge()
      .answer("plugin:window|is_visible", ({ label }) =>
        label === "overlay" ? true : fail(`${label} window not found`),
      )
      .answer("plugin:window|current_monitor", null)
      .answer("plugin:window|primary_monitor", null)
      .answer("plugin:window|available_monitors", []);

    await expect(setSimulatedFullscreen("nope")).resolves.toBeUndefined();
    await expect(setSimulatedFullscreen("overlay")).resolves.toBeUndefined();
    expect(error.mock.calls).toEqual([
      ["[fullscreen] Window not found:", "nope"],
      ["[fullscreen] Monitor not found after fallbacks"],
    ]);
    expect(ipc.commands()).not.toContain("plugin:window|set_position");
  });

  it("rejects when moving fails, and then leaves the size alone", async () => {
    const ipc = installFakeBridge()
      .answer("plugin:window|is_visible", false)
      .answer("plugin:window|current_monitor", monitor(0, 1920))
      .answer("plugin:window|set_position", fail("window is gone"))
      .answer("plugin:window|set_size", null);
    await expect(setSimulatedFullscreen("overlay")).rejects.toBe("window is gone");
    expect(ipc.commands()).not.toContain("plugin:window|set_size");
  });
});

describe("clearOverlayFullscreen", () => {
  it("turns full screen off and only warns when that fails", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const ipc = installFakeBridge()
      .answer("plugin:window|is_visible", true)
      .answer("plugin:window|set_fullscreen", fail("not supported"));
    await expect(clearOverlayFullscreen("overlay")).resolves.toBeUndefined();
    expect(ipc.argsOf("plugin:window|set_fullscreen")).toEqual([
      { label: "overlay", value: false },
    ]);
    expect(warn).toHaveBeenCalledWith(
      "[fullscreen] Failed to clear native fullscreen:",
      "not supported",
    );
  });
});
