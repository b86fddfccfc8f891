import { describe, expect, it, vi } from "vitest";
import { catalogVideo, inTimeZone } from "./testing";
import {
  boundariesFromSun,
  circadianCandidates,
  currentPeriod,
  fallbackLocation,
  fixedBoundaries,
  LocationSource,
  periodAtTime,
  periodOfHour,
  timeOfDayBoundaries,
} from "./timeOfDay";

describe("boundaries from sunrise and dusk", () => {
  it.each([
    ["a normal day", 6.5, 18.75, { morning: 6.5, day: 10.5, evening: 16.75, night: 19.75 }],
    ["no sunrise", NaN, 18, fixedBoundaries],
    ["no dusk", 6, NaN, fixedBoundaries],
    ["evening not after day (08:00 / 13:30)", 8, 13.5, fixedBoundaries],
    ["evening exactly at day", 8, 14, fixedBoundaries],
    [
      "dusk after 22:00 clamps night to 23",
      4,
      22.5,
      { morning: 4, day: 8, evening: 20.5, night: 23 },
    ],
  ])("%s", (_name, sunrise, dusk, expected) => {
    expect(boundariesFromSun(sunrise, dusk)).toEqual(expected);
  });
});

describe("period of an hour", () => {
  const b = { morning: 6.5, day: 10.5, evening: 16.75, night: 19.75 };
  it.each([
    [0.5, "night"],
    [6.49, "night"],
    [6.5, "morning"],
    [10.5, "day"],
    [16.75, "evening"],
    [19.75, "night"],
    [23.9, "night"],
  ])("%f is %s", (hour, period) => {
    expect(periodOfHour(hour, b)).toBe(period);
  });
});

describe("sun times at a place", () => {
  inTimeZone("Asia/Tokyo");

  it("follows the sun at the place", () => {
    const tokyo = { latitude: 35.68, longitude: 139.69 };
    const noon = timeOfDayBoundaries(tokyo.latitude, tokyo.longitude, new Date(2025, 5, 21, 12));
    // Midsummer in Tokyo: sunrise about 04:25, dusk about 19:30.
    expect(noon.morning).toBeGreaterThan(4.2);
    expect(noon.morning).toBeLessThan(4.6);
    expect(noon.night).toBeGreaterThan(20.3);
    expect(noon.night).toBeLessThan(20.7);
  });

  it("uses the fixed boundaries where the sun does not rise", () => {
    const polar = { latitude: 80, longitude: 139.69 };
    const december = (h: number) => new Date(2025, 11, 15, h);
    expect(timeOfDayBoundaries(polar.latitude, polar.longitude, december(12))).toEqual(
      fixedBoundaries,
    );
    expect(currentPeriod(polar, december(18))).toBe("evening");
    expect(currentPeriod(polar, december(21))).toBe("night");
  });

  it("gives a clock time today's period, even late in the evening", () => {
    const tokyo = { latitude: 35.68, longitude: 139.69 };
    const lateEvening = new Date(2025, 5, 21, 23, 10);
    expect(periodAtTime(tokyo, "07:00", lateEvening)).toBe("morning");
    expect(periodAtTime(tokyo, "07:00", lateEvening)).toBe(
      currentPeriod(tokyo, new Date(2025, 5, 21, 7)),
    );
    expect(periodAtTime(tokyo, "03", lateEvening)).toBe("night");
  });
});

describe("sun times west of Greenwich", () => {
  inTimeZone("America/Los_Angeles");

  it("belong to the local calendar date, also just after midnight", () => {
    const la = { latitude: 34, longitude: -118 };
    const at = (h: number, m = 0) =>
      timeOfDayBoundaries(la.latitude, la.longitude, new Date(2025, 2, 21, h, m));
    // 00:30 local is the previous day's solar day in UTC terms.
    expect(at(0, 30)).toEqual(at(12));
    expect(at(23, 30)).toEqual(at(12));
  });
});

describe("sun times in a zone half an hour off UTC", () => {
  inTimeZone("Asia/Kolkata");

  it("are read in local hours", () => {
    // Mumbai in early March: sunrise about 06:55, dusk about 19:00 (IST).
    const b = timeOfDayBoundaries(19.07, 72.88, new Date(2025, 2, 7, 12));
    expect(b.morning).toBeGreaterThan(6.7);
    expect(b.morning).toBeLessThan(7.1);
    expect(b.night).toBeGreaterThan(19.8);
    expect(b.night).toBeLessThan(20.2);
    expect(currentPeriod({ latitude: 19.07, longitude: 72.88 }, new Date(2025, 2, 7, 6, 30))).toBe(
      "night",
    );
  });
});

describe("the fallback location", () => {
  describe.each([
    ["Asia/Tokyo", new Date(Date.UTC(2025, 0, 15)), 135],
    ["America/New_York", new Date(Date.UTC(2025, 0, 15)), -75],
    ["America/New_York", new Date(Date.UTC(2025, 6, 15)), -60],
    ["Asia/Kolkata", new Date(Date.UTC(2025, 0, 15)), 82.5],
    ["UTC", new Date(Date.UTC(2025, 0, 15)), 0],
  ])("in %s on %s", (zone, at, longitude) => {
    inTimeZone(zone);
    it(`is latitude 40, longitude ${longitude}`, () => {
      expect(fallbackLocation(at)).toEqual({ latitude: 40, longitude });
      expect(Object.is(fallbackLocation(at).longitude, -0)).toBe(false);
    });
  });
});

describe("circadian candidates", () => {
  const videos = [
    catalogVideo("a", "morning"),
    catalogVideo("b", "any"),
    catalogVideo("c", "night"),
  ];
  it.each([
    ["morning", ["a", "b"]],
    ["day", ["b"]],
    ["night", ["b", "c"]],
  ] as const)("for %s, in list order", (period, ids) => {
    expect(circadianCandidates(videos, period).map((v) => v.id)).toEqual(ids);
  });
  it("is empty for an empty catalog", () => {
    expect(circadianCandidates([], "day")).toEqual([]);
  });
});

describe("LocationSource", () => {
  inTimeZone("Asia/Tokyo");

  it("answers the time-zone estimate until the query answers, then the place", async () => {
    let answer!: (value: { latitude: number; longitude: number }) => void;
    const getLocation = vi.fn(
      () => new Promise<{ latitude: number; longitude: number }>((r) => (answer = r)),
    );
    const source = new LocationSource({ getLocation });
    const changed = vi.fn();
    source.subscribe(changed);
    const reading = source.readLocation();
    void source.readLocation();
    expect(source.location()).toEqual({ latitude: 40, longitude: 135 });
    answer({ latitude: 51.5, longitude: -0.12 });
    await reading;
    expect(source.location()).toEqual({ latitude: 51.5, longitude: -0.12 });
    expect(getLocation).toHaveBeenCalledTimes(1);
    expect(changed).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["a refusal", () => Promise.reject("location permission not granted")],
    ["a non-finite answer", () => Promise.resolve({ latitude: NaN, longitude: 0 })],
  ])("keeps the estimate for the page's life after %s", async (_name, getLocation) => {
    const source = new LocationSource({ getLocation });
    await source.readLocation();
    await source.readLocation();
    expect(source.locationRequested).toBe(true);
    expect(source.location()).toEqual({ latitude: 40, longitude: 135 });
  });
});
