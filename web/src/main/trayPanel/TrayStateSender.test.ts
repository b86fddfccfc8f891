import { describe, expect, it, vi } from "vitest";
import { initialTrayPanelState, type TrayPanelState } from "../../shared/trayPanelProtocol";
import { manualClock } from "../../test/manualClock";
import { TrayStateSender } from "./TrayStateSender";

const state = (time: number): TrayPanelState => ({
  ...initialTrayPanelState(),
  playbackCurrentTime: time,
});

function setup(send = vi.fn(async (_s: TrayPanelState) => {})) {
  const time = manualClock(1000);
  const warn = vi.fn();
  const sender = new TrayStateSender({ send, clock: time.clock, warn });
  const sent = () => send.mock.calls.map(([s]) => s.playbackCurrentTime);
  return { time, send, warn, sender, sent };
}

describe("sending the panel's snapshot", () => {
  it("sends the first state at once and a burst as its latest state after 100 ms", async () => {
    const { time, sender, sent } = setup();
    sender.push(state(1));
    sender.push(state(2));
    sender.push(state(3));
    expect(sent()).toEqual([1]);
    await time.advance(99);
    expect(sent()).toEqual([1]);
    await time.advance(1);
    expect(sent()).toEqual([1, 3]);
  });

  it("never sends a state equal to the last one sent", async () => {
    const { time, sender, sent } = setup();
    sender.push(state(1));
    sender.push(state(1));
    // Changed and back within the interval: nothing new to say.
    sender.push(state(2));
    sender.push(state(1));
    await time.advance(500);
    sender.push(state(1));
    expect(sent()).toEqual([1]);
  });

  it("sends at once again once the interval has passed", async () => {
    const { time, sender, sent } = setup();
    sender.push(state(1));
    await time.advance(150);
    sender.push(state(2));
    expect(sent()).toEqual([1, 2]);
  });

  it("replays the latest state when the panel starts, unchanged or not", async () => {
    const { sender, sent } = setup();
    sender.replay();
    expect(sent()).toEqual([]);
    sender.push(state(4));
    sender.replay();
    expect(sent()).toEqual([4, 4]);
  });

  it("after a failed send, the same state is tried again", async () => {
    const send = vi.fn(async (_s: TrayPanelState) => {});
    send.mockRejectedValueOnce("no panel");
    const { time, sender, sent, warn } = setup(send);
    sender.push(state(1));
    await Promise.resolve();
    await Promise.resolve();
    expect(warn).toHaveBeenCalledWith("[useMenuBar] state emit failed:", "no panel");
    await time.advance(100);
    sender.push(state(1));
    expect(sent()).toEqual([1, 1]);
  });

  it("a disposed sender sends nothing more", async () => {
    const { time, sender, sent } = setup();
    sender.push(state(1));
    sender.push(state(2));
    sender.dispose();
    await time.advance(1000);
    expect(sent()).toEqual([1]);
  });
});
