import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { afterEach, beforeEach, vi } from "vitest";
import { uninstallBridge } from "../shared/ipc/fakeBridge";
import { toasts } from "../shared/toast/toasts";

// No test reaches the network: a fetch nobody scripted fails like a dead link.
beforeEach(() => {
  vi.stubGlobal(
    "fetch",
    vi.fn(() => Promise.reject(new TypeError("fetch is not available in unit tests"))),
  );
});

afterEach(() => {
  vi.unstubAllGlobals();
  cleanup();
  uninstallBridge();
  toasts.clear();
  window.localStorage.clear();
});
