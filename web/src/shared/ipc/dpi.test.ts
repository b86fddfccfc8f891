// @vitest-environment node
import { describe, expect, it } from "vitest";
import { LogicalPosition, LogicalSize, PhysicalPosition, PhysicalSize } from "./dpi";

describe("logical and physical units", () => {
  it.each([
    // logical w, h, scale, physical w, h
    [800, 600, 1, 800, 600],
    [1152, 820, 2, 2304, 1640],
    [1280, 720, 1.5, 1920, 1080],
    [260, 56, 1.25, 325, 70],
    [333.5, 10.2, 1.5, 500, 15], // 500.25 and 15.3 round to whole pixels
    [0, 0, 3, 0, 0],
  ])("size %d x %d at scale %d is %d x %d pixels", (lw, lh, scale, pw, ph) => {
    expect(new LogicalSize(lw, lh).toPhysical(scale)).toEqual(new PhysicalSize(pw, ph));
  });

  it.each([
    [-1920, 0, 2, -3840, 0],
    [100.4, 100.6, 1, 100, 101],
    [10, 20, 1.5, 15, 30],
  ])("position %d,%d at scale %d is %d,%d pixels", (lx, ly, scale, px, py) => {
    expect(new LogicalPosition(lx, ly).toPhysical(scale)).toEqual(new PhysicalPosition(px, py));
  });

  it.each([
    [2560, 1440, 2, 1280, 720],
    [1921, 1081, 2, 960.5, 540.5],
    [3840, 2160, 1.5, 2560, 1440],
  ])("pixels %d x %d at scale %d are %d x %d points, unrounded", (pw, ph, scale, lw, lh) => {
    expect(new PhysicalSize(pw, ph).toLogical(scale)).toEqual(new LogicalSize(lw, lh));
    expect(new PhysicalPosition(pw, ph).toLogical(scale)).toEqual(new LogicalPosition(lw, lh));
  });

  it.each([0, -1, Number.NaN, Number.POSITIVE_INFINITY])("refuses scale factor %d", (scale) => {
    expect(() => new PhysicalSize(10, 10).toLogical(scale)).toThrow(RangeError);
    expect(() => new LogicalPosition(10, 10).toPhysical(scale)).toThrow(RangeError);
  });
});
