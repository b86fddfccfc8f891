import { afterEach, describe, expect, it, vi } from "vitest";
import { buildEmbedUrl, WIDGET_REFERRER } from "./embedUrl";

const WEB = __NOLU_YOUTUBE_WEB_ORIGIN__;
const FIXED =
  "autoplay=1&controls=0&loop=1&playlist=abcdefghijk&mute=1&modestbranding=1&rel=0&showinfo=0" +
  "&iv_load_policy=3&fs=0&disablekb=1&playsinline=1&enablejsapi=1&widget_referrer=https%3A%2F%2Fcom.nolu.app";

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("buildEmbedUrl", () => {
  it.each([
    [
      "defaults: the service's own page, muted, the page's origin",
      {},
      `${WEB}/embed/abcdefghijk?${FIXED}&origin=http%3A%2F%2Flocalhost%3A3000`,
    ],
    [
      "a relay without its trailing slashes, unmuted, explicit origin, whole seconds",
      {
        proxyOrigin: "http://127.0.0.1:4000//",
        mute: false,
        origin: "https://x.test",
        startSeconds: 95.7,
      },
      `http://127.0.0.1:4000/youtube-embed/abcdefghijk?${FIXED.replace("mute=1", "mute=0")}&origin=https%3A%2F%2Fx.test&start=95`,
    ],
    ["no start at 0", { origin: "", startSeconds: 0 }, `${WEB}/embed/abcdefghijk?${FIXED}`],
    [
      "a start under one second gives 0",
      { origin: "", startSeconds: 0.4 },
      `${WEB}/embed/abcdefghijk?${FIXED}&start=0`,
    ],
  ])("%s", (_name, options, expected) => {
    vi.stubGlobal("location", new URL("http://localhost:3000/index.html"));
    expect(buildEmbedUrl("abcdefghijk", options)).toBe(expected);
  });

  it("gives the app's referrer as origin when the page runs under the app's own scheme", () => {
    vi.stubGlobal("location", new URL("nolu://localhost/index.html"));
    const url = new URL(buildEmbedUrl("abcdefghijk"));
    expect(url.searchParams.get("origin")).toBe(WIDGET_REFERRER);
    expect([...url.searchParams.keys()].slice(-2)).toEqual(["widget_referrer", "origin"]);
  });
});
