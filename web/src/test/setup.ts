import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";
import { uninstallBridge } from "../shared/ipc/fakeBridge";
import { toasts } from "../shared/toast/toasts";

afterEach(() => {
  cleanup();
  uninstallBridge();
  toasts.clear();
  window.localStorage.clear();
});
