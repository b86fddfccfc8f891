import { act, render } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { MemoryRouter, useLocation } from "react-router";
import { describe, expect, it, vi } from "vitest";
import { baseConfigAtom } from "../../engine/state";
import type { TrayPanelState } from "../../shared/trayPanelProtocol";
import { installShellBridge } from "../../test/shellBridge";
import { answerWindows } from "../../test/shellWindows";
import { playbackCurrentTimeAtom, playbackDurationAtom } from "../playback/state";
import { wallpaperActiveAtom } from "../wallpaper/state";
import { useMenuBar } from "./useMenuBar";

function Root({ toggle, path }: { toggle: () => Promise<void>; path: string[] }) {
  useMenuBar({
    toggleWallpaper: toggle,
    setWallpaperVideo: async () => {},
    setYouTubeWallpaper: async () => {},
  });
  path.push(useLocation().pathname);
  return null;
}

function setup() {
  const windows = { main: false, "tray-panel": true };
  const seen: string[] = [];
  const ipc = answerWindows(installShellBridge("main"), windows, (op, label) =>
    seen.push(`${op} ${label}`),
  ).answer("hide_tray_panel", () => ((windows["tray-panel"] = false), null));
  const store = createStore();
  const toggle = vi.fn(async () => {});
  const path: string[] = [];
  render(
    <Provider store={store}>
      <MemoryRouter>
        <Root toggle={toggle} path={path} />
      </MemoryRouter>
    </Provider>,
  );
  const states = () =>
    ipc.emitted
      .filter((e) => e.event === "tray-panel:state")
      .map((e) => {
        expect(e.target).toBe("tray-panel");
        return e.payload as TrayPanelState;
      });
  return { ipc, store, toggle, path, states, windows, seen };
}

describe("the main window's side of the panel", () => {
  it("sends its state, replays it when the panel starts, and shows a change it made", async () => {
    const { ipc, store, states } = setup();
    await vi.waitFor(() => expect(states()).toHaveLength(1));
    expect(states()[0]).toMatchObject({ style: "dashboard", baseMode: "circadian" });
    await vi.waitFor(() => expect(ipc.listenerCount("tray-panel:ready")).toBe(1));
    act(() => void ipc.emit("tray-panel:ready", {}));
    expect(states()).toHaveLength(2);
    expect(states()[1]).toEqual(states()[0]);

    act(() => {
      ipc.emit("tray-menu-action", {
        type: "base_patch",
        patch: { mode: "single", singleVideoId: "v" },
      });
    });
    expect(store.get(baseConfigAtom)).toMatchObject({ mode: "single", singleVideoId: "v" });
    await vi.waitFor(() =>
      expect(states().at(-1)).toMatchObject({ baseMode: "single", baseFixedVideoId: "v" }),
    );
  });

  it("sends the playback clock without rendering the page again, and keeps it through other changes", async () => {
    const { store, path, states } = setup();
    await vi.waitFor(() => expect(states()).toHaveLength(1));
    const renders = path.length;
    act(() => {
      store.set(playbackDurationAtom, 30);
      store.set(playbackCurrentTimeAtom, 12.5);
    });
    await vi.waitFor(() =>
      expect(states().at(-1)).toMatchObject({ playbackCurrentTime: 12.5, playbackDuration: 30 }),
    );
    expect(path).toHaveLength(renders);

    act(() => store.set(wallpaperActiveAtom, true));
    await vi.waitFor(() => expect(states().at(-1)).toMatchObject({ wallpaperActive: true }));
    expect(states().at(-1)).toMatchObject({ playbackCurrentTime: 12.5, playbackDuration: 30 });
  });

  it("refuses a bad action with a log line and leaves the records alone", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { ipc, store } = setup();
    await vi.waitFor(() => expect(ipc.listenerCount("tray-menu-action")).toBe(1));
    const before = store.get(baseConfigAtom);
    act(() => void ipc.emit("tray-menu-action", { type: "base_patch", patch: { mode: "loud" } }));
    expect(store.get(baseConfigAtom)).toBe(before);
    expect(warn).toHaveBeenCalledWith(
      expect.stringContaining("[useMenuBar] refused tray action"),
      expect.anything(),
    );
  });

  it("runs the wallpaper toggle and opens a route in the shown main window", async () => {
    const { ipc, toggle, path, windows, seen } = setup();
    await vi.waitFor(() => expect(ipc.listenerCount("tray-menu-action")).toBe(1));
    act(() => void ipc.emit("tray-menu-action", "toggle_playback"));
    expect(toggle).toHaveBeenCalledTimes(1);
    act(() => void ipc.emit("tray-menu-action", "open_schedule"));
    await vi.waitFor(() => expect(windows["tray-panel"]).toBe(false));
    expect(path.at(-1)).toBe("/schedule");
    expect(windows.main).toBe(true);
    expect(seen).toEqual(["show main", "focus main"]);
  });
});
