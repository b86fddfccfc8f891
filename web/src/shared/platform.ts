// The platform word of the media and player rules. Linux plays the same
// HEVC files through the native player as macOS does, so it counts as "macos".
import { platform as osPlatform } from "./ipc/os";

export type Platform = "macos" | "windows";

const codecs: Record<Platform, string> = { macos: "hevc", windows: "vp9" };

export function platformFromOsName(name: string): Platform {
  return name === "windows" ? "windows" : "macos";
}

export class PlatformDetector {
  private cached: Promise<Platform> | undefined;

  constructor(
    private readonly queryOs: () => Promise<string> = osPlatform,
    private readonly userAgent: () => string = () =>
      typeof navigator === "undefined" ? "" : navigator.userAgent,
  ) {}

  /** Asks once; every later call gets the same answer. */
  detect(): Promise<Platform> {
    this.cached ??= this.queryOs().then(platformFromOsName, () => {
      const guess: Platform = this.userAgent().includes("Windows") ? "windows" : "macos";
      console.error(`[platform] could not ask the shell for the platform; assuming "${guess}"`);
      return guess;
    });
    return this.cached;
  }
}

const pageDetector = new PlatformDetector();

export function detectPlatform(): Promise<Platform> {
  return pageDetector.detect();
}

/** Cache key of a catalog wallpaper video: id, platform word, codec word. */
export function cacheKeyFor(videoId: string, platform: Platform): string {
  return `${videoId}__${platform}__${codecs[platform]}`;
}

export async function buildCacheKey(
  videoId: string,
  detector: { detect(): Promise<Platform> } = pageDetector,
): Promise<string> {
  return cacheKeyFor(videoId, await detector.detect());
}
