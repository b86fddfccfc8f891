// The four periods of the local day, whose limits follow the sun at the
// user's place, and the place itself: asked once per page load, estimated
// from the time zone until (or unless) an answer comes.
import { getTimes } from "suncalc";
import type { CatalogVideo } from "../library/catalog/types";

export type Period = "morning" | "day" | "evening" | "night";
export type TimeOfDay = Period | "any";

export const periodLabels: Readonly<Record<TimeOfDay, string>> = {
  morning: "Morning",
  day: "Daytime",
  evening: "Evening",
  night: "Night",
  any: "Any time",
};

export interface GeoPoint {
  latitude: number;
  longitude: number;
}

/** Local fractional hours at which each period begins. */
export interface PeriodBoundaries {
  morning: number;
  day: number;
  evening: number;
  night: number;
}

/** Used when the sun gives no usable day (polar day or night, a very short day). */
export const fixedBoundaries: Readonly<PeriodBoundaries> = {
  morning: 5,
  day: 9,
  evening: 17,
  night: 20,
};

/** Latitude 40 and the longitude of the machine's time-zone offset at that moment. */
export function fallbackLocation(at: Date = new Date()): GeoPoint {
  // getTimezoneOffset is minutes behind UTC, so east is negative; + 0 turns -0 into 0.
  return { latitude: 40, longitude: (15 * -at.getTimezoneOffset()) / 60 + 0 };
}

/** Local hours with minutes as a fraction; seconds do not count. */
export function hourOf(date: Date): number {
  return date.getHours() + date.getMinutes() / 60;
}

/** The boundaries from the hours of sunrise and dusk; NaN for a sun time that does not exist. */
export function boundariesFromSun(sunriseHour: number, duskHour: number): PeriodBoundaries {
  const s = sunriseHour;
  const d = duskHour;
  if (!Number.isFinite(s) || !Number.isFinite(d)) return { ...fixedBoundaries };
  const raw = { morning: s, day: s + 4, evening: d - 2, night: d + 1 };
  if (raw.evening <= raw.day) return { ...fixedBoundaries };
  const clamp = (h: number) => Math.min(23, Math.max(0, h));
  return {
    morning: clamp(raw.morning),
    day: clamp(raw.day),
    evening: clamp(raw.evening),
    night: clamp(raw.night),
  };
}

export function timeOfDayBoundaries(
  latitude: number,
  longitude: number,
  date: Date = new Date(),
): PeriodBoundaries {
  // Local noon names the calendar date whatever the time zone.
  const noon = new Date(date.getFullYear(), date.getMonth(), date.getDate(), 12);
  // Sunrise is at -0.833 degrees (upper limb), dusk at -6 (end of civil twilight).
  const { sunrise, dusk } = getTimes(noon, latitude, longitude, 0);
  return boundariesFromSun(sunrise ? hourOf(sunrise) : NaN, dusk ? hourOf(dusk) : NaN);
}

/** The period of a moment given the day's boundaries; before morning is night. */
export function periodOfHour(h: number, b: PeriodBoundaries): Period {
  if (h >= b.night) return "night";
  if (h >= b.evening) return "evening";
  if (h >= b.day) return "day";
  if (h >= b.morning) return "morning";
  return "night";
}

export function currentPeriod(location: GeoPoint, date: Date = new Date()): Period {
  return periodOfHour(
    hourOf(date),
    timeOfDayBoundaries(location.latitude, location.longitude, date),
  );
}

/** The period of a clock time ("07:00") today, with today's sun. */
export function periodAtTime(
  location: GeoPoint,
  clockTime: string,
  now: Date = new Date(),
): Period {
  const [hours, minutes] = clockTime.split(":");
  const at = new Date(now.getTime());
  at.setHours(Number(hours), minutes === undefined ? 0 : Number(minutes), 0, 0);
  return currentPeriod(location, at);
}

/** Catalog videos that suit a period, in list order. */
export function circadianCandidates(
  videos: readonly CatalogVideo[],
  period: Period,
): CatalogVideo[] {
  return videos.filter((video) => video.timeOfDay === period || video.timeOfDay === "any");
}

// ---- the place, once per page load

export interface LocationDeps {
  getLocation(): Promise<GeoPoint>;
}

/**
 * Holds the place this page works with. Any failure of the query means the
 * time-zone estimate for the rest of the page's life; the query is not repeated.
 */
export class LocationSource {
  private requested = false;
  private stored: GeoPoint | null = null;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly deps: LocationDeps) {}

  get locationRequested(): boolean {
    return this.requested;
  }

  async readLocation(): Promise<void> {
    if (this.requested) return;
    this.requested = true;
    let answer: GeoPoint | null = null;
    try {
      const found = await this.deps.getLocation();
      if (Number.isFinite(found?.latitude) && Number.isFinite(found?.longitude)) {
        answer = { latitude: found.latitude, longitude: found.longitude };
      }
    } catch {
      // Any failure means the estimate from the time zone.
    }
    this.stored = answer ?? fallbackLocation();
    for (const listener of this.listeners) listener();
  }

  /** The stored place, or the time-zone estimate at `at` while none is stored. */
  location(at: Date = new Date()): GeoPoint {
    return this.stored ?? fallbackLocation(at);
  }

  /** Called once the stored place changes. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}
