// @vitest-environment node
import { afterEach, describe, expect, it, vi } from "vitest";
import { playableUrl, playChime } from "./chime";

const inMemory = (url: string) => Promise.resolve(`blob:${url}`);

describe("playChime", () => {
  it.each([
    ["ping", 1.7, 1],
    ["notify", 0.3, 0.3],
    ["off", 1, null],
    ["ping", 0, null],
    ["ping", -2, null],
    ["retired", 1, null],
  ])("%s at %d plays at %j", async (id, volume, played) => {
    const audio = { volume: -1, play: vi.fn(() => Promise.resolve()) };
    const make = vi.fn((_src: string) => audio as unknown as HTMLAudioElement);
    const playable = vi.fn(inMemory);
    playChime(id, volume, make, playable);
    if (played === null) {
      await Promise.resolve();
      expect(playable).not.toHaveBeenCalled();
      expect(make).not.toHaveBeenCalled();
      return;
    }
    await vi.waitFor(() => expect(audio.play).toHaveBeenCalled());
    expect(audio.volume).toBe(played);
    // The player gets the in-memory copy, never the bundled file's own URL.
    expect(make).toHaveBeenCalledWith(await playable.mock.results[0].value);
  });

  it.each([
    ["a refused start", () => Promise.resolve("blob:x"), "play failed:"],
    ["a sound that cannot be fetched", () => Promise.reject(new Error("404")), "playChime failed:"],
  ])("%s only warns", async (_case, playable, message) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const audio = { volume: 0, play: () => Promise.reject(new Error("NotAllowedError")) };
    playChime("pop", 1, () => audio as unknown as HTMLAudioElement, playable);
    await vi.waitFor(() =>
      expect(warn).toHaveBeenCalledWith(`[notificationSound] ${message}`, expect.any(Error)),
    );
  });
});

describe("playableUrl", () => {
  afterEach(() => vi.unstubAllGlobals());

  function stubFetch(...statuses: number[]) {
    const fetch = vi.fn(async (url: string) => {
      const status = statuses.shift() ?? 200;
      return new Response(status === 200 ? `sound of ${url}` : null, { status });
    });
    vi.stubGlobal("fetch", fetch);
    return fetch;
  }

  // The copies handed out, by their URL.
  function recordCopies() {
    const copies = new Map<string, Blob>();
    vi.spyOn(URL, "createObjectURL").mockImplementation((blob) => {
      const url = `blob:copy-${copies.size}`;
      copies.set(url, blob as Blob);
      return url;
    });
    return copies;
  }

  it("fetches a sound once and gives every chime the same copy", async () => {
    const fetch = stubFetch();
    const copies = recordCopies();
    const first = await playableUrl("nolu://localhost/_assets/a.mp3");
    const again = await playableUrl("nolu://localhost/_assets/a.mp3");
    const other = await playableUrl("nolu://localhost/_assets/b.mp3");
    expect(first).toMatch(/^blob:/);
    expect(again).toBe(first);
    expect(other).not.toBe(first);
    expect(fetch).toHaveBeenCalledTimes(2);
    expect(await copies.get(first)?.text()).toBe("sound of nolu://localhost/_assets/a.mp3");
  });

  it("a failed fetch is tried again at the next chime", async () => {
    const fetch = stubFetch(404, 200);
    recordCopies();
    await expect(playableUrl("nolu://localhost/_assets/c.mp3")).rejects.toThrow("404");
    await expect(playableUrl("nolu://localhost/_assets/c.mp3")).resolves.toMatch(/^blob:/);
    expect(fetch).toHaveBeenCalledTimes(2);
  });
});
