import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { afterEach, describe, expect, it, vi } from "vitest";
import { uninstallBridge, type FakeBridge } from "../../shared/ipc/fakeBridge";
import { toasts } from "../../shared/toast/toasts";
import { installShellBridge } from "../../test/shellBridge";
import { muteFlagAtom } from "../playback/state";
import { KeyboardShortcutsSection } from "./KeyboardShortcutsSection";
import {
  defaultShortcutMap,
  framingPaddingHAtom,
  shortcutMapAtom,
  shortcutRecordingAtom,
} from "./table";
import { useGlobalShortcuts } from "./useGlobalShortcuts";

let current: FakeBridge | undefined;

afterEach(async () => {
  cleanup();
  // The page going away lets every chord go, after the runs still under way.
  const ipc = current;
  if (ipc)
    await vi.waitFor(() =>
      expect(ipc.commands().at(-1)).toBe("plugin:global_shortcut|unregister_all"),
    );
  uninstallBridge();
  toasts.clear();
});

function Page() {
  useGlobalShortcuts();
  return <KeyboardShortcutsSection />;
}

async function rig() {
  const ipc = installShellBridge()
    .answer("plugin:global_shortcut|register", null)
    .answer("plugin:global_shortcut|unregister_all", null);
  current = ipc;
  const store = createStore();
  render(
    <Provider store={store}>
      <Page />
    </Provider>,
  );
  // Linux is known once the rows say so.
  await vi.waitFor(() =>
    expect(document.querySelector('[data-action="toggleMute"]')?.textContent).toBe(
      "Ctrl+Alt+Shift+M",
    ),
  );
  await vi.waitFor(() => expect(ipc.listenerCount("global-shortcut")).toBe(1));
  const registered = () =>
    ipc.argsOf("plugin:global_shortcut|register").map((a) => (a.shortcuts as string[])[0]);
  // What the plugin holds now: the chords registered since the last clear.
  const held = () => {
    let chords: string[] = [];
    for (const { cmd, args } of ipc.calls) {
      if (cmd === "plugin:global_shortcut|unregister_all") chords = [];
      if (cmd === "plugin:global_shortcut|register") chords.push((args.shortcuts as string[])[0]);
    }
    return chords;
  };
  const recorder = (id: string) =>
    document.querySelector(`[data-action="${id}"]`) as HTMLButtonElement;
  const press = (code: string, mods: Partial<KeyboardEventInit> = {}, key = code) =>
    fireEvent.keyDown(document.body, { code, key, ...mods });
  return { ipc, store, registered, held, recorder, press };
}

const chord = { ctrlKey: true, altKey: true, shiftKey: true };

