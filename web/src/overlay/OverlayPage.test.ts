import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Events } from "../shared/events";
import { fail, installFakeBridge, type FakeBridge } from "../shared/ipc/fakeBridge";
import { PhysicalPosition, PhysicalSize } from "../shared/ipc/dpi";
import type { Monitor } from "../shared/ipc/window";
import {
  ESC_HOLD_MS,
  hintPosition,
  OverlayPage,
  READY_TIMEOUT_MS,
  REVEAL_FALLBACK_MS,
  START_HINT_MS,
  STATUS_POLL_MS,
  stepOutHintText,
} from "./OverlayPage";
import { PRIMARY_MONITOR, startTestPage } from "./testing";

const PLAYING = { current_time: 0.3, duration: 10, paused: false, has_item: true };
const LOADING = { current_time: 0, duration: 0, paused: true, has_item: true };
const VIDEO = {
  src: "https://media.nolu.test/lake.mp4",
  nativePath: "/v/lake.mp4",
  audioSrc: "asset://lake.m4a",
};

let page: OverlayPage | null = null;

async function setup(options: { reducedMotion?: boolean; shortcut?: string } = {}) {
  const windows: Record<string, boolean> = { overlay: true, "bypass-hint": false };
  const ipc: FakeBridge = installFakeBridge({ label: "overlay" });
  const windowOp = (op: (label: string) => unknown) => (args: Record<string, unknown>) =>
    (args.label as string) in windows
      ? op(args.label as string)
      : fail(`${String(args.label)} window not found`);
  let status: unknown = LOADING;
  ipc
    .answer("native_player_setup", null)
    .answer("native_player_teardown", null)
    .answer("native_player_load", null)
    .answer("native_player_load_url", null)
    .answer("native_player_play", null)
    .answer("native_player_pause", null)
    .answer("native_player_set_volume", null)
    .answer("native_player_set_muted", null)
    .answer("native_player_get_status", () => status)
    .answer("set_overlay_alpha", null)
    .answer("exit_overlay_presentation", null)
    .answer("raise_bypass_hint_window", null)
    .answer(
      "plugin:window|is_visible",
      windowOp((label) => windows[label]),
    )
    .answer(
      "plugin:window|show",
      windowOp((label) => ((windows[label] = true), null)),
    )
    .answer(
      "plugin:window|hide",
      windowOp((label) => ((windows[label] = false), null)),
    )
    .answer(
      "plugin:window|set_fullscreen",
      windowOp(() => null),
    )
    .answer(
      "plugin:window|set_position",
      windowOp(() => null),
    )
    .answer("plugin:window|outer_size", { width: 260, height: 56 })
    .answer("plugin:window|primary_monitor", PRIMARY_MONITOR);
  const started = await startTestPage(options);
  page = started;
  return {
    ipc,
    page: started,
    windows,
    setStatus: (next: unknown) => void (status = next),
    alphas: () => ipc.argsOf("set_overlay_alpha").map((a) => a.alpha as number),
    sent: (event: string) => ipc.emitted.filter((e) => e.event === event).map((e) => e.payload),
    view: () => page!.snapshot(),
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  for (const level of ["info", "warn", "error", "debug"] as const) {
    vi.spyOn(console, level).mockImplementation(() => {});
  }
});

afterEach(async () => {
  await page?.stop();
  page = null;
  vi.useRealTimers();
});

describe("the page's life", () => {
  it("mounted twice in a row, it listens once and sets its player up after the teardown", async () => {
    const h = await setup();
    void h.page.stop();
    await h.page.start();
    expect(h.ipc.commands().filter((c) => c.startsWith("native_player_"))).toEqual([
      "native_player_setup",
      "native_player_teardown",
      "native_player_setup",
    ]);
    expect(h.ipc.listenerCount(Events.overlayShown)).toBe(1);
  });
});

