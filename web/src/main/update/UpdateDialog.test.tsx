import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, fail, installFakeBridge } from "../../shared/ipc/fakeBridge";
import { toasts } from "../../shared/toast/toasts";
import { updateStatusAtom } from "./state";
import { UpdateController } from "./UpdateController";
import { UpdateDialog } from "./UpdateDialog";
import { STARTUP_CHECK_DELAY_MS, useStartupUpdateCheck } from "./useUpdateCheck";

const offer = {
  rid: 9,
  available: true,
  version: "0.2.0",
  notes: "Line one\nLine two",
  date: null,
};

async function showDialog(answer: unknown = offer) {
  const store = createStore();
  const ipc = installFakeBridge().answer("plugin:updater|check", answer);
  render(
    <Provider store={store}>
      <UpdateDialog />
    </Provider>,
  );
  await act(() => new UpdateController(store).performCheck());
  return { store, ipc };
}

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("UpdateDialog", () => {
  it.each([
    ["no update", null],
    ["a failed check", fail("disk full")],
  ])("stays closed after %s", async (_n, answer) => {
    await showDialog(answer);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("offers the version with its notes, line breaks kept", async () => {
    await showDialog();
    const dialog = screen.getByRole("dialog", { name: "Update Available" });
    expect(within(dialog).getByText("v0.2.0").tagName).toBe("STRONG");
    expect(dialog).toHaveTextContent("Nolu v0.2.0 is available.");
    const notes = within(dialog).getByText(/Line one/);
    expect(notes.textContent).toBe("Line one\nLine two");
    expect(within(dialog).getByRole("button", { name: "Later" })).toBeEnabled();
    expect(within(dialog).getByRole("button", { name: "Install & Restart" })).toBeEnabled();
  });

  it("shows only the version line for a release without notes", async () => {
    await showDialog({ ...offer, notes: null });
    const body = screen.getByText("Nolu", { exact: false, selector: "p" }).parentElement!;
    expect(body.querySelectorAll("p")).toHaveLength(1);
  });

  it.each([
    ["Later", () => fireEvent.click(screen.getByRole("button", { name: "Later" }))],
    ["Escape", () => fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" })],
  ])("%s closes it and forgets the offer", async (_n, close) => {
    const { store } = await showDialog();
    act(close);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(store.get(updateStatusAtom)).toBe("idle");
  });

  it("locks itself while installing, and stays open for another try when that fails", async () => {
    const { store, ipc } = await showDialog();
    const install = deferred<unknown>();
    ipc.answer("plugin:updater|download_and_install", () => install.promise);

    fireEvent.click(screen.getByRole("button", { name: "Install & Restart" }));
    const dialog = screen.getByRole("dialog");
    expect(store.get(updateStatusAtom)).toBe("downloading");
    expect(within(dialog).getByText("Downloading and installing...")).toBeInTheDocument();
    expect(within(dialog).getByRole("button", { name: "Installing..." })).toBeDisabled();
    expect(within(dialog).getByRole("button", { name: "Later" })).toBeDisabled();

    fireEvent.keyDown(dialog, { key: "Escape" });
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(store.get(updateStatusAtom)).toBe("downloading");

    await act(async () => install.reject("signature verification failed"));
    expect(store.get(updateStatusAtom)).toBe("available");
    expect(screen.getByRole("button", { name: "Install & Restart" })).toBeEnabled();
    expect(screen.queryByText("Downloading and installing...")).toBeNull();
    expect(toasts.snapshot().map((t) => t.message)).toEqual(["Failed to install update"]);
    expect(ipc.argsOf("plugin:updater|download_and_install")).toEqual([{ rid: 9 }]);
  });
});

describe("the check at start", () => {
  function Probe() {
    useStartupUpdateCheck();
    return null;
  }

  it("runs once, five seconds after mount, and not at all after an early unmount", async () => {
    vi.useFakeTimers();
    try {
      const ipc = installFakeBridge().answer("plugin:updater|check", null);
      const first = render(
        <Provider store={createStore()}>
          <Probe />
        </Provider>,
      );
      await act(() => vi.advanceTimersByTimeAsync(STARTUP_CHECK_DELAY_MS - 1));
      expect(ipc.calls).toEqual([]);
      await act(() => vi.advanceTimersByTimeAsync(1));
      expect(ipc.commands()).toEqual(["plugin:updater|check"]);
      await act(() => vi.advanceTimersByTimeAsync(STARTUP_CHECK_DELAY_MS * 10));
      expect(ipc.commands()).toHaveLength(1);
      first.unmount();

      ipc.clear();
      const second = render(
        <Provider store={createStore()}>
          <Probe />
        </Provider>,
      );
      await act(() => vi.advanceTimersByTimeAsync(STARTUP_CHECK_DELAY_MS - 1));
      second.unmount();
      await act(() => vi.advanceTimersByTimeAsync(STARTUP_CHECK_DELAY_MS));
      expect(ipc.calls).toEqual([]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("stays silent when the network is down", async () => {
    vi.useFakeTimers();
    try {
      vi.spyOn(console, "debug").mockImplementation(() => {});
      const store = createStore();
      installFakeBridge().answer("plugin:updater|check", fail("network error: connection refused"));
      render(
        <Provider store={store}>
          <Probe />
        </Provider>,
      );
      await act(() => vi.advanceTimersByTimeAsync(STARTUP_CHECK_DELAY_MS));
      expect(store.get(updateStatusAtom)).toBe("idle");
      expect(toasts.snapshot()).toEqual([]);
      expect(console.error).not.toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });
});
