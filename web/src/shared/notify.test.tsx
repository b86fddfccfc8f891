import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { notifyError, notifyWarning } from "./notify";
import { Toaster, TOAST_LIFETIME_MS } from "./toast/Toaster";
import { toasts } from "./toast/toasts";

describe("notifyError and notifyWarning", () => {
  const cause = new Error("EACCES");
  it.each([
    [
      "error with a cause",
      () => notifyError("Failed to save settings", cause),
      "error",
      ["[notify] Failed to save settings", cause],
      "danger",
    ],
    [
      "error alone",
      () => notifyError("Failed to install update"),
      "error",
      ["[notify] Failed to install update"],
      "danger",
    ],
    [
      "warning with a cause",
      () => notifyWarning("Base migrated", "old shape"),
      "warn",
      ["[notify] Base migrated", "old shape"],
      "warning",
    ],
    [
      "warning alone",
      () => notifyWarning("Base migrated"),
      "warn",
      ["[notify] Base migrated"],
      "warning",
    ],
    [
      "error whose cause is undefined",
      () => notifyError("x", undefined),
      "error",
      ["[notify] x", undefined],
      "danger",
    ],
  ] as const)(
    "%s: logs the details and toasts the message only",
    (_name, call, level, args, tone) => {
      const log = vi.spyOn(console, level).mockImplementation(() => {});
      call();
      expect(log.mock.calls).toEqual([args]);
      expect(toasts.snapshot().map((t) => [t.tone, t.message])).toEqual([[tone, args[0].slice(9)]]);
    },
  );

  it("ignores a toast that fails", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(toasts, "show").mockImplementation(() => {
      throw new Error("no region");
    });
    expect(() => notifyError("Failed to save settings")).not.toThrow();
    expect(console.error).toHaveBeenCalledWith("[notify] Failed to save settings");
  });
});

describe("Toaster", () => {
  it("shows each toast until closed or until its time is up", () => {
    vi.useFakeTimers();
    try {
      vi.spyOn(console, "error").mockImplementation(() => {});
      vi.spyOn(console, "warn").mockImplementation(() => {});
      render(<Toaster bottomOffset={65} />);
      const region = screen.getByRole("region", { name: "Notifications" });
      expect(region).toHaveStyle({ bottom: "65px" });

      act(() => notifyError("Failed to save settings", "x"));
      act(() => vi.advanceTimersByTime(TOAST_LIFETIME_MS / 2));
      act(() => notifyWarning("Check the Base"));
      expect(screen.getByRole("alert")).toHaveTextContent("Failed to save settings");
      expect(screen.getByRole("status")).toHaveTextContent("Check the Base");

      act(() => vi.advanceTimersByTime(TOAST_LIFETIME_MS / 2));
      expect(screen.queryByRole("alert")).toBeNull();
      expect(screen.getByRole("status")).toBeInTheDocument();

      fireEvent.click(screen.getByRole("button", { name: "Dismiss notification" }));
      expect(toasts.snapshot()).toEqual([]);
    } finally {
      vi.useRealTimers();
    }
  });
});
