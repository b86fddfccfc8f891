// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  BYPASS_MS,
  BypassController,
  CURSOR_RESTORE_MS,
  remainingSeconds,
} from "./BypassController";

function setup(inShell = true) {
  const trail: string[] = [];
  const all: string[] = [];
  const note = (line: string) => void (trail.push(line), all.push(line));
  const controller = new BypassController(
    {
      inShell: () => inShell,
      emitTo: async (label, event, payload) => {
        const short = event.replace("overlay-bypass-", "");
        note(
          payload === undefined
            ? `${label}<-${short}`
            : `${label}<-${short} ${JSON.stringify(payload)}`,
        );
      },
      setOverlayIgnoreCursorEvents: async (ignore) => note(`ignore ${ignore}`),
    },
    {
      now: () => Date.now(),
      setTimeout: (f, ms) => setTimeout(f, ms),
      clearTimeout: (id) => clearTimeout(id),
    },
  );
  /** Every count the hint was sent so far. */
  const ticks = () =>
    all
      .filter((l) => l.startsWith("bypass-hint<-tick"))
      .map((l) => JSON.parse(l.slice(l.indexOf(" ") + 1)).remainingSec);
  const take = () => trail.splice(0);
  return { controller, trail, ticks, take };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
});

describe("BypassController", () => {
  it.each([
    ["no overlay shows", false, true],
    ["outside the app", true, false],
  ])("does nothing when %s", async (_name, overlay, inShell) => {
    const h = setup(inShell);
    h.controller.setOverlayActive(overlay);
    await h.controller.onRequested();
    await vi.advanceTimersByTimeAsync(BYPASS_MS * 2);
    expect(h.trail).toEqual([]);
  });

  it("lets the mouse through for 30 s, counting down, then takes it back a second after the fade", async () => {
    const h = setup();
    h.controller.setOverlayActive(true);
    await h.controller.onRequested();
    expect(h.take()).toEqual([
      "ignore true",
      "overlay<-entered",
      "bypass-hint<-entered",
      'bypass-hint<-tick {"remainingSec":30}',
    ]);
    await vi.advanceTimersByTimeAsync(3000);
    expect(h.ticks()).toEqual([30, 29, 28, 27]);
    h.take();
    await vi.advanceTimersByTimeAsync(BYPASS_MS - 3000 - 1);
    expect(h.trail).not.toContain("overlay<-exited");
    await vi.advanceTimersByTimeAsync(1);
    const last = h.take();
    expect(last.slice(-2)).toEqual(["overlay<-exited", "bypass-hint<-exited"]);
    // Once a second: 30, 29, ... 1.
    expect(h.ticks()).toEqual(Array.from({ length: 30 }, (_, i) => 30 - i));
    await vi.advanceTimersByTimeAsync(CURSOR_RESTORE_MS - 1);
    expect(h.trail).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.take()).toEqual(["ignore false"]);
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.trail).toEqual([]);
  });

  it("adds 30 s to a running bypass: 10 s left becomes 40", async () => {
    const h = setup();
    h.controller.setOverlayActive(true);
    await h.controller.onRequested();
    await vi.advanceTimersByTimeAsync(20_000);
    h.take();
    await h.controller.onRequested();
    expect(h.take()).toEqual(['bypass-hint<-tick {"remainingSec":40}']);
    await vi.advanceTimersByTimeAsync(40_000 - 1);
    expect(h.trail).not.toContain("overlay<-exited");
    await vi.advanceTimersByTimeAsync(1);
    expect(h.trail).toContain("overlay<-exited");
  });

  it("a request in the second after a bypass keeps the mouse passing through and starts anew", async () => {
    const h = setup();
    h.controller.setOverlayActive(true);
    await h.controller.onRequested();
    await vi.advanceTimersByTimeAsync(BYPASS_MS + 500);
    h.take();
    await h.controller.onRequested();
    await vi.advanceTimersByTimeAsync(CURSOR_RESTORE_MS);
    expect(h.trail).not.toContain("ignore false");
    expect(h.controller.isActive).toBe(true);
  });

  it("an overlay that ends during a bypass gives the mouse back at once and resets the hint", async () => {
    const h = setup();
    h.controller.setOverlayActive(true);
    await h.controller.onRequested();
    await vi.advanceTimersByTimeAsync(5000);
    h.take();
    h.controller.setOverlayActive(false);
    await vi.advanceTimersByTimeAsync(BYPASS_MS * 2);
    expect(h.take()).toEqual(["ignore false", "bypass-hint<-exited"]);
    expect(h.controller.isActive).toBe(false);
  });

  it("an overlay ending without a bypass changes nothing", async () => {
    const h = setup();
    h.controller.setOverlayActive(true);
    h.controller.setOverlayActive(false);
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.trail).toEqual([]);
  });

  it.each([
    [30_000, 30],
    [29_001, 30],
    [29_000, 29],
    [1, 1],
    [0, 0],
    [-40, 0],
  ])("%i ms left shows %i s", (ms, seconds) => {
    expect(remainingSeconds(ms)).toBe(seconds);
  });
});
