import { describe, expect, it } from "vitest";
import type { SyncStringStorage } from "../../shared/settings/storage";
import { BATTERY_BEHAVIOR_KEY, LegacyBehaviorStorage } from "./settings";

function memory(initial: Record<string, string>) {
  const values = new Map(Object.entries(initial));
  const writes: [string, string][] = [];
  const storage: SyncStringStorage = {
    getItem: (k) => values.get(k) ?? null,
    setItem: (k, v) => {
      writes.push([k, v]);
      values.set(k, v);
    },
    removeItem: (k) => void values.delete(k),
  };
  return { storage, values, writes };
}

describe("stored battery behaviour", () => {
  it.each([
    ['"still"', '"off"', [[BATTERY_BEHAVIOR_KEY, '"off"']]],
    ['"continue"', '"continue"', []],
    ['"off"', '"off"', []],
  ])("%s reads as %s", (stored, read, writes) => {
    const m = memory({ [BATTERY_BEHAVIOR_KEY]: stored });
    const storage = new LegacyBehaviorStorage(m.storage);
    expect(storage.getItem(BATTERY_BEHAVIOR_KEY)).toBe(read);
    expect(storage.getItem(BATTERY_BEHAVIOR_KEY)).toBe(read);
    expect(m.writes).toEqual(writes);
  });

  it("checks only the first read of the page", () => {
    const m = memory({});
    const storage = new LegacyBehaviorStorage(m.storage);
    expect(storage.getItem(BATTERY_BEHAVIOR_KEY)).toBeNull();
    // Written later by someone else: no longer looked at.
    m.values.set(BATTERY_BEHAVIOR_KEY, '"still"');
    expect(storage.getItem(BATTERY_BEHAVIOR_KEY)).toBe('"still"');
    expect(m.writes).toEqual([]);
  });
});
