// @vitest-environment node
import { describe, expect, it } from "vitest";
import { convertFileSrc } from "./assetUrl";

describe("convertFileSrc", () => {
  it.each([
    [
      "/home/u/.local/share/com.nolu.app/videos/a__macos__hevc.mp4",
      "http://asset.localhost/%2Fhome%2Fu%2F.local%2Fshare%2Fcom.nolu.app%2Fvideos%2Fa__macos__hevc.mp4",
    ],
    [
      "/data/my clips/ä#1?.webm",
      "http://asset.localhost/%2Fdata%2Fmy%20clips%2F%C3%A4%231%3F.webm",
    ],
  ])("%s", (path, url) => {
    expect(convertFileSrc(path)).toBe(url);
    // The native side gets the path back by decoding the one segment.
    expect(decodeURIComponent(new URL(url).pathname.slice(1))).toBe(path);
  });
});
