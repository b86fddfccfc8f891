import { describe, expect, it, vi } from "vitest";
import { fail, installFakeBridge } from "./ipc/fakeBridge";
import { buildCacheKey, cacheKeyFor, PlatformDetector } from "./platform";

describe("platform and cache key", () => {
  it.each([
    ["linux", "abc", "abc__macos__hevc"],
    ["macos", "abc", "abc__macos__hevc"],
    ["windows", "abc", "abc__windows__vp9"],
    ["freebsd", "sunrise-01", "sunrise-01__macos__hevc"],
  ])("the shell says %s: %s is cached as %s", async (os, id, key) => {
    const ipc = installFakeBridge().answer("plugin:os|platform", os);
    const detector = new PlatformDetector();
    await expect(buildCacheKey(id, detector)).resolves.toBe(key);
    await buildCacheKey("other", detector);
    expect(ipc.argsOf("plugin:os|platform")).toHaveLength(1);
  });

  it("asks the shell once for calls made together", async () => {
    const ipc = installFakeBridge().answer("plugin:os|platform", "linux");
    const detector = new PlatformDetector();
    const answers = await Promise.all([detector.detect(), detector.detect(), detector.detect()]);
    expect(answers).toEqual(["macos", "macos", "macos"]);
    expect(ipc.argsOf("plugin:os|platform")).toHaveLength(1);
  });

  it.each([
    ["no bridge at all", undefined, "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", "macos"],
    ["a failing plugin", "os|platform not allowed", "Mozilla/5.0 (X11; Linux x86_64)", "macos"],
    ["no bridge, on Windows", undefined, "Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "windows"],
  ])("falls back to the user agent with %s, saying so once", async (_name, error, ua, expected) => {
    if (error) installFakeBridge().answer("plugin:os|platform", fail(error));
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const detector = new PlatformDetector(undefined, () => ua);
    await expect(detector.detect()).resolves.toBe(expected);
    await expect(detector.detect()).resolves.toBe(expected);
    expect(log).toHaveBeenCalledOnce();
    expect(String(log.mock.calls[0][0])).toMatch(/^\[platform\] .*"(macos|windows)"/);
  });

  it("builds keys from the platform word and its codec", () => {
    expect(cacheKeyFor("x", "macos")).toBe("x__macos__hevc");
    expect(cacheKeyFor("x", "windows")).toBe("x__windows__vp9");
  });
});
