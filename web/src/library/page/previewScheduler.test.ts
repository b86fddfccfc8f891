// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { PreviewPreloadScheduler, type PreloadValue } from "./previewScheduler";

function cards(scheduler: PreviewPreloadScheduler, count: number) {
  const state = new Map<string, { preload: PreloadValue | null; aborts: number }>();
  for (let i = 0; i < count; i++) {
    const id = `v${i}`;
    state.set(id, { preload: null, aborts: 0 });
    // Registered bottom-up: the order of y decides, not the order of registration.
    const y = (count - i) * 100;
    scheduler.register(
      id,
      y,
      (value) => (state.get(id)!.preload = value),
      () => state.get(id)!.aborts++,
    );
  }
  const loading = () =>
    [...state]
      .filter(([, s]) => s.preload === "auto")
      .map(([id]) => id)
      .sort();
  return { state, loading };
}

describe("PreviewPreloadScheduler", () => {
  it("lets the three topmost cards load, only an unbuffered hovered one while hovered, then the three again", () => {
    const scheduler = new PreviewPreloadScheduler();
    const { state, loading } = cards(scheduler, 10);
    expect(loading()).toEqual(["v7", "v8", "v9"]);

    scheduler.setHovered("v3", true);
    expect(loading()).toEqual(["v3"]);
    expect(["v7", "v8", "v9"].map((id) => state.get(id)!.aborts)).toEqual([1, 1, 1]);

    scheduler.setHovered("v3", false);
    expect(loading()).toEqual(["v7", "v8", "v9"]);
  });

  it("forgets a finished card, lets the next one load, and never takes the finished one back", () => {
    const scheduler = new PreviewPreloadScheduler();
    const { state, loading } = cards(scheduler, 5);
    expect(loading()).toEqual(["v2", "v3", "v4"]);
    scheduler.finish("v4");
    // v4 stops by itself once buffered; the scheduler moves on to v1.
    expect(state.get("v1")!.preload).toBe("auto");
    expect(scheduler.isFinished("v4")).toBe(true);

    const setPreload = vi.fn();
    scheduler.register("v4", 0, setPreload);
    scheduler.setHovered("v4", true);
    expect(setPreload).not.toHaveBeenCalled();
    expect(state.get("v1")!.aborts).toBe(0);
  });

  it("remembers only the 200 newest finished ids; finishing again makes an id newest", () => {
    const scheduler = new PreviewPreloadScheduler();
    for (let i = 0; i < 200; i++) scheduler.finish(`f${i}`);
    scheduler.finish("f0");
    scheduler.finish("f200");
    expect(scheduler.isFinished("f0")).toBe(true);
    expect(scheduler.isFinished("f1")).toBe(false);
    expect(scheduler.isFinished("f2")).toBe(true);
    expect(scheduler.isFinished("f200")).toBe(true);
  });

  it("ignores hover changes of cards it does not know", () => {
    const scheduler = new PreviewPreloadScheduler();
    const { state, loading } = cards(scheduler, 4);
    scheduler.setHovered("stranger", true);
    expect(loading()).toEqual(["v1", "v2", "v3"]);
    expect(state.get("v0")!.preload).toBe("none");
    scheduler.unregister("v1");
    expect(state.get("v0")!.preload).toBe("auto");
  });
});
