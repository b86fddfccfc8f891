import { describe, expect, it, vi } from "vitest";
import { chimeSounds } from "../assets/media";
import { playChime, type ChimeAudio } from "./chime";

function recorder(play: () => Promise<void> = () => Promise.resolve()) {
  const made: (ChimeAudio & { src: string })[] = [];
  const makeAudio = (src: string) => {
    const audio = { src, volume: -1, play: vi.fn(play) };
    made.push(audio);
    return audio;
  };
  return { made, makeAudio };
}

describe("playChime", () => {
  it.each([
    ["notify", 1.7, chimeSounds.notify, 1],
    ["strum", 0.25, chimeSounds.strum, 0.25],
    ["pop", undefined, chimeSounds.pop, 1],
  ])("plays %s at volume %s", (id, volume, src, level) => {
    const { made, makeAudio } = recorder();
    playChime(id, volume, makeAudio);
    expect(made).toHaveLength(1);
    expect(made[0]).toMatchObject({ src, volume: level });
    expect(made[0].play).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["off", 1],
    ["notify", 0],
    ["notify", -3],
    ["notify", NaN],
    ["gong", 1],
  ])("plays nothing for %s at volume %s", (id, volume) => {
    const { made, makeAudio } = recorder();
    playChime(id, volume, makeAudio);
    expect(made).toHaveLength(0);
  });

  it("stays silent when the start is refused or the element fails", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { makeAudio } = recorder(() => Promise.reject(new Error("NotAllowedError")));
    playChime("ping", 1, makeAudio);
    playChime("ping", 1, () => {
      throw new Error("no audio");
    });
    await vi.waitFor(() => expect(warn).toHaveBeenCalledTimes(2));
    expect(warn.mock.calls.map((c) => c[0]).sort()).toEqual([
      "[notificationSound] play failed:",
      "[notificationSound] playChime failed:",
    ]);
  });
});
