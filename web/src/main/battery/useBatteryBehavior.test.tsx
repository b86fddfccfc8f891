import { act, render } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  deferred,
  fail,
  installFakeBridge,
  uninstallBridge,
  type FakeBridge,
} from "../../shared/ipc/fakeBridge";
import { usePowerSource } from "../../shared/usePowerSource";
import { installShellBridge } from "../../test/shellBridge";
import { muteFlagAtom, volumeAtom } from "../playback/state";
import { wallpaperActiveAtom } from "../wallpaper/state";
import { batteryBehaviorAtom, batteryMuteAtom, wallpaperHiddenByBatteryAtom } from "./settings";
import { useBatteryBehavior } from "./useBatteryBehavior";

afterEach(() => uninstallBridge());

function PowerProbe({ seen }: { seen: string[] }) {
  seen.push(usePowerSource());
  return null;
}

describe("usePowerSource", () => {
  it("asks once, then follows the change event, and stops listening on unmount", async () => {
    const ipc = installFakeBridge().answer("get_power_source", "ac");
    const seen: string[] = [];
    const view = render(<PowerProbe seen={seen} />);
    await vi.waitFor(() => expect(seen.at(-1)).toBe("ac"));
    await vi.waitFor(() => expect(ipc.listenerCount("power-source-changed")).toBe(1));
    act(() => void ipc.emit("power-source-changed", "battery"));
    expect(seen.at(-1)).toBe("battery");
    expect(seen[0]).toBe("unknown");
    expect(ipc.commands().filter((c) => c === "get_power_source")).toHaveLength(1);
    view.unmount();
    expect(ipc.listenerCount("power-source-changed")).toBe(0);
  });

  it("keeps a change heard before the first answer, and stays unknown when asking fails", async () => {
    const answer = deferred<string>();
    const ipc = installFakeBridge().answer("get_power_source", () => answer.promise);
    const seen: string[] = [];
    render(<PowerProbe seen={seen} />);
    await vi.waitFor(() => expect(ipc.listenerCount("power-source-changed")).toBe(1));
    act(() => void ipc.emit("power-source-changed", "battery"));
    await act(async () => answer.resolve("ac"));
    expect(seen.at(-1)).toBe("battery");

    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    installFakeBridge().answer("get_power_source", fail("no power service"));
    const other: string[] = [];
    render(<PowerProbe seen={other} />);
    await vi.waitFor(() =>
      expect(error).toHaveBeenCalledWith(
        "[usePowerSource] get_power_source failed:",
        "no power service",
      ),
    );
    expect(other.at(-1)).toBe("unknown");
    error.mockRestore();
  });

  it("drops a listener that is confirmed after the unmount", async () => {
    const ipc = installFakeBridge().answer("get_power_source", "ac");
    const view = render(<PowerProbe seen={[]} />);
    view.unmount();
    await vi.waitFor(() => expect(ipc.commands()).toContain("get_power_source"));
    await act(async () => {});
    expect(ipc.listenerCount("power-source-changed")).toBe(0);
  });
});

function Host() {
  useBatteryBehavior();
  return null;
}

interface Rig {
  ipc: FakeBridge;
  store: ReturnType<typeof createStore>;
  windowOps(): string[];
  audio(): unknown[];
  power(source: string): void;
}

async function rig(initial: { power?: string; active?: boolean } = {}): Promise<Rig> {
  const ipc = installShellBridge()
    .answer("get_power_source", initial.power ?? "ac")
    .answer("plugin:window|is_visible", true)
    .answer("plugin:window|show", null)
    .answer("plugin:window|hide", null);
  const audio: unknown[] = [];
  ipc.onEmitted((e) => {
    if (e.target === "wallpaper" && e.event === "set-wallpaper-audio") audio.push(e.payload);
  });
  const store = createStore();
  store.set(wallpaperActiveAtom, initial.active ?? true);
  render(
    <Provider store={store}>
      <Host />
    </Provider>,
  );
  act(() => store.set(volumeAtom, 0.6));
  await vi.waitFor(() => expect(ipc.listenerCount("power-source-changed")).toBe(1));
  const windowOps = () =>
    ipc
      .commands()
      .filter((c) => c === "plugin:window|show" || c === "plugin:window|hide")
      .map((c) => c.split("|")[1]);
  return {
    ipc,
    store,
    windowOps,
    audio: () => audio,
    power: (source) => act(() => void ipc.emit("power-source-changed", source)),
  };
}

describe("useBatteryBehavior", () => {
  it("hides the wallpaper window once on battery and shows it again on AC", async () => {
    const r = await rig();
    r.power("battery");
    await vi.waitFor(() => expect(r.windowOps()).toEqual(["hide"]));
    expect(r.store.get(wallpaperHiddenByBatteryAtom)).toBe(true);
    r.power("battery");
    r.power("ac");
    await vi.waitFor(() => expect(r.windowOps()).toEqual(["hide", "show"]));
    expect(r.store.get(wallpaperHiddenByBatteryAtom)).toBe(false);
    expect(r.ipc.argsOf("plugin:window|hide")).toEqual([{ label: "wallpaper" }]);
  });

  it("shows the window when the behaviour becomes continue, and leaves a stopped wallpaper hidden", async () => {
    const r = await rig({ power: "battery" });
    await vi.waitFor(() => expect(r.windowOps()).toEqual(["hide"]));
    act(() => r.store.set(batteryBehaviorAtom, "continue"));
    await vi.waitFor(() => expect(r.windowOps()).toEqual(["hide", "show"]));

    act(() => r.store.set(batteryBehaviorAtom, "off"));
    await vi.waitFor(() => expect(r.windowOps()).toEqual(["hide", "show", "hide"]));
    act(() => r.store.set(wallpaperActiveAtom, false));
    expect(r.store.get(wallpaperHiddenByBatteryAtom)).toBe(false);
    r.power("ac");
    await act(async () => {});
    expect(r.windowOps()).toEqual(["hide", "show", "hide"]);
  });

  it("mutes on battery while the setting says so and follows volume and mute changes", async () => {
    const r = await rig();
    await vi.waitFor(() => expect(r.audio().at(-1)).toEqual({ volume: 0.6, muted: false }));
    r.power("battery");
    await vi.waitFor(() => expect(r.audio().at(-1)).toEqual({ volume: 0.6, muted: true }));
    act(() => r.store.set(volumeAtom, 0.8));
    await vi.waitFor(() => expect(r.audio().at(-1)).toEqual({ volume: 0.8, muted: true }));
    r.power("ac");
    await vi.waitFor(() => expect(r.audio().at(-1)).toEqual({ volume: 0.8, muted: false }));
    act(() => r.store.set(batteryMuteAtom, false));
    r.power("battery");
    act(() => r.store.set(muteFlagAtom, true));
    await vi.waitFor(() => expect(r.audio().at(-1)).toEqual({ volume: 0.8, muted: true }));
  });

  it("sends nothing while the wallpaper is off", async () => {
    const r = await rig({ active: false });
    r.power("battery");
    act(() => r.store.set(volumeAtom, 0.3));
    await act(async () => {});
    expect(r.audio()).toEqual([]);
    expect(r.windowOps()).toEqual([]);
  });

  it("logs a failed hide and carries on", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const r = await rig();
    r.ipc.answer("plugin:window|hide", fail("window gone"));
    r.power("battery");
    await vi.waitFor(() =>
      expect(error).toHaveBeenCalledWith("[battery] wallpaper hide failed:", "window gone"),
    );
    expect(r.store.get(wallpaperHiddenByBatteryAtom)).toBe(true);
    error.mockRestore();
  });
});
