import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { Events } from "../shared/events";
import { installFakeBridge } from "../shared/ipc/fakeBridge";
import { OverlayWindow } from "./OverlayWindow";

function setup(storedShortcuts: unknown) {
  for (const level of ["info", "warn", "debug"] as const)
    vi.spyOn(console, level).mockImplementation(() => {});
  const ipc = installFakeBridge({ label: "overlay" })
    .answer("native_player_setup", null)
    .answer("native_player_teardown", null)
    .answer("set_overlay_alpha", null)
    .answer("raise_bypass_hint_window", null)
    .answer("plugin:window|is_visible", false)
    .answer("plugin:window|show", null)
    .answer("plugin:window|hide", null)
    .answer("plugin:window|outer_size", { width: 260, height: 56 })
    .answer("plugin:window|set_position", null)
    .answer("plugin:window|primary_monitor", null)
    .answer("plugin:store|load", 1)
    .answer("plugin:store|get", storedShortcuts);
  render(<OverlayWindow />);
  return ipc;
}

describe("OverlayWindow", () => {
  it("shows the embed, the hint with the user's shortcut, and the hold bar while Escape is down", async () => {
    const ipc = setup(JSON.stringify({ bypassOverlay: "Super+Escape" }));
    await vi.waitFor(() => expect(ipc.listenerCount(Events.setOverlayYoutube)).toBe(1));
    act(() => {
      ipc.emit(Events.overlayShown, { source: "manual" });
      ipc.emit(Events.setOverlayYoutube, {
        embedUrl: "http://127.0.0.1:9/youtube-embed/abcdefghijk",
        videoId: "abcdefghijk",
      });
    });
    expect(screen.getByTitle("YouTube Overlay")).toHaveAttribute(
      "sandbox",
      "allow-scripts allow-same-origin allow-presentation",
    );
    await vi.waitFor(() =>
      expect(screen.getByTestId("overlay-hint")).toHaveTextContent(
        "Hold ESC to exitSuper+ESC: step out for 30s",
      ),
    );

    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.getByText("Release to cancel")).toBeInTheDocument();
    expect(screen.queryByTestId("overlay-hint")).toBeNull();
    fireEvent.keyUp(window, { key: "Escape" });
    expect(screen.queryByText("Release to cancel")).toBeNull();
    expect(ipc.emitted.map((e) => e.event)).not.toContain(Events.overlayWillClose);
  });
});
