import { describe, expect, it, vi } from "vitest";
import { initialTrayPanelState, type TrayPanelState } from "../shared/trayPanelProtocol";
import { manualClock } from "../test/manualClock";
import { PanelFocusGuard, createTrayPanelActions, type PanelShell } from "./panelShell";

function guard(focus: { panel: boolean; other: string | null }) {
  const time = manualClock();
  const hide = vi.fn(async () => {});
  const g = new PanelFocusGuard({
    clock: time.clock,
    panelHasFocus: async () => focus.panel,
    focusedWindowLabel: async () => focus.other,
    hide,
  });
  return { time, hide, g };
}

const showing = (id: string): TrayPanelState => ({
  ...initialTrayPanelState(),
  playlistItems: [
    { id: "a", title: "A", thumbnailUrl: null },
    { id: "b", title: "B", thumbnailUrl: null },
  ],
  playlistCurrentIndex: id === "a" ? 0 : 1,
});

describe("hiding the panel when focus leaves", () => {
  it.each([
    ["to another application: hidden after 80 ms", { panel: false, other: null }, true],
    ["to the main window: stays", { panel: false, other: "main" }, false],
    ["and comes back: stays", { panel: true, other: null }, false],
  ])("focus moves %s", async (_name, focus, hidden) => {
    vi.spyOn(console, "debug").mockImplementation(() => {});
    const { time, hide, g } = guard(focus);
    g.onBlur();
    await time.advance(79);
    expect(hide).not.toHaveBeenCalled();
    await time.advance(1);
    expect(hide).toHaveBeenCalledTimes(hidden ? 1 : 0);
  });

  it("a chosen playlist item holds the panel until it is current, then 80 ms", async () => {
    const { time, hide, g } = guard({ panel: false, other: null });
    g.choose("b");
    g.onBlur();
    g.onState(showing("a"));
    await time.advance(1000);
    expect(g.jumpPending).toBe(true);
    g.onState(showing("b"));
    await time.advance(79);
    expect(g.jumpPending).toBe(true);
    await time.advance(1);
    expect(g.jumpPending).toBe(false);
    expect(hide).not.toHaveBeenCalled();
    g.onBlur();
    await time.advance(80);
    expect(hide).toHaveBeenCalledTimes(1);
  });

  it("the hold ends after 3000 ms, counted from the latest choice", async () => {
    const { time, g } = guard({ panel: false, other: null });
    g.choose("a");
    await time.advance(2000);
    g.choose("b");
    await time.advance(2999);
    expect(g.jumpPending).toBe(true);
    await time.advance(1);
    expect(g.jumpPending).toBe(false);
  });

  it("a blur while the hold is on does not hide the panel once the hold ends", async () => {
    const { time, hide, g } = guard({ panel: false, other: null });
    g.choose("a");
    g.onBlur();
    await time.advance(5000);
    expect(hide).not.toHaveBeenCalled();
  });
});

describe("the panel's actions", () => {
  function shell(inShell: boolean) {
    const log: string[] = [];
    const s: PanelShell = {
      inShell: () => inShell,
      sendAction: async (a) => void log.push(`send ${JSON.stringify(a)}`),
      showMain: async () => void log.push("show main"),
      hidePanel: async () => void log.push("hide panel"),
      exit: async (code) => void log.push(`exit ${code}`),
    };
    return { s, log };
  }

  it.each([
    [
      "openPlaylistApp",
      (a: ReturnType<typeof createTrayPanelActions>) => a.openPlaylistApp("p1"),
      ["show main", 'send {"type":"open_playlist","playlistId":"p1"}', "hide panel"],
    ],
    [
      "openScheduleApp",
      (a: ReturnType<typeof createTrayPanelActions>) => a.openScheduleApp(),
      ["show main", 'send "open_schedule"', "hide panel"],
    ],
    [
      "openBaseApp",
      (a: ReturnType<typeof createTrayPanelActions>) => a.openBaseApp(),
      ["show main", 'send "open_base"', "hide panel"],
    ],
    [
      "openMain",
      (a: ReturnType<typeof createTrayPanelActions>) => a.openMain(),
      ["show main", "hide panel"],
    ],
    ["quit", (a: ReturnType<typeof createTrayPanelActions>) => a.quit(), ["exit 0"]],
  ])("%s in order, and nothing outside the shell", async (_name, run, expected) => {
    for (const inShell of [true, false]) {
      const { s, log } = shell(inShell);
      run(createTrayPanelActions(s));
      await vi.waitFor(() => expect(log).toEqual(inShell ? expected : []));
    }
  });

  it("a failed send is logged and nothing else happens", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { s } = shell(true);
    s.sendAction = () => Promise.reject("gone");
    const actions = createTrayPanelActions(s);
    actions.togglePlay();
    actions.setVolume(0.3);
    await vi.waitFor(() =>
      expect(warn.mock.calls).toEqual([
        ["[tray-panel] dispatch failed:", "gone"],
        ["[tray-panel] volume dispatch failed:", "gone"],
      ]),
    );
  });
});