describe("the reveal", () => {
  it.each([
    ["a manual start", "manual", false, 1500],
    ["a scheduled start", "schedule", false, 4000],
    ["reduced motion", "schedule", true, 0],
  ] as const)(
    "%s fades the window in over its enter duration once the player plays",
    async (_name, source, reducedMotion, enterMs) => {
      const h = await setup({ reducedMotion });
      h.ipc.emit(Events.overlayShown, { source });
      h.ipc.emit(Events.setOverlayVideo, VIDEO);
      await vi.advanceTimersByTimeAsync(STATUS_POLL_MS * 2);
      expect(h.sent(Events.overlayVideoReady)).toEqual([]);
      expect(h.view().revealed).toBe(false);

      h.setStatus(PLAYING);
      await vi.advanceTimersByTimeAsync(STATUS_POLL_MS + 40);
      expect(h.sent(Events.overlayVideoReady)).toEqual([{ reason: "status-ready" }]);
      expect(h.view()).toMatchObject({ revealed: true, enterMs, startHint: true });
      await vi.advanceTimersByTimeAsync(enterMs + 32);
      const alphas = h.alphas();
      expect(alphas.at(-1)).toBe(1);
      // Eased, rising, and at most one call per 16 ms.
      expect([...alphas].sort((a, b) => a - b)).toEqual(alphas);
      expect(alphas.length).toBeLessThanOrEqual(Math.ceil(enterMs / 16) + 2);
      await vi.advanceTimersByTimeAsync(START_HINT_MS);
      expect(h.view().startHint).toBe(false);
    },
  );

  it("ignores a ready signal that came before overlay-shown; the fallback reveals 2 s after it", async () => {
    const h = await setup();
    h.setStatus(PLAYING);
    h.ipc.emit(Events.setOverlayVideo, VIDEO);
    await vi.advanceTimersByTimeAsync(STATUS_POLL_MS + 10);
    expect(h.sent(Events.overlayVideoReady)).toHaveLength(1);
    h.ipc.emit(Events.overlayShown, { source: "manual" });
    await vi.advanceTimersByTimeAsync(REVEAL_FALLBACK_MS - 1);
    expect(h.view().revealed).toBe(false);
    await vi.advanceTimersByTimeAsync(1 + 32);
    expect(h.view().revealed).toBe(true);
  });

  it("reveals a YouTube embed at once", async () => {
    const h = await setup();
    h.ipc.emit(Events.overlayShown, { source: "manual" });
    h.ipc.emit(Events.setOverlayYoutube, {
      embedUrl: "http://127.0.0.1:4/youtube-embed/abcdefghijk",
      videoId: "abcdefghijk",
    });
    expect(h.sent(Events.overlayVideoReady)).toEqual([{}]);
    await vi.advanceTimersByTimeAsync(32);
    expect(h.view()).toMatchObject({
      revealed: true,
      embedUrl: "http://127.0.0.1:4/youtube-embed/abcdefghijk",
    });
  });

  it("places the bypass hint centred above the bottom of the primary monitor and raises it", async () => {
    const h = await setup();
    h.ipc.emit(Events.overlayShown, { source: "manual" });
    await vi.advanceTimersByTimeAsync(0);
    expect(h.ipc.argsOf("plugin:window|set_position")).toEqual([
      { label: "bypass-hint", x: 830, y: 992 },
    ]);
    expect(h.windows["bypass-hint"]).toBe(true);
    expect(h.ipc.commands()).toContain("raise_bypass_hint_window");
  });

  it.each([
    ["a monitor at the origin", [0, 0, 1920, 1080], [830, 992]],
    ["a second monitor to the right", [1920, 0, 2560, 1440], [1920 + 1150, 1352]],
    ["a monitor above", [0, -1080, 1920, 1080], [830, -88]],
  ])("hint position on %s", (_name, [x, y, w, hgt], expected) => {
    const monitor = {
      position: new PhysicalPosition(x, y),
      size: new PhysicalSize(w, hgt),
    } as Monitor;
    const at = hintPosition(monitor, { width: 260, height: 56 });
    expect([at.x, at.y]).toEqual(expected);
  });
});

