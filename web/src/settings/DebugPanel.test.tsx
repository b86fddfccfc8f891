import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { describe, expect, it } from "vitest";
import { DebugPanel } from "./DebugPanel";
import { buildLabel, debugFlagsAtom } from "./debugFlags";

const noInfo = { worktree: "", branch: "", port: "" };

describe("build label", () => {
  it.each([
    [{ worktree: "wt", branch: "main", port: "5173" }, "wt"],
    [{ worktree: "", branch: "main", port: "5173" }, "main"],
    [{ worktree: "", branch: "", port: "5173" }, ":5173"],
    [noInfo, ""],
  ])("%j -> %j", (info, label) => {
    expect(buildLabel(info)).toBe(label);
  });
});

describe("debug panel", () => {
  function renderPanel(info = noInfo) {
    const store = createStore();
    render(
      <Provider store={store}>
        <DebugPanel info={info} />
      </Provider>,
    );
    return store;
  }

  it("shows only the build rows that have a value and labels the button", () => {
    renderPanel({ worktree: "", branch: "feature-x", port: "" });
    const button = screen.getByRole("button", { name: /feature-x/ });
    expect(button).toHaveAttribute("title", "Admin (feature-x)");
    fireEvent.click(button);
    expect(screen.getByRole("dialog", { name: "Admin" })).toBeInTheDocument();
    expect(screen.getByText("Branch")).toBeInTheDocument();
    expect(screen.queryByText("Worktree")).toBeNull();
    expect(screen.queryByText("Port")).toBeNull();
  });

  it("flips a flag in the store, keeping the other fields", () => {
    window.localStorage.setItem(
      "nolu:debugFlags",
      JSON.stringify({ wallpaperDebug: false, later: 1 }),
    );
    const store = renderPanel();
    expect(screen.getByRole("button")).toHaveAttribute("title", "Admin");
    fireEvent.click(screen.getByRole("button"));
    const toggle = screen.getByRole("switch", { name: "Wallpaper Debug" });
    expect(screen.getByText("OFF")).toBeInTheDocument();
    act(() => fireEvent.click(toggle));
    expect(store.get(debugFlagsAtom)).toEqual({ wallpaperDebug: true, later: 1 });
    expect(JSON.parse(window.localStorage.getItem("nolu:debugFlags") ?? "null")).toEqual({
      wallpaperDebug: true,
      later: 1,
    });
    expect(screen.getByText("ON")).toBeInTheDocument();
  });

  it("Escape closes the panel and gives focus back to the button", async () => {
    renderPanel();
    const button = screen.getByRole("button");
    button.focus();
    fireEvent.click(button);
    const dialog = screen.getByRole("dialog");
    expect(dialog).toContainElement(document.activeElement as HTMLElement);
    fireEvent.keyDown(dialog, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    await waitFor(() => expect(button).toHaveFocus());
  });
});