describe("keyboard shortcuts", () => {
  it("registers the stored chords and runs the action of a pressed one", async () => {
    const r = await rig();
    await vi.waitFor(() => expect(r.registered()).toContain("CmdOrCtrl+Alt+Shift+M"));
    expect(r.registered()).not.toContain("");
    act(
      () =>
        void r.ipc.emit("global-shortcut", {
          shortcut: "CmdOrCtrl+Alt+Shift+M",
          id: 4,
          state: "Released",
        }),
    );
    expect(r.store.get(muteFlagAtom)).toBe(false);
    act(
      () =>
        void r.ipc.emit("global-shortcut", {
          shortcut: "CmdOrCtrl+Alt+Shift+M",
          id: 4,
          state: "Pressed",
        }),
    );
    expect(r.store.get(muteFlagAtom)).toBe(true);
  });

  it("records a chord: nothing held meanwhile, conflicts shown, the new chord registered", async () => {
    const r = await rig();
    await vi.waitFor(() => expect(r.held()).toHaveLength(10));
    expect(r.recorder("frameWindows").textContent).toBe("Not set");

    fireEvent.click(r.recorder("frameWindows"));
    expect(r.recorder("frameWindows").textContent).toBe("Press keys...");
    expect(r.store.get(shortcutRecordingAtom)).toBe(1);
    // Everything was let go, nothing taken again while recording.
    await vi.waitFor(() =>
      expect(r.ipc.commands().at(-1)).toBe("plugin:global_shortcut|unregister_all"),
    );
    expect(r.held()).toEqual([]);

    r.press("KeyF", {}, "f"); // no modifier
    r.press("ShiftLeft", { shiftKey: true }, "Shift");
    expect(r.recorder("frameWindows").textContent).toBe("Press keys...");

    r.press("KeyW", chord, "W"); // Control is CmdOrCtrl on Linux
    expect(screen.getByText("Conflicts with Toggle Wallpaper")).toBeTruthy();
    expect(r.recorder("frameWindows").textContent).toBe("Press keys...");
    await act(async () => {});
    expect(r.held()).toEqual([]);

    r.press("KeyF", chord, "F");
    expect(r.store.get(shortcutMapAtom).frameWindows).toBe("Ctrl+Alt+Shift+F");
    expect(r.recorder("frameWindows").textContent).toBe("Ctrl+Alt+Shift+F");
    expect(screen.queryByText(/Conflicts with/)).toBeNull();
    await vi.waitFor(() => expect(r.held()).toHaveLength(11));
    expect(r.held().at(-1)).toBe("Ctrl+Alt+Shift+F");
  });

  it("Escape keeps, Backspace unsets, Super stays Super, a click elsewhere ends recording", async () => {
    const r = await rig();
    fireEvent.click(r.recorder("toggleMute"));
    r.press("Escape", {}, "Escape");
    expect(r.store.get(shortcutMapAtom).toggleMute).toBe("CmdOrCtrl+Alt+Shift+M");
    expect(r.recorder("toggleMute").textContent).toBe("Ctrl+Alt+Shift+M");

    fireEvent.click(r.recorder("toggleMute"));
    r.press("Backspace", {}, "Backspace");
    expect(r.store.get(shortcutMapAtom).toggleMute).toBe("");
    expect(r.recorder("toggleMute").textContent).toBe("Not set");

    fireEvent.click(r.recorder("toggleMute"));
    r.press("KeyM", { metaKey: true, altKey: true }, "m");
    expect(r.store.get(shortcutMapAtom).toggleMute).toBe("Super+Alt+M");

    fireEvent.click(r.recorder("volumeUp"));
    fireEvent.mouseDown(document.body);
    expect(r.recorder("volumeUp").textContent).toBe("Ctrl+Alt+Shift+↑");
    expect(r.store.get(shortcutRecordingAtom)).toBe(0);
  });

  it("tells the user of a chord another program holds", async () => {
    const r = await rig();
    r.ipc.answer("plugin:global_shortcut|register", (args) => {
      const [accelerator] = args.shortcuts as string[];
      if (accelerator === "CmdOrCtrl+Alt+Shift+O")
        throw `the shortcut ${accelerator} is already taken by another program`;
      return null;
    });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    act(() => r.store.set(framingPaddingHAtom, 20)); // not a shortcut change: nothing re-registers
    act(() =>
      r.store.set(shortcutMapAtom, { ...defaultShortcutMap(), frameWindows: "Ctrl+Alt+F" }),
    );
    await vi.waitFor(() =>
      expect(toasts.snapshot().map((t) => t.message)).toEqual([
        'Shortcut "openOverlay" (CmdOrCtrl+Alt+Shift+O) is unavailable',
      ]),
    );
    await vi.waitFor(() => expect(r.held().at(-1)).toBe("Ctrl+Alt+F"));
    warn.mockRestore();
  });

  it("resets every chord to its default after confirming", async () => {
    const r = await rig();
    act(() => r.store.set(shortcutMapAtom, { toggleMute: "Ctrl+Alt+X" }));
    fireEvent.click(screen.getByRole("button", { name: "Reset to Defaults" }));
    fireEvent.click(await screen.findByRole("button", { name: "Cancel" }));
    expect(r.store.get(shortcutMapAtom)).toEqual({ toggleMute: "Ctrl+Alt+X" });
    fireEvent.click(screen.getByRole("button", { name: "Reset to Defaults" }));
    fireEvent.click(await screen.findByRole("button", { name: "Reset" }));
    expect(r.store.get(shortcutMapAtom)).toEqual(defaultShortcutMap());
  });
});