describe("the ready signal", () => {
  it.each([
    ["a player that plays", () => PLAYING, STATUS_POLL_MS + 1, [{ reason: "status-ready" }]],
    [
      "a player that never plays",
      () => LOADING,
      READY_TIMEOUT_MS + 5000,
      [{ reason: "ready-timeout" }],
    ],
    [
      "a player that fails every ask",
      () => fail("native player not set up for overlay"),
      STATUS_POLL_MS * 26,
      [{ reason: "ready-timeout" }, { reason: "status-failed" }],
    ],
  ])("%s", async (_name, status, wait, expected) => {
    const h = await setup();
    h.ipc.answer("native_player_get_status", status);
    h.ipc.emit(Events.setOverlayVideo, VIDEO);
    await vi.advanceTimersByTimeAsync(wait);
    expect(h.sent(Events.overlayVideoReady)).toEqual(expected);
  });

  it("still tells of a player that plays after the time-out, without a second reveal", async () => {
    const h = await setup();
    h.ipc.emit(Events.overlayShown, { source: "manual" });
    h.ipc.emit(Events.setOverlayVideo, VIDEO);
    await vi.advanceTimersByTimeAsync(READY_TIMEOUT_MS + 10);
    const alphaCalls = h.alphas().length;
    h.setStatus(PLAYING);
    await vi.advanceTimersByTimeAsync(STATUS_POLL_MS * 3);
    expect(h.sent(Events.overlayVideoReady)).toEqual([
      { reason: "ready-timeout" },
      { reason: "status-ready" },
    ]);
    await vi.advanceTimersByTimeAsync(0);
    // The fade-in that began at the time-out goes on; nothing restarts it at 0.
    expect(h.alphas().slice(alphaCalls)).not.toContain(0);
  });

  it("is not sent for a video the player could not load", async () => {
    const h = await setup();
    h.ipc.answer("native_player_load", fail("path outside of the video cache"));
    h.ipc.emit(Events.setOverlayVideo, VIDEO);
    await vi.advanceTimersByTimeAsync(READY_TIMEOUT_MS * 2);
    expect(h.sent(Events.overlayVideoReady)).toEqual([]);
    expect(h.ipc.commands()).not.toContain("native_player_play");
  });

  it("reports the overlay's progress while it plays", async () => {
    const h = await setup();
    h.setStatus(PLAYING);
    h.ipc.emit(Events.setOverlayVideo, VIDEO);
    await vi.advanceTimersByTimeAsync(260);
    expect(h.sent(Events.playbackProgress).at(-1)).toEqual({
      source: "overlay",
      currentTime: 0.3,
      duration: 10,
    });
  });
});

describe("the Escape hold", () => {
  const key = (_type: "down" | "up", repeat = false) => ({
    key: "Escape",
    repeat,
    isTrusted: true,
    preventDefault: vi.fn(),
    stopPropagation: vi.fn(),
  });

  it("a tap shorter than the hold shows the bar and closes nothing", async () => {
    const h = await setup();
    h.page.onKeyDown(key("down"));
    expect(h.view().escHolding).toBe(true);
    await vi.advanceTimersByTimeAsync(ESC_HOLD_MS - 1);
    h.page.onKeyUp(key("up"));
    await vi.advanceTimersByTimeAsync(ESC_HOLD_MS);
    expect(h.view().escHolding).toBe(false);
    expect(h.sent(Events.overlayWillClose)).toEqual([]);
  });

  it("a held Escape runs the close: wallpaper first, then the fade, then the window goes", async () => {
    const h = await setup();
    h.ipc.emit(Events.overlayShown, { source: "manual", request: 3 });
    h.ipc.emit(Events.setOverlayVideo, VIDEO);
    h.page.onKeyDown(key("down"));
    h.page.onKeyDown(key("down", true));
    await vi.advanceTimersByTimeAsync(ESC_HOLD_MS);
    // The notices name the presentation they end.
    const notice = { reason: "esc-hold", request: 3 };
    expect(h.sent(Events.overlayWillClose)).toEqual([notice]);
    expect(h.sent(Events.overlayBeginClose)).toEqual([]);

    h.ipc.emit(Events.wallpaperVideoReady, { source: "native", reason: "native-player-ready" });
    await vi.advanceTimersByTimeAsync(0);
    expect(h.sent(Events.overlayBeginClose)).toEqual([notice]);
    expect(h.windows["bypass-hint"]).toBe(false);
    expect(h.ipc.commands()).toContain("native_player_pause");
    expect(h.windows.overlay).toBe(true);

    await vi.advanceTimersByTimeAsync(1500);
    expect(h.alphas().at(-1)).toBeLessThan(0.01);
    expect(h.windows.overlay).toBe(false);
    expect(h.ipc.commands()).toContain("exit_overlay_presentation");
    expect(h.sent(Events.overlayClosed)).toEqual([notice]);
  });

  it.each([
    ["no wallpaper answers", false, 2500 + 1500],
    ["the window cannot be hidden", true, 2500 + 1500],
  ])(
    "closes within its bounded waits when %s, and can close again afterwards",
    async (_name, hideFails, total) => {
      const h = await setup();
      if (hideFails) h.ipc.answer("plugin:window|hide", fail("overlay window not found"));
      h.ipc.emit(Events.overlayShown, { source: "manual", request: 1 });
      h.ipc.emit(Events.requestOverlayClose, { request: 2 });
      await vi.advanceTimersByTimeAsync(total - 1);
      expect(h.sent(Events.overlayClosed)).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
      expect(h.sent(Events.overlayClosed)).toEqual([{ reason: "unknown", request: 2 }]);

      h.ipc.emit(Events.overlayShown, { source: "manual", request: 3 });
      h.ipc.emit(Events.requestOverlayClose, { request: 4 });
      await vi.advanceTimersByTimeAsync(total);
      expect(h.sent(Events.overlayClosed)).toHaveLength(2);
      expect(h.sent(Events.overlayWillClose)).toHaveLength(2);
    },
  );

  it("runs one close for a second request during it, and answers both", async () => {
    const h = await setup();
    h.ipc.emit(Events.overlayShown, { source: "manual", request: 1 });
    h.ipc.emit(Events.requestOverlayClose, { request: 2 });
    await vi.advanceTimersByTimeAsync(100);
    h.ipc.emit(Events.requestOverlayClose, { request: 3 });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(h.sent(Events.overlayWillClose)).toEqual([{ reason: "unknown", request: 2 }]);
    expect(h.sent(Events.overlayClosed)).toEqual([{ reason: "unknown", request: 3 }]);
  });

  it("reduced motion does not wait for a fade", async () => {
    const h = await setup({ reducedMotion: true });
    h.ipc.emit(Events.overlayShown, { source: "schedule" });
    await vi.advanceTimersByTimeAsync(REVEAL_FALLBACK_MS);
    h.ipc.emit(Events.requestOverlayClose, {});
    await vi.advanceTimersByTimeAsync(0);
    h.ipc.emit(Events.wallpaperVideoReady, {});
    await vi.advanceTimersByTimeAsync(0);
    expect(h.sent(Events.overlayClosed)).toHaveLength(1);
  });

  it("swallows character keys other than Escape", async () => {
    const h = await setup();
    const letter = { ...key("down"), key: "q" };
    const arrow = { ...key("down"), key: "ArrowUp" };
    h.page.onKeyDown(letter);
    h.page.onKeyDown(arrow);
    expect(letter.preventDefault).toHaveBeenCalled();
    expect(arrow.preventDefault).not.toHaveBeenCalled();
  });
});

