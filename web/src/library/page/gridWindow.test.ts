import { describe, expect, it } from "vitest";
import { gridGeometry, rowsInView } from "./gridWindow";

describe("gridGeometry", () => {
  // Column counts as the browser lays out "repeat(auto-fill, minmax(min(240px, calc(50% - 12px)), 1fr))".
  it.each([
    [1000, 240, 3, 9 * ((1000 - 40) / 3 / 16) + 20],
    [1020, 240, 4, 9 * ((1020 - 60) / 4 / 16) + 20],
    [1019, 240, 3, 9 * ((1019 - 40) / 3 / 16) + 20],
    [400, 240, 2, 9 * ((400 - 20) / 2 / 16) + 20],
    [1400, 300, 4, 9 * ((1400 - 60) / 4 / 16) + 20],
  ])("width %i with items of %i px: %i columns", (width, min, columns, rowPitch) => {
    const geometry = gridGeometry(width, min);
    expect(geometry?.columns).toBe(columns);
    expect(geometry?.rowPitch).toBeCloseTo(rowPitch, 6);
  });

  it.each([0, -5, Number.NaN])("has no geometry at width %s", (width) => {
    expect(gridGeometry(width, 240)).toBeNull();
  });
});

describe("rowsInView", () => {
  const geometry = { columns: 4, rowPitch: 100 };
  it.each([
    ["the top, no margin", { scrollTop: 0, height: 250, gridTop: 0, margin: 0 }, 0, 3],
    ["the top with a margin", { scrollTop: 0, height: 250, gridTop: 0, margin: 200 }, 0, 5],
    ["the middle", { scrollTop: 5000, height: 250, gridTop: 0, margin: 200 }, 48, 55],
    ["below a heading", { scrollTop: 5000, height: 250, gridTop: 40, margin: 0 }, 49, 53],
    ["the end", { scrollTop: 9900, height: 250, gridTop: 0, margin: 200 }, 97, 100],
    ["past the end", { scrollTop: 20000, height: 250, gridTop: 0, margin: 0 }, 100, 100],
  ])("at %s", (_, view, first, end) => {
    expect(rowsInView(geometry, 100, view)).toEqual({ first, end });
  });
});
