import { act, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { Events } from "../shared/events";
import { fail, installFakeBridge } from "../shared/ipc/fakeBridge";
import { BypassHintWindow } from "./BypassHintWindow";

function setup(stored: unknown, clickThrough: unknown = null) {
  const ipc = installFakeBridge({ label: "bypass-hint" })
    .answer("plugin:window|set_ignore_cursor_events", clickThrough)
    .answer("plugin:store|load", 3)
    .answer("plugin:store|get", stored);
  render(<BypassHintWindow />);
  return ipc;
}

const pill = () => screen.queryByRole("timer")?.textContent ?? null;

describe("BypassHintWindow", () => {
  it("lets clicks through its window and draws nothing outside a bypass", async () => {
    const ipc = setup(null);
    await vi.waitFor(() =>
      expect(ipc.argsOf("plugin:window|set_ignore_cursor_events")).toEqual([
        { label: "bypass-hint", value: true },
      ]),
    );
    expect(pill()).toBeNull();
  });

  it.each([
    ["the default chord", null, "30s·Ctrl+Alt+Shift+Esc for +30s"],
    ["the user's chord", JSON.stringify({ bypassOverlay: "Super+KeyB" }), "30s·Super+B for +30s"],
    ["no chord", JSON.stringify({ bypassOverlay: "" }), "30s· for +30s"],
  ])("counts down with %s and goes at the end", async (_name, stored, first) => {
    const ipc = setup(stored);
    await vi.waitFor(() => expect(ipc.listenerCount(Events.overlayBypassTick)).toBe(1));
    act(() => void ipc.emit(Events.overlayBypassEntered));
    await vi.waitFor(() => expect(pill()).toBe(first));
    act(() => void ipc.emit(Events.overlayBypassTick, { remainingSec: 12 }));
    expect(pill()).toMatch(/^12s·/);
    act(() => void ipc.emit(Events.overlayBypassExited));
    expect(pill()).toBeNull();
  });

  it("starts again from 30 after a bypass that ended", async () => {
    const ipc = setup(null);
    await vi.waitFor(() => expect(ipc.listenerCount(Events.overlayBypassTick)).toBe(1));
    act(() => void ipc.emit(Events.overlayBypassEntered));
    act(() => void ipc.emit(Events.overlayBypassTick, { remainingSec: 3 }));
    act(() => void ipc.emit(Events.overlayBypassExited));
    act(() => void ipc.emit(Events.overlayBypassEntered));
    await vi.waitFor(() => expect(pill()).toMatch(/^30s·/));
  });

  it("still works when its window cannot be made click-through", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const ipc = setup(null, fail("not allowed"));
    await vi.waitFor(() => expect(ipc.listenerCount(Events.overlayBypassEntered)).toBe(1));
    act(() => void ipc.emit(Events.overlayBypassEntered));
    await vi.waitFor(() => expect(pill()).toMatch(/^30s/));
    expect(console.warn).toHaveBeenCalledWith(
      "[BypassHintWindow] setIgnoreCursorEvents failed:",
      "not allowed",
    );
  });
});