describe("hints and the bypass", () => {
  it.each([
    ["Ctrl+Alt+Shift+Esc", "Ctrl+Alt+Shift+ESC: step out for 30s"],
    ["⌘ ⌥ ⇧ ⎋", "⌘ ⌥ ⇧ ESC: step out for 30s"],
    ["Super+B", "Super+B: step out for 30s"],
    ["", ": step out for 30s"],
  ])("the step-out line for %j", (shortcut, text) => {
    expect(stepOutHintText(shortcut)).toBe(text);
  });

  it("shows the user's shortcut from the moment the overlay is shown", async () => {
    const h = await setup({ shortcut: "Super+B" });
    h.ipc.emit(Events.overlayShown, { source: "manual" });
    await vi.advanceTimersByTimeAsync(0);
    expect(h.view().bypassShortcut).toBe("Super+B");
  });

  it("brings the mouse hint back with a new key after it went", async () => {
    const h = await setup();
    h.page.onMouseMove();
    const first = h.view().mouseHintKey;
    h.page.onMouseMove();
    expect(h.view()).toMatchObject({ mouseHint: true, mouseHintKey: first });
    await vi.advanceTimersByTimeAsync(3000);
    expect(h.view().mouseHint).toBe(false);
    h.page.onMouseMove();
    expect(h.view()).toMatchObject({ mouseHint: true, mouseHintKey: first + 1 });
  });

  it("fades the window out for a bypass and back after it, hiding the cursor a second later", async () => {
    const h = await setup();
    h.ipc.emit(Events.overlayBypassEntered, null);
    expect(h.view().bypassActive).toBe(true);
    await vi.advanceTimersByTimeAsync(1000 + 16);
    expect(h.alphas().at(-1)).toBe(0);
    h.ipc.emit(Events.overlayBypassExited, null);
    await vi.advanceTimersByTimeAsync(999);
    expect(h.view().bypassActive).toBe(true);
    await vi.advanceTimersByTimeAsync(17);
    expect(h.alphas().at(-1)).toBe(1);
    expect(h.view().bypassActive).toBe(false);
  });

  it("hides the cursor again when the next presentation starts after a bypass that outlived the last one", async () => {
    const h = await setup();
    h.ipc.emit(Events.overlayBypassEntered, null);
    h.ipc.emit(Events.overlayShown, { source: "manual" });
    expect(h.view().bypassActive).toBe(false);
  });

  it("jumps to the end value when an alpha call fails", async () => {
    const h = await setup();
    let calls = 0;
    h.ipc.answer("set_overlay_alpha", () =>
      calls++ === 0 ? fail("overlay window not found") : null,
    );
    h.page.animateWindowAlpha(0, 1, 1000);
    await vi.advanceTimersByTimeAsync(200);
    expect(h.alphas()).toHaveLength(2);
    expect(h.alphas()[1]).toBe(1);
  });
});
