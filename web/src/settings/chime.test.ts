// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { playChime } from "./chime";

describe("playChime", () => {
  it.each([
    ["ping", 1.7, 1],
    ["notify", 0.3, 0.3],
    ["off", 1, null],
    ["ping", 0, null],
    ["ping", -2, null],
    ["retired", 1, null],
  ])("%s at %d plays at %j", (id, volume, played) => {
    const audio = { volume: -1, play: vi.fn(() => Promise.resolve()) };
    const make = vi.fn(() => audio as unknown as HTMLAudioElement);
    playChime(id, volume, make);
    if (played === null) expect(make).not.toHaveBeenCalled();
    else expect(audio.volume).toBe(played);
  });

  it("a refused start only warns", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const audio = { volume: 0, play: () => Promise.reject(new Error("NotAllowedError")) };
    playChime("pop", 1, () => audio as unknown as HTMLAudioElement);
    await vi.waitFor(() =>
      expect(warn).toHaveBeenCalledWith("[notificationSound] play failed:", expect.any(Error)),
    );
  });
});
