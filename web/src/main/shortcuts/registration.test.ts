import { describe, expect, it, vi } from "vitest";
import { deferred, type Deferred } from "../../shared/ipc/fakeBridge";
import { ShortcutRegistrar, type ShortcutPlugin } from "./registration";
import { defaultShortcutMap, type ShortcutMap } from "./table";

// Holds chords like the native plugin: unregisterAll drops them all; chords
// "taken elsewhere" fail; a register can be held open by the test.
class FakePlugin implements ShortcutPlugin {
  held = new Set<string>();
  calls: string[] = [];
  takenElsewhere = new Set<string>();
  gates = new Map<string, Deferred<void>>();

  async register(accelerator: string) {
    this.calls.push(`register ${accelerator}`);
    await this.gates.get(accelerator)?.promise;
    if (this.takenElsewhere.has(accelerator))
      throw `the shortcut ${accelerator} is already taken by another program`;
    this.held.add(accelerator);
  }
  async unregisterAll() {
    this.calls.push("unregisterAll");
    this.held.clear();
  }
}

function rig() {
  const plugin = new FakePlugin();
  const actions: string[] = [];
  const warnings: [string, unknown][] = [];
  const registrar = new ShortcutRegistrar(
    plugin,
    (id) => actions.push(id),
    (m, e) => warnings.push([m, e]),
  );
  return { plugin, actions, warnings, registrar };
}

const linux = { suspended: false, platform: "linux" as const };

describe("shortcut registration", () => {
  it("clears, then registers the set chords in the fixed order", async () => {
    const r = rig();
    await r.registrar.update(
      { ...defaultShortcutMap(), frameWindows: "Ctrl+Alt+F", playPause: "" },
      linux,
    );
    expect(r.plugin.calls).toEqual([
      "unregisterAll",
      "register CmdOrCtrl+Alt+Shift+W",
      "register CmdOrCtrl+Alt+Shift+O",
      "register CmdOrCtrl+Alt+Shift+Escape",
      "register CmdOrCtrl+Alt+Shift+M",
      "register CmdOrCtrl+Alt+Shift+T",
      "register CmdOrCtrl+Alt+Shift+Up",
      "register CmdOrCtrl+Alt+Shift+Down",
      "register CmdOrCtrl+Alt+Shift+Left",
      "register CmdOrCtrl+Alt+Shift+Right",
      "register Ctrl+Alt+F",
    ]);
  });

  it("leaves Frame Windows out on Windows", async () => {
    const r = rig();
    await r.registrar.update(
      { frameWindows: "Ctrl+Alt+F" },
      { suspended: false, platform: "windows" },
    );
    expect(r.plugin.calls).toEqual(["unregisterAll"]);
  });

  it("reports a chord another program holds and registers the rest", async () => {
    const r = rig();
    r.plugin.takenElsewhere.add("Ctrl+Alt+J");
    await r.registrar.update({ toggleWallpaper: "Ctrl+Alt+J", toggleMute: "Ctrl+Alt+M" }, linux);
    expect(r.warnings).toEqual([
      [
        'Shortcut "toggleWallpaper" (Ctrl+Alt+J) is unavailable',
        "the shortcut Ctrl+Alt+J is already taken by another program",
      ],
    ]);
    expect([...r.plugin.held]).toEqual(["Ctrl+Alt+M"]);
  });

  it("never leaves a chord of an older map held, however the runs overlap", async () => {
    const r = rig();
    const gate = deferred<void>();
    r.plugin.gates.set("Ctrl+Alt+1", gate);
    const first = r.registrar.update(
      { toggleWallpaper: "Ctrl+Alt+1", toggleMute: "Ctrl+Alt+2" },
      linux,
    );
    // The map changes while the first run waits for a chord.
    await vi.waitFor(() => expect(r.plugin.calls).toContain("register Ctrl+Alt+1"));
    const second = r.registrar.update({ toggleWallpaper: "Ctrl+Alt+3" }, linux);
    const third = r.registrar.update({ toggleWallpaper: "Ctrl+Alt+4" }, linux);
    gate.resolve();
    await Promise.all([first, second, third]);
    expect([...r.plugin.held]).toEqual(["Ctrl+Alt+4"]);
    // The first run stopped; the second was overtaken before it began.
    expect(r.plugin.calls).not.toContain("register Ctrl+Alt+2");
    expect(r.plugin.calls).not.toContain("register Ctrl+Alt+3");
  });

  it("holds nothing while suspended and fires nothing meanwhile", async () => {
    const r = rig();
    await r.registrar.update({ toggleMute: "Ctrl+Alt+M" }, linux);
    await r.registrar.update({ toggleMute: "Ctrl+Alt+M" }, { ...linux, suspended: true });
    expect(r.plugin.held.size).toBe(0);
    r.registrar.handlePressed("Ctrl+Alt+M");
    expect(r.actions).toEqual([]);
    await r.registrar.update({ toggleMute: "Ctrl+Alt+M" }, linux);
    r.registrar.handlePressed("Ctrl+Alt+M");
    expect(r.actions).toEqual(["toggleMute"]);
  });

  it("runs the action of the chord pressed, as now registered", async () => {
    const r = rig();
    await r.registrar.update({ toggleMute: "Ctrl+Alt+M", volumeUp: "Ctrl+Alt+U" }, linux);
    r.registrar.handlePressed("Ctrl+Alt+U");
    await r.registrar.update({ toggleMute: "Ctrl+Alt+X" }, linux);
    r.registrar.handlePressed("Ctrl+Alt+M");
    r.registrar.handlePressed("Ctrl+Alt+X");
    expect(r.actions).toEqual(["volumeUp", "toggleMute"]);
  });

  it("logs a failed clear and goes on; dispose lets every chord go", async () => {
    const r = rig();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    r.plugin.unregisterAll = vi.fn(async () => {
      throw "no display";
    });
    await r.registrar.update({ toggleMute: "Ctrl+Alt+M" } as ShortcutMap, linux);
    expect(error).toHaveBeenCalledWith("Failed to unregister shortcuts:", "no display");
    expect(r.plugin.held.has("Ctrl+Alt+M")).toBe(true);
    await r.registrar.dispose();
    expect(error).toHaveBeenCalledWith("[shortcuts] unregisterAll failed:", "no display");
    error.mockRestore();

    const ok = rig();
    await ok.registrar.update({ toggleMute: "Ctrl+Alt+M" }, linux);
    await ok.registrar.dispose();
    expect(ok.plugin.held.size).toBe(0);
  });
});
