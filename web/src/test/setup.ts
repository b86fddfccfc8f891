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
  // Pure-logic files run without a DOM ("// @vitest-environment node").
  const dom = typeof window !== "undefined";
  if (dom) cleanup();
  if (dom) uninstallBridge();
  toasts.clear();
  if (dom) window.localStorage.clear();
});
