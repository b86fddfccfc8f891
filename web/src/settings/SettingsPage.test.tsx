import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { describe, expect, it, vi } from "vitest";
import { muteFlagAtom, volumeAtom } from "../main/playback/state";
import { fail, installFakeBridge } from "../shared/ipc/fakeBridge";
import { atomWithSettings } from "../shared/settings/storage";
import { toasts } from "../shared/toast/toasts";
import { autoStartAtom, type ChimePort, SettingsPage } from "./SettingsPage";

const options = [
  { id: "notify", label: "Bell" },
  { id: "ping", label: "Ping" },
];

function setup({
  stored,
  autoStart = false,
}: { stored?: string; autoStart?: boolean | ReturnType<typeof fail> } = {}) {
  const ipc = installFakeBridge({ label: "main" });
  ipc.answer("plugin:app|version", "1.2.3");
  ipc.answer("plugin:autostart|is_enabled", autoStart);
  ipc.answer("plugin:autostart|enable", null);
  ipc.answer("plugin:autostart|disable", null);
  if (stored !== undefined)
    window.localStorage.setItem("nolu:scheduleChimeId", JSON.stringify(stored));
  const chime: ChimePort = {
    options,
    chosenAtom: atomWithSettings<string>("nolu:scheduleChimeId", "notify", { getOnInit: true }),
    play: vi.fn(),
  };
  const store = createStore();
  render(
    <Provider store={store}>
      <SettingsPage chime={chime} />
    </Provider>,
  );
  return { ipc, chime, store };
}

describe("settings page", () => {
  it.each([
    ["a known id", "ping", "ping"],
    ["an id no longer offered", "retired", "notify"],
    ["off", "off", "off"],
  ])("the chime select shows %s", (_, stored, shown) => {
    setup({ stored });
    expect(screen.getByRole("combobox", { name: "Schedule chime" })).toHaveValue(shown);
    expect(screen.getByRole("button", { name: "Preview chime" })).toHaveProperty(
      "disabled",
      shown === "off",
    );
  });

  it("choosing a chime stores it and plays it at the effective volume; muted plays at 0", () => {
    const { chime, store } = setup();
    act(() => store.set(volumeAtom, 0.8));
    fireEvent.change(screen.getByRole("combobox", { name: "Schedule chime" }), {
      target: { value: "ping" },
    });
    expect(chime.play).toHaveBeenLastCalledWith("ping", 0.8);
    expect(store.get(chime.chosenAtom)).toBe("ping");
    act(() => store.set(muteFlagAtom, true));
    fireEvent.click(screen.getByRole("button", { name: "Preview chime" }));
    expect(chime.play).toHaveBeenLastCalledWith("ping", 0);
  });

  it("the volume number reads 0 while muted", () => {
    const { store } = setup();
    act(() => store.set(volumeAtom, 0.42));
    expect(screen.getByText("42")).toBeInTheDocument();
    act(() => store.set(muteFlagAtom, true));
    expect(screen.queryByText("42")).toBeNull();
  });

  it("mirrors the login item when the page opens", async () => {
    window.localStorage.setItem("nolu:autoStart", "true");
    const { store } = setup({ autoStart: false });
    await waitFor(() => expect(store.get(autoStartAtom)).toBe(false));
    expect(screen.getByRole("switch", { name: "Launch at startup" })).not.toBeChecked();
  });

  it("a failed read keeps the stored mirror and tells the user", async () => {
    window.localStorage.setItem("nolu:autoStart", "true");
    const { store } = setup({ autoStart: fail("no autostart dir") });
    await waitFor(() =>
      expect(toasts.snapshot().map((t) => t.message)).toContain("Failed to read startup setting"),
    );
    expect(store.get(autoStartAtom)).toBe(true);
  });

  it("a failed change puts the old value back", async () => {
    const { ipc, store } = setup();
    await waitFor(() => expect(ipc.argsOf("plugin:autostart|is_enabled")).toHaveLength(1));
    ipc.answer("plugin:autostart|enable", fail("read-only home"));
    fireEvent.click(screen.getByRole("switch", { name: "Launch at startup" }));
    expect(store.get(autoStartAtom)).toBe(true);
    await waitFor(() =>
      expect(toasts.snapshot().map((t) => t.message)).toContain("Failed to update startup setting"),
    );
    expect(store.get(autoStartAtom)).toBe(false);
    expect(screen.getByRole("switch", { name: "Launch at startup" })).not.toBeDisabled();
  });

  it("shows the version and the manual check's answer", async () => {
    const { ipc } = setup();
    ipc.answer("plugin:updater|check", null);
    expect(await screen.findByText("Nolu v1.2.3")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Check for updates" }));
    expect(await screen.findByText("Up to date")).toBeInTheDocument();
    ipc.answer("plugin:updater|check", fail("manifest signature invalid"));
    fireEvent.click(screen.getByRole("button", { name: "Check for updates" }));
    expect(await screen.findByText("Update check failed")).toBeInTheDocument();
    expect(screen.queryByText("Up to date")).toBeNull();
  });
});
