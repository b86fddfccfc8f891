import { describe, expect, it } from "vitest";
import * as app from "./app";
import { LogicalPosition, LogicalSize, PhysicalPosition, PhysicalSize } from "./dpi";
import { fail, installFakeBridge } from "./fakeBridge";
import * as os from "./os";
import {
  availableMonitors,
  currentMonitor,
  getCurrentWindow,
  getWindow,
  primaryMonitor,
} from "./window";

describe("shell command names", () => {
  const me = () => getCurrentWindow();
  const wallpaper = () => getWindow("wallpaper");
  it.each([
    ["show", () => me().show(), "plugin:window|show", { label: "overlay" }],
    ["hide another", () => wallpaper().hide(), "plugin:window|hide", { label: "wallpaper" }],
    ["focus", () => getWindow("main").focus(), "plugin:window|focus", { label: "main" }],
    ["close", () => me().close(), "plugin:window|close", { label: "overlay" }],
    ["minimize", () => me().minimize(), "plugin:window|minimize", { label: "overlay" }],
    [
      "always on top",
      () => me().setAlwaysOnTop(true),
      "plugin:window|set_always_on_top",
      { label: "overlay", value: true },
    ],
    [
      "physical position",
      () => me().setPosition(new PhysicalPosition(3840, -20)),
      "plugin:window|set_position",
      { label: "overlay", x: 3840, y: -20 },
    ],
    [
      "logical position",
      () => me().setPosition(new LogicalPosition(10.5, 0)),
      "plugin:window|set_position",
      { label: "overlay", x: 10.5, y: 0, logical: true },
    ],
    [
      "physical size",
      () => wallpaper().setSize(new PhysicalSize(2560, 1440)),
      "plugin:window|set_size",
      { label: "wallpaper", width: 2560, height: 1440 },
    ],
    [
      "logical size",
      () => wallpaper().setSize(new LogicalSize(1152, 820)),
      "plugin:window|set_size",
      { label: "wallpaper", width: 1152, height: 820, logical: true },
    ],
    ["is visible", () => me().isVisible(), "plugin:window|is_visible", { label: "overlay" }],
    ["is focused", () => me().isFocused(), "plugin:window|is_focused", { label: "overlay" }],
    ["title", () => me().title(), "plugin:window|title", { label: "overlay" }],
    ["scale factor", () => me().scaleFactor(), "plugin:window|scale_factor", { label: "overlay" }],
    ["inner size", () => me().innerSize(), "plugin:window|inner_size", { label: "overlay" }],
    ["outer size", () => me().outerSize(), "plugin:window|outer_size", { label: "overlay" }],
    [
      "inner position",
      () => me().innerPosition(),
      "plugin:window|inner_position",
      { label: "overlay" },
    ],
    [
      "outer position",
      () => me().outerPosition(),
      "plugin:window|outer_position",
      { label: "overlay" },
    ],
    [
      "current monitor",
      () => currentMonitor(),
      "plugin:window|current_monitor",
      { label: "overlay" },
    ],
    ["primary monitor", () => primaryMonitor(), "plugin:window|primary_monitor", {}],
    ["all monitors", () => availableMonitors(), "plugin:window|available_monitors", {}],
    ["app version", () => app.getVersion(), "plugin:app|version", {}],
    ["app name", () => app.getName(), "plugin:app|name", {}],
    ["app identifier", () => app.getIdentifier(), "plugin:app|identifier", {}],
    ["shell version", () => app.getShellVersion(), "plugin:app|shell_version", {}],
    ["bundle type", () => app.getBundleType(), "plugin:app|bundle_type", {}],
    ["platform", () => os.platform(), "plugin:os|platform", {}],
  ])("%s", async (_name, call, cmd, args) => {
    const ipc = installFakeBridge({ label: "overlay" });
    const any = cmd.endsWith("monitors")
      ? []
      : cmd.endsWith("monitor")
        ? null
        : { x: 0, y: 0, width: 0, height: 0 };
    ipc.answer(cmd, any);
    await call();
    expect(ipc.calls).toEqual([{ cmd, args }]);
  });
});

describe("window geometry", () => {
  it("reads sizes and positions as physical pixels", async () => {
    installFakeBridge({
      answers: {
        "plugin:window|inner_size": { width: 2304, height: 1640 },
        "plugin:window|outer_position": { x: -5, y: 30 },
      },
    });
    const w = getCurrentWindow();
    expect(await w.innerSize()).toEqual(new PhysicalSize(2304, 1640));
    expect(await w.outerPosition()).toEqual(new PhysicalPosition(-5, 30));
  });

  it("rejects with the shell's error for a refused operation", async () => {
    installFakeBridge({
      label: "overlay",
      answers: { "plugin:window|close": fail("window|close not allowed on window 'overlay'") },
    });
    await expect(getCurrentWindow().close()).rejects.toBe(
      "window|close not allowed on window 'overlay'",
    );
  });
});

describe("monitors", () => {
  const wire = {
    name: "HDMI-1",
    position: { x: 1920, y: 0 },
    size: { width: 2560, height: 1440 },
    workArea: { position: { x: 1920, y: 32 }, size: { width: 2560, height: 1408 } },
    scaleFactor: 1.5,
  };

  it("maps the shell's monitor records, work area defaulting to the whole monitor", async () => {
    const { workArea: _, ...noArea } = wire;
    installFakeBridge({ answers: { "plugin:window|available_monitors": [wire, noArea] } });
    const [a, b] = await availableMonitors();
    expect(a).toEqual({
      name: "HDMI-1",
      position: new PhysicalPosition(1920, 0),
      size: new PhysicalSize(2560, 1440),
      workArea: { position: new PhysicalPosition(1920, 32), size: new PhysicalSize(2560, 1408) },
      scaleFactor: 1.5,
    });
    expect(b.workArea).toEqual({ position: b.position, size: b.size });
    expect(a.size.toLogical(a.scaleFactor)).toEqual(new LogicalSize(2560 / 1.5, 1440 / 1.5));
  });

  it.each([
    ["current", () => currentMonitor(), "plugin:window|current_monitor"],
    ["primary", () => primaryMonitor(), "plugin:window|primary_monitor"],
  ])("%s monitor is null when the shell has none", async (_n, call, cmd) => {
    installFakeBridge({ answers: { [cmd]: null } });
    expect(await call()).toBeNull();
  });
});
