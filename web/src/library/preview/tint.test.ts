import { converter } from "culori";
import { describe, expect, it, vi } from "vitest";
import {
  dominantColour,
  tameColour,
  ThumbnailTints,
  tintSourceUrl,
  type Palette,
  type TintDeps,
} from "./tint";

const oklch = converter("oklch");
const limits = { maxL: 0.58, maxC: 0.26 };

describe("dominantColour", () => {
  it.each<[string, Palette, string | null]>([
    [
      "the most populous swatch",
      { Vibrant: { hex: "#ff0000", population: 5 }, Muted: { hex: "#00ff00", population: 9 } },
      "#00ff00",
    ],
    [
      "a tie goes to the earlier swatch",
      {
        DarkMuted: { hex: "#000011", population: 7 },
        LightVibrant: { hex: "#eeeeff", population: 7 },
      },
      "#eeeeff",
    ],
    [
      "absent swatches are skipped",
      { Vibrant: null, DarkVibrant: { hex: "#112233", population: 1 } },
      "#112233",
    ],
    ["no swatch, no colour", { Vibrant: null, Muted: null }, null],
  ])("%s", (_name, palette, expected) => {
    expect(dominantColour(palette)).toBe(expected);
  });
});

describe("tameColour", () => {
  it("caps the lightness of a bright colour and keeps its hue", () => {
    const raw = "#ffe08a";
    const tint = oklch(tameColour(raw, limits))!;
    expect(tint.l).toBeCloseTo(0.58, 2);
    expect(tint.h).toBeCloseTo(oklch(raw)!.h!, 0);
  });

  it("keeps a grey's chroma near 0", () => {
    const tint = oklch(tameColour("#c0c0c0", limits))!;
    expect(tint.c).toBeLessThan(0.01);
    expect(tint.l).toBeCloseTo(0.58, 2);
  });

  it("leaves a dark, soft colour as it is", () => {
    expect(tameColour("#203040", limits)).toBe("#203040");
  });

  it("caps the chroma", () => {
    const tint = oklch(tameColour("#101080", { maxL: 0.58, maxC: 0.05 }))!;
    expect(tint.c).toBeCloseTo(0.05, 2);
  });

  it("gives the raw text back when it is no colour", () => {
    expect(tameColour("not-a-colour", limits)).toBe("not-a-colour");
  });
});

it.each([
  ["https://i.ytimg.test/vi/abc/maxresdefault.jpg", "https://i.ytimg.test/vi/abc/hqdefault.jpg"],
  ["https://media.nolu.test/thumbs/lake.jpg", "https://media.nolu.test/thumbs/lake.jpg"],
])("the tint of %s is read from %s", (url, read) => {
  expect(tintSourceUrl(url)).toBe(read);
});

function tintsWith(answers: { status?: number; palette?: Palette | Error }[]) {
  const pending = answers.slice();
  let current: (typeof answers)[number] | undefined;
  const deps: TintDeps = {
    fetchBytes: vi.fn(async () => {
      current = pending.shift();
      return { status: current?.status ?? 200, bytes: new Uint8Array([1, 2]) };
    }),
    paletteOf: vi.fn(async () => {
      const next = current?.palette ?? {};
      if (next instanceof Error) throw next;
      return next;
    }),
    createObjectUrl: vi.fn(() => "blob:thumb"),
    revokeObjectUrl: vi.fn(),
  };
  return { tints: new ThumbnailTints(deps), deps };
}

describe("ThumbnailTints", () => {
  const red: Palette = { Vibrant: { hex: "#802020", population: 3 } };

  it("reads the smaller YouTube image once and then answers from its cache", async () => {
    vi.spyOn(console, "debug").mockImplementation(() => {});
    const { tints, deps } = tintsWith([{ palette: red }]);
    const url = "https://i.ytimg.test/vi/abc/maxresdefault.jpg";
    const first = await tints.getThumbnailTint(url);
    const second = await tints.getThumbnailTint(url, { maxL: 0.3, maxC: 0.26 });
    expect(first).toEqual({ raw: "#802020", tint: tameColour("#802020", limits) });
    expect(second!.raw).toBe("#802020");
    expect(oklch(second!.tint)!.l).toBeCloseTo(0.3, 1);
    expect(deps.fetchBytes).toHaveBeenCalledTimes(1);
    expect(deps.fetchBytes).toHaveBeenCalledWith("https://i.ytimg.test/vi/abc/hqdefault.jpg");
    expect(deps.revokeObjectUrl).toHaveBeenCalledWith("blob:thumb");
  });

  it.each<[string, { status?: number; palette?: Palette | Error }]>([
    ["a non-2xx answer", { status: 404 }],
    ["a palette without swatches", { palette: {} }],
    ["a failed extraction", { palette: new Error("decode") }],
  ])("%s gives null, is not cached and is tried again", async (_name, failure) => {
    vi.spyOn(console, "debug").mockImplementation(() => {});
    const { tints, deps } = tintsWith([failure, { palette: red }]);
    expect(await tints.getThumbnailTint("https://media.nolu.test/t.jpg")).toBeNull();
    expect(await tints.getThumbnailTint("https://media.nolu.test/t.jpg")).not.toBeNull();
    expect(deps.fetchBytes).toHaveBeenCalledTimes(2);
  });

  it("prefetches every non-empty URL once, a few at a time, sharing the work with direct requests", async () => {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    let running = 0;
    let most = 0;
    const deps: TintDeps = {
      fetchBytes: vi.fn(async () => {
        most = Math.max(most, ++running);
        await gate;
        running--;
        return { status: 200, bytes: new Uint8Array() };
      }),
      paletteOf: async () => ({ Muted: { hex: "#334455", population: 1 } }),
      createObjectUrl: () => "blob:x",
      revokeObjectUrl: () => {},
    };
    const tints = new ThumbnailTints(deps);
    const urls = ["a", "b", "", "c", "d", "e", "a"].map((n) =>
      n ? `https://media.nolu.test/${n}.jpg` : "",
    );
    tints.prefetchThumbnailTints(urls);
    const direct = tints.getThumbnailTint("https://media.nolu.test/e.jpg");
    await vi.waitFor(() => expect(running).toBe(3));
    release();
    expect((await direct)!.raw).toBe("#334455");
    await vi.waitFor(() => expect(tints.cached("https://media.nolu.test/d.jpg")).not.toBeNull());
    expect(deps.fetchBytes).toHaveBeenCalledTimes(5);
    expect(most).toBe(3);
  });
});
