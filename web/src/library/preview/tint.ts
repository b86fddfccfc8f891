// The tint of a thumbnail: its dominant colour, tamed in OKLCH so that a
// glow behind a detail card never glares. Raw colours are cached per URL for
// the page's life; only successes are kept, so a failure is tried again.
import { converter, formatHex } from "culori";
import { fetchBytes, type FetchedBytes } from "../../shared/ipc/http";

export const TintSettings = {
  maxL: 0.58,
  maxC: 0.26,
  opacity: 0.6,
  gradientSize: 70,
  blendMode: "screen",
} as const;

export interface TintLimits {
  maxL: number;
  maxC: number;
}

export interface ThumbnailTint {
  tint: string;
  raw: string;
}

/** One swatch of the palette: its colour and how many pixels it stands for. */
export interface PaletteSwatch {
  hex: string;
  population: number;
}

/** The five standard swatches, in this order; absent ones are null. */
export const SWATCH_ORDER = [
  "Vibrant",
  "DarkVibrant",
  "LightVibrant",
  "Muted",
  "DarkMuted",
] as const;
export type SwatchName = (typeof SWATCH_ORDER)[number];
export type Palette = Partial<Record<SwatchName, PaletteSwatch | null>>;

const defaultLimits: TintLimits = { maxL: TintSettings.maxL, maxC: TintSettings.maxC };

/** The most populous swatch's colour; the earlier swatch wins a tie. */
export function dominantColour(palette: Palette): string | null {
  let best: PaletteSwatch | null = null;
  for (const name of SWATCH_ORDER) {
    const swatch = palette[name];
    if (swatch && (best === null || swatch.population > best.population)) best = swatch;
  }
  return best ? best.hex : null;
}

const toOklch = converter("oklch");
const finiteOr = (value: number | undefined, fallback: number) =>
  typeof value === "number" && Number.isFinite(value) ? value : fallback;

/** The raw colour with its lightness and chroma capped, hue kept; the raw colour when it cannot be read. */
export function tameColour(raw: string, { maxL, maxC }: TintLimits): string {
  try {
    const colour = toOklch(raw);
    if (!colour) return raw;
    const l = Math.min(finiteOr(colour.l, 0.2), maxL);
    const c = Math.min(finiteOr(colour.c, 0.08), maxC);
    const h = finiteOr(colour.h, 0);
    return formatHex({ mode: "oklch", l, c, h }) ?? raw;
  } catch {
    return raw;
  }
}

/** YouTube thumbnails are read in the smaller size. */
export function tintSourceUrl(url: string): string {
  return url.replace("/maxresdefault.jpg", "/hqdefault.jpg");
}

export interface TintDeps {
  fetchBytes(url: string): Promise<FetchedBytes>;
  /** The palette of the image at this (object) URL. */
  paletteOf(imageUrl: string): Promise<Palette>;
  createObjectUrl(bytes: Uint8Array): string;
  revokeObjectUrl(url: string): void;
}

/** Background work waits here so the shell's few parallel fetches are never all taken. */
const PREFETCH_PARALLEL = 3;

export class ThumbnailTints {
  private readonly raw = new Map<string, string>();
  private readonly pending = new Map<string, Promise<string | null>>();
  private readonly queue: (() => void)[] = [];
  private running = 0;

  constructor(private readonly deps: TintDeps) {}

  /** The tint of the thumbnail, or null when it cannot be had. */
  getThumbnailTint = async (
    url: string,
    limits: TintLimits = defaultLimits,
  ): Promise<ThumbnailTint | null> => {
    const raw = this.raw.get(url) ?? (await this.rawColour(url, false));
    return raw === null ? null : { tint: tameColour(raw, limits), raw };
  };

  /** Computes the tints of these thumbnails in the background; failures are dropped. */
  prefetchThumbnailTints = (urls: readonly string[]): void => {
    for (const url of urls) {
      if (url && !this.raw.has(url)) void this.rawColour(url, true);
    }
  };

  /** The cached tint, without any work. */
  cached(url: string, limits: TintLimits = defaultLimits): ThumbnailTint | null {
    const raw = this.raw.get(url);
    return raw === undefined ? null : { tint: tameColour(raw, limits), raw };
  }

  private rawColour(url: string, background: boolean): Promise<string | null> {
    let run = this.pending.get(url);
    if (!run) {
      run = (background ? this.queued(() => this.extract(url)) : this.extract(url)).finally(() =>
        this.pending.delete(url),
      );
      this.pending.set(url, run);
    }
    return run;
  }

  private async queued<T>(work: () => Promise<T>): Promise<T> {
    if (this.running >= PREFETCH_PARALLEL)
      await new Promise<void>((resolve) => this.queue.push(resolve));
    this.running++;
    try {
      return await work();
    } finally {
      this.running--;
      this.queue.shift()?.();
    }
  }

  private async extract(url: string): Promise<string | null> {
    try {
      const answer = await this.deps.fetchBytes(tintSourceUrl(url));
      if (answer.status < 200 || answer.status > 299) return null;
      const objectUrl = this.deps.createObjectUrl(answer.bytes);
      let colour: string | null;
      try {
        colour = dominantColour(await this.deps.paletteOf(objectUrl));
      } finally {
        this.deps.revokeObjectUrl(objectUrl);
      }
      if (colour !== null) this.raw.set(url, colour);
      return colour;
    } catch (error) {
      console.debug("[tint] no tint for", url, error);
      return null;
    }
  }
}

async function vibrantPalette(imageUrl: string): Promise<Palette> {
  const { Vibrant } = await import("node-vibrant/browser");
  const palette = await Vibrant.from(imageUrl).maxColorCount(64).quality(5).getPalette();
  const out: Palette = {};
  for (const name of SWATCH_ORDER) {
    const swatch = palette[name];
    out[name] = swatch ? { hex: swatch.hex, population: swatch.population } : null;
  }
  return out;
}

/** The page's tints, read through the shell. */
export const thumbnailTints = new ThumbnailTints({
  fetchBytes,
  paletteOf: vibrantPalette,
  createObjectUrl: (bytes) => URL.createObjectURL(new Blob([bytes as BlobPart])),
  revokeObjectUrl: (url) => URL.revokeObjectURL(url),
});

export const getThumbnailTint = thumbnailTints.getThumbnailTint;
export const prefetchThumbnailTints = thumbnailTints.prefetchThumbnailTints;
