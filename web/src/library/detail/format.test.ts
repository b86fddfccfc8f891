// @vitest-environment node
import { expect, it } from "vitest";
import { formatCount, formatDuration, formatFileSize } from "./format";

it.each([
  [75.6, "1:15"],
  [3700, "61:40"],
  [0, "0:00"],
  [-1, "0:00"],
  [Number.NaN, "0:00"],
  [Infinity, "0:00"],
])("formatDuration(%s) is %s", (seconds, text) => {
  expect(formatDuration(seconds)).toBe(text);
});

it.each([
  [0, ""],
  [-5, ""],
  [1048575, "1024 KB"],
  [1048576, "1 MB"],
  [1073741823, "1024 MB"],
  [1073741824, "1.0 GB"],
  [1610612736, "1.5 GB"],
])("formatFileSize(%s) is %s", (bytes, text) => {
  expect(formatFileSize(bytes)).toBe(text);
});

it.each([
  [999, "999"],
  [1000, "1k"],
  [1250, "1.3k"],
  [1520, "1.5k"],
  [12000, "12k"],
])("formatCount(%s) is %s", (value, text) => {
  expect(formatCount(value)).toBe(text);
});
