import { describe, expect, it, vi } from "vitest";
import {
  FRAMING_FAILED,
  FRAMING_NEEDS_ACCESS,
  runFraming,
  runShortcutAction,
  type ShortcutPorts,
} from "./actions";
import type { ShortcutActionId } from "./table";

function ports(state: { volume?: number; overlayActive?: boolean } = {}) {
  const calls: unknown[][] = [];
  const record =
    (name: string) =>
    (...args: unknown[]) => {
      calls.push([name, ...args]);
    };
  const p: ShortcutPorts = {
    toggleWallpaper: record("toggleWallpaper"),
    startOverlay: record("startOverlay"),
    requestPlaylistStep: record("requestPlaylistStep"),
    isOverlayActive: () => state.overlayActive ?? false,
    requestOverlayBypass: record("requestOverlayBypass"),
    toggleMute: record("toggleMute"),
    volume: () => state.volume ?? 0.5,
    setVolume: record("setVolume"),
    toggleMainWindow: record("toggleMainWindow"),
    frameWindows: record("frameWindows"),
  };
  return { p, calls };
}

describe("shortcut actions", () => {
  it.each<[ShortcutActionId, { volume?: number; overlayActive?: boolean }, unknown[][]]>([
    ["toggleWallpaper", {}, [["toggleWallpaper"]]],
    ["playPause", {}, [["toggleWallpaper"]]],
    ["openOverlay", {}, [["startOverlay"]]],
    ["bypassOverlay", { overlayActive: true }, [["requestOverlayBypass"]]],
    ["bypassOverlay", { overlayActive: false }, []],
    ["toggleMute", {}, [["toggleMute"]]],
    ["volumeUp", { volume: 0.98 }, [["setVolume", 1]]],
    ["volumeDown", { volume: 0.02 }, [["setVolume", 0]]],
    ["volumeUp", { volume: 0.5 }, [["setVolume", 0.55]]],
    ["prevTrack", {}, [["requestPlaylistStep", -1]]],
    ["nextTrack", {}, [["requestPlaylistStep", 1]]],
    ["toggleMainWindow", {}, [["toggleMainWindow"]]],
    ["frameWindows", {}, [["frameWindows"]]],
  ])("%s with %o", (id, state, expected) => {
    const { p, calls } = ports(state);
    void runShortcutAction(id, p);
    expect(
      calls.map((c) =>
        typeof c[1] === "number" ? [c[0], Number((c[1] as number).toFixed(6))] : c,
      ),
    ).toEqual(expected);
  });
});

describe("framing run", () => {
  type Step = "ok" | string;
  it.each<[string, Step[], boolean | "fails", string[], [string, unknown][]]>([
    // what, answers of the frame command in turn, permission answer, commands, warnings
    ["frames with the paddings", ["ok"], false, ["frame 12 30"], []],
    [
      "asks for access once and frames again when granted",
      ["accessibility_denied", "ok"],
      true,
      ["frame 12 30", "request", "frame 12 30"],
      [],
    ],
    [
      "warns when access is refused",
      ["accessibility_denied"],
      false,
      ["frame 12 30", "request"],
      [
        [
          FRAMING_NEEDS_ACCESS,
          "Enable Nolu in System Settings → Privacy & Security → Accessibility.",
        ],
      ],
    ],
    [
      "warns when the second run fails too",
      ["accessibility_denied", "accessibility_denied"],
      true,
      ["frame 12 30", "request", "frame 12 30"],
      [
        [
          FRAMING_NEEDS_ACCESS,
          "Enable Nolu in System Settings → Privacy & Security → Accessibility.",
        ],
      ],
    ],
    [
      "warns when the request itself fails",
      ["accessibility_denied"],
      "fails",
      ["frame 12 30", "request"],
      [
        [
          FRAMING_NEEDS_ACCESS,
          "Enable Nolu in System Settings → Privacy & Security → Accessibility.",
        ],
      ],
    ],
    ["is silent while another run is going", ["busy"], false, ["frame 12 30"], []],
    [
      "warns of any other failure",
      ["no_screens"],
      false,
      ["frame 12 30"],
      [[FRAMING_FAILED, "no_screens"]],
    ],
  ])("%s", async (_what, answers, granted, commands, warnings) => {
    const sent: string[] = [];
    const warned: [string, unknown][] = [];
    const quiet = vi.spyOn(console, "warn").mockImplementation(() => {});
    await runFraming({
      paddings: () => ({ h: 12, v: 30 }),
      frame: async (h, v) => {
        sent.push(`frame ${h} ${v}`);
        const answer = answers.shift();
        if (answer !== "ok") throw answer;
        return { reshaped: 1, skipped: 0 };
      },
      requestAccessibilityPermission: async () => {
        sent.push("request");
        if (granted === "fails") throw "no prompt";
        return granted;
      },
      warn: (m, d) => warned.push([m, d]),
    });
    quiet.mockRestore();
    expect(sent).toEqual(commands);
    expect(warned).toEqual(warnings);
  });
});
