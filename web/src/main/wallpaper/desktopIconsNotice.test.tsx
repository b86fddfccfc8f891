import { act, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../../shared/ipc/fakeBridge";
import { toasts } from "../../shared/toast/toasts";
import {
  DESKTOP_ICONS_COVERED_MESSAGE,
  resetDesktopIconsNotice,
  useDesktopIconsNotice,
} from "./desktopIconsNotice";

function Host() {
  useDesktopIconsNotice();
  return null;
}

describe("desktop icons notice", () => {
  afterEach(() => {
    toasts.clear();
    resetDesktopIconsNotice();
  });

  it("tells the user once however often the placement reports it", async () => {
    const ipc = installFakeBridge();
    const view = render(<Host />);
    await vi.waitFor(() => expect(ipc.listenerCount("desktop-icons-covered")).toBe(1));
    act(() => void ipc.emit("desktop-icons-covered", {}));
    act(() => void ipc.emit("desktop-icons-covered", {}));
    expect(toasts.snapshot().map((t) => [t.tone, t.message])).toEqual([
      ["info", DESKTOP_ICONS_COVERED_MESSAGE],
    ]);
    view.unmount();
  });
});
