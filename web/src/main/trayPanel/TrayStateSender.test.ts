import { describe, expect, it, vi } from "vitest";
import { initialTrayPanelState, type TrayPanelState } from "../../shared/trayPanelProtocol";
import { TrayStateSender } from "./TrayStateSender";

/** A clock whose time and timers the test moves. */
function manualClock() {
  let now = 1000;
  let timers: { at: number; step: () => void; id: number }[] = [];
  let nextId = 1;
  return {
    clock: {
      now: () => now,
      setTimeout: (step: () => void, ms: number) => {
        const id = nextId++;
        timers.push({ at: now + ms, step, id });
        return id;
      },
      clearTimeout: (id: unknown) => void (timers = timers.filter((t) => t.id !== id)),
    },
    advance(ms: number) {
      now += ms;
      for (const due of timers.filter((t) => t.at <= now)) {
        timers = timers.filter((t) => t !== due);
        due.step();
      }
    },
    pending: () => timers.length,
  };
}

const state = (time: number): TrayPanelState => ({
  ...initialTrayPanelState(),
  playbackCurrentTime: time,
});

function setup(send = vi.fn(async (_s: TrayPanelState) => {})) {
  const time = manualClock();
  const warn = vi.fn();
  const sender = new TrayStateSender({ send, clock: time.clock, warn });
  const sent = () => send.mock.calls.map(([s]) => s.playbackCurrentTime);
  return { time, send, warn, sender, sent };
}

describe("sending the panel's snapshot", () => {
  it("sends the first state at once and a burst as its latest state after 100 ms", () => {
    const { time, sender, sent } = setup();
    sender.push(state(1));
    sender.push(state(2));
    sender.push(state(3));
    expect(sent()).toEqual([1]);
    time.advance(99);
    expect(sent()).toEqual([1]);
    time.advance(1);
    expect(sent()).toEqual([1, 3]);
  });

  it("never sends a state equal to the last one sent", () => {
    const { time, sender, sent } = setup();
    sender.push(state(1));
    sender.push(state(1));
    // Changed and back within the interval: nothing new to say.
    sender.push(state(2));
    sender.push(state(1));
    time.advance(500);
    sender.push(state(1));
    expect(sent()).toEqual([1]);
  });

  it("sends at once again once the interval has passed", () => {
    const { time, sender, sent } = setup();
    sender.push(state(1));
    time.advance(150);
    sender.push(state(2));
    expect(sent()).toEqual([1, 2]);
  });

  it("replays the latest state when the panel starts, unchanged or not", () => {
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
    time.advance(100);
    sender.push(state(1));
    expect(sent()).toEqual([1, 1]);
  });

  it("a disposed sender sends nothing more", () => {
    const { time, sender, sent } = setup();
    sender.push(state(1));
    sender.push(state(2));
    sender.dispose();
    time.advance(1000);
    expect(sent()).toEqual([1]);
  });
});
