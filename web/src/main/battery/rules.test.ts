import { describe, expect, it } from "vitest";
import type { PowerSource } from "../../shared/commands";
import {
  batteryAudioState,
  decideVisibility,
  type HideState,
  type VisibilityInputs,
} from "./rules";

type Change = Partial<VisibilityInputs>;

// Runs a sequence of changes from a running wallpaper on AC with behaviour
// "off"; gives what each change did to the window and the flag.
function run(
  changes: Change[],
  start: VisibilityInputs = { power: "ac", behavior: "off", wallpaperActive: true },
) {
  let hide: HideState = "none";
  let inputs = start;
  return changes.map((change) => {
    inputs = { ...inputs, ...change };
    const step = decideVisibility(hide, inputs);
    hide = step.hideState;
    return [step.window, step.hiddenByBattery];
  });
}

describe("battery visibility rule", () => {
  it.each<[string, Change[], unknown[][]]>([
    [
      "unplugging hides once; a second battery report does nothing",
      [{ power: "battery" }, { power: "battery" }],
      [
        ["hide", true],
        [null, null],
      ],
    ],
    [
      "plugging in again shows the window",
      [{ power: "battery" }, { power: "ac" }],
      [
        ["hide", true],
        ["show", false],
      ],
    ],
    [
      "switching to continue on battery shows the window",
      [{ power: "battery" }, { behavior: "continue" }],
      [
        ["hide", true],
        ["show", false],
      ],
    ],
    [
      "an unknown source never hides",
      [{ power: "unknown" }, { power: "battery" }, { power: "unknown" }],
      [
        [null, null],
        ["hide", true],
        ["show", false],
      ],
    ],
    [
      "continue keeps playing on battery",
      [{ behavior: "continue" }, { power: "battery" }],
      [
        [null, null],
        [null, null],
      ],
    ],
    [
      "a value no option matches leaves the window alone",
      [{ behavior: "sometimes" }, { power: "battery" }],
      [
        [null, null],
        [null, null],
      ],
    ],
    [
      "a wallpaper stopped while hidden is not shown again when the power comes back",
      [{ power: "battery" }, { wallpaperActive: false }, { power: "ac" }],
      [
        ["hide", true],
        [null, false],
        [null, false],
      ],
    ],
    [
      "a wallpaper started on battery is hidden at once",
      [{ wallpaperActive: false, power: "battery" }, { wallpaperActive: true }],
      [
        [null, false],
        ["hide", true],
      ],
    ],
  ])("%s", (_what, changes, expected) => {
    expect(run(changes)).toEqual(expected);
  });
});

describe("battery audio rule", () => {
  it.each<[PowerSource, boolean, number, boolean, boolean]>([
    // power, batteryMute, volume, muteFlag -> muted
    ["battery", true, 0.7, false, true],
    ["ac", true, 0.7, false, false],
    ["unknown", true, 0.7, false, false],
    ["battery", false, 0.7, false, false],
    ["battery", false, 0.7, true, true],
    ["ac", false, 0.7, true, true],
    ["ac", false, 0, false, true],
  ])(
    "on %s with battery mute %s, volume %s, mute flag %s: muted %s",
    (power, batteryMute, volume, muteFlag, muted) => {
      expect(batteryAudioState({ power, batteryMute, volume, muteFlag })).toEqual({
        volume,
        muted,
      });
    },
  );
});
