import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { useState } from "react";
import { createMemoryRouter, RouterProvider } from "react-router";
import { beforeEach, describe, expect, it } from "vitest";
import { CIRCADIAN_ROTATION_MAX, circadianRotationPresets } from "../engine/records";
import { playlistsAtom } from "../engine/state";
import { installShellBridge } from "../test/shellBridge";
import { PlaylistPicker } from "./PlaylistPicker";
import { RotationIntervalControl } from "./RotationIntervalControl";

beforeEach(() => {
  installShellBridge();
});

function renderControl(
  start: number,
  props: Partial<Parameters<typeof RotationIntervalControl>[0]> = {},
) {
  const sent: number[] = [];
  function Holder() {
    const [minutes, setMinutes] = useState(start);
    return (
      <RotationIntervalControl
        minutes={minutes}
        onChange={(m) => {
          sent.push(m);
          setMinutes(m);
        }}
        {...props}
      />
    );
  }
  render(<Holder />);
  return sent;
}

const amount = () => screen.getByRole("textbox", { name: "Custom rotation amount" });
const unit = () =>
  screen.getByRole("combobox", { name: "Custom rotation unit" }) as HTMLSelectElement;

describe("RotationIntervalControl", () => {
  it("opens the custom row for a value off the presets, and typing 120 minutes shows 2 hours", () => {
    const sent = renderControl(7);
    expect(amount()).toHaveValue("7");
    expect(unit().value).toBe("minutes");
    fireEvent.focus(amount());
    fireEvent.change(amount(), { target: { value: "120" } });
    expect(sent).toEqual([120]);
    expect(amount()).toHaveValue("2");
    expect(unit().value).toBe("hours");
  });

  it.each([
    { typed: "0", sent: [] },
    { typed: "9x", sent: [9] },
    { typed: "99999", sent: [9999] },
  ])("typing $typed sends $sent", ({ typed, sent: expected }) => {
    const sent = renderControl(7);
    fireEvent.focus(amount());
    fireEvent.change(amount(), { target: { value: typed } });
    expect(sent).toEqual(expected);
    expect(amount()).toHaveValue(typed.replace(/\D/g, "").slice(0, 4));
  });

  it("a preset sends its minutes; Custom… opens the row; a unit sends one of it", () => {
    const sent = renderControl(180);
    expect(screen.queryByRole("textbox", { name: "Custom rotation amount" })).toBeNull();
    const select = screen.getByRole("combobox", { name: "Rotation interval" });
    fireEvent.change(select, { target: { value: "60" } });
    fireEvent.change(select, { target: { value: "custom" } });
    expect(amount()).toHaveValue("1");
    expect(unit().value).toBe("hours");
    fireEvent.change(unit(), { target: { value: "days" } });
    expect(sent).toEqual([60, 1440]);
    expect(amount()).toHaveValue("1");
    expect(unit().value).toBe("days");
  });

  it("arrow keys stop at the largest amount the maximum allows", () => {
    const sent = renderControl(660, {
      presets: circadianRotationPresets,
      max: CIRCADIAN_ROTATION_MAX,
      units: ["minutes", "hours"],
    });
    expect(amount()).toHaveValue("11");
    fireEvent.keyDown(amount(), { key: "ArrowUp" });
    fireEvent.keyDown(amount(), { key: "ArrowUp" });
    expect(sent).toEqual([720]);
    expect(amount()).toHaveValue("12");
  });

  it("scrubbing sideways snaps minutes to fives and closes the row on a preset", () => {
    const sent = renderControl(7);
    fireEvent.pointerDown(amount(), { clientX: 100 });
    fireEvent.pointerMove(window, { clientX: 102 });
    expect(sent).toEqual([]);
    fireEvent.pointerMove(window, { clientX: 116 });
    expect(document.documentElement).toHaveClass("is-scrubbing");
    expect(sent).toEqual([15]);
    fireEvent.pointerMove(window, { clientX: 140 });
    expect(sent).toEqual([15, 30]);
    fireEvent.pointerUp(window);
    expect(document.documentElement).not.toHaveClass("is-scrubbing");
    expect(screen.queryByRole("textbox", { name: "Custom rotation amount" })).toBeNull();
  });

  it("a press without a drag puts the field into editing", () => {
    renderControl(7);
    expect(amount()).toHaveAttribute("readonly");
    fireEvent.pointerDown(amount(), { clientX: 100 });
    fireEvent.pointerUp(window);
    expect(amount()).not.toHaveAttribute("readonly");
    expect(amount()).toHaveFocus();
  });
});

describe("PlaylistPicker", () => {
  function renderPicker(playlists: { id: string; name: string; createdAt: string }[]) {
    const store = createStore();
    store.set(
      playlistsAtom,
      playlists.map((p) => ({ ...p, videoIds: ["a"], updatedAt: p.createdAt })),
    );
    const chosen: string[] = [];
    const closed: number[] = [];
    const router = createMemoryRouter(
      [
        {
          path: "/schedule",
          element: (
            <PlaylistPicker
              open
              selectedId="b"
              onSelect={(id) => chosen.push(id)}
              onClose={() => closed.push(1)}
            />
          ),
        },
        { path: "/playlists", element: null },
      ],
      { initialEntries: ["/schedule"] },
    );
    render(
      <Provider store={store}>
        <RouterProvider router={router} />
      </Provider>,
    );
    return { chosen, closed, router };
  }

  it("lists newest first and reports the choice", () => {
    const { chosen, closed } = renderPicker([
      { id: "a", name: "Old", createdAt: "2026-01-01" },
      { id: "b", name: "", createdAt: "2026-02-01" },
    ]);
    const dialog = screen.getByRole("dialog", { name: "Select a playlist" });
    const items = within(dialog)
      .getAllByRole("button")
      .filter((b) => b.classList.contains("playlist-picker__item"));
    expect(items.map((b) => b.textContent)).toEqual(["Untitled playlist1 video", "Old1 video"]);
    expect(items[0]).toHaveAttribute("aria-pressed", "true");
    fireEvent.click(items[1]);
    expect(chosen).toEqual(["a"]);
    expect(closed).toHaveLength(1);
  });

  it("without playlists offers to make one on the Playlists page", async () => {
    const { router, closed } = renderPicker([]);
    expect(screen.getByText("No playlists yet")).toBeInTheDocument();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "New playlist" })));
    expect(closed).toHaveLength(1);
    expect(router.state.location.pathname).toBe("/playlists");
  });
});
