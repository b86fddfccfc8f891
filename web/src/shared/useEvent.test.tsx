import { act, render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { deferred, installFakeBridge } from "./ipc/fakeBridge";
import { useEvent } from "./useEvent";

function Listener({
  name,
  onEvent,
  enabled = true,
}: {
  name: string;
  onEvent: (p: unknown) => void;
  enabled?: boolean;
}) {
  useEvent(name, (e) => onEvent(e.payload), enabled);
  return null;
}

describe("useEvent", () => {
  it("delivers to the latest handler and stops at unmount", async () => {
    const ipc = installFakeBridge();
    const first = vi.fn();
    const second = vi.fn();
    const view = render(<Listener name="overlay-closed" onEvent={first} />);
    await vi.waitFor(() => expect(ipc.listenerCount("overlay-closed")).toBe(1));

    view.rerender(<Listener name="overlay-closed" onEvent={second} />);
    act(() => void ipc.emit("overlay-closed", 1));
    expect([first.mock.calls, second.mock.calls]).toEqual([[], [[1]]]);
    expect(ipc.listenerCount("overlay-closed")).toBe(1);

    view.unmount();
    await vi.waitFor(() => expect(ipc.listenerCount("overlay-closed")).toBe(0));
    ipc.emit("overlay-closed", 2);
    expect(second).toHaveBeenCalledOnce();
  });

  it("unlistens a listen that settles after the component is gone", async () => {
    const ipc = installFakeBridge();
    const gate = deferred<void>();
    const real = ipc.bridge.listen;
    let registered = 0;
    ipc.bridge.listen = async (event, handler) => {
      await gate.promise;
      registered++;
      return real(event, handler);
    };
    const handler = vi.fn();
    const view = render(<Listener name="tray-panel:state" onEvent={handler} />);
    view.unmount();
    gate.resolve();
    await vi.waitFor(() => expect(registered).toBe(1));
    await vi.waitFor(() => expect(ipc.listenerCount("tray-panel:state")).toBe(0));
    ipc.emit("tray-panel:state", {});
    expect(handler).not.toHaveBeenCalled();
  });

  it("follows a change of event name and of the enabled flag", async () => {
    const ipc = installFakeBridge();
    const handler = vi.fn();
    const view = render(<Listener name="a" onEvent={handler} />);
    await vi.waitFor(() => expect(ipc.listenerCount("a")).toBe(1));
    view.rerender(<Listener name="b" onEvent={handler} />);
    await vi.waitFor(() => expect(ipc.listenerCount("b")).toBe(1));
    await vi.waitFor(() => expect(ipc.listenerCount("a")).toBe(0));
    view.rerender(<Listener name="b" onEvent={handler} enabled={false} />);
    await vi.waitFor(() => expect(ipc.listenerCount("b")).toBe(0));
  });
});
