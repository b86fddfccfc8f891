import { describe, expect, it } from "vitest";
import {
  normalisedYouTubeUrl,
  openableChannelUrl,
  parseYouTubeUrl,
  youtubeThumbnailFallback,
} from "./links";

// The local deployment's hosts stand in for the service's.
const MAIN = "youtube.nolu.test:8443";
const SHORT = "youtu.nolu.test:8443";
const ID = "blueLake001";

describe("parseYouTubeUrl", () => {
  it.each([
    [`https://${MAIN}/watch?v=${ID}`, ID],
    [`https://www.${MAIN}/watch?v=${ID}&t=30`, ID],
    [`https://m.${MAIN}/watch?v=${ID}`, ID],
    [`https://www.m.${MAIN}/watch?v=${ID}`, ID],
    [`http://${MAIN}/watch?v=${ID}`, ID],
    [`  https://${MAIN}/watch?v=${ID}  `, ID],
    [`https://YOUTUBE.nolu.test:8443/watch?v=${ID}`, ID],
    [`https://${SHORT}/${ID}`, ID],
    [`https://${SHORT}/${ID}?si=abc`, ID],
    [`https://${MAIN}/embed/${ID}`, ID],
    [`https://${MAIN}/embed/${ID}/`, ID],
    [`https://${MAIN}/live/${ID}?feature=share`, ID],
    [`https://${MAIN}/shorts/${ID}`, ID],
    [`https://${MAIN}/shorts/a_b-c_d-e_f`, "a_b-c_d-e_f"],
  ])("accepts %s", (text, id) => {
    expect(parseYouTubeUrl(text)).toBe(id);
  });

  it.each([
    ["a 10-character id", `https://${MAIN}/watch?v=blueLake00`],
    ["a 12-character id", `https://${MAIN}/watch?v=blueLake0011`],
    ["a 12-character run after /embed/", `https://${MAIN}/embed/blueLake0011`],
    ["/watch/ with a trailing slash", `https://${MAIN}/watch/?v=${ID}`],
    ["/Watch in capitals", `https://${MAIN}/Watch?v=${ID}`],
    ["/Shorts/ in capitals", `https://${MAIN}/Shorts/${ID}`],
    ["another subdomain", `https://music.${MAIN}/watch?v=${ID}`],
    ["another host", `https://example.com/watch?v=${ID}`],
    ["the host without its port", `https://youtube.nolu.test/watch?v=${ID}`],
    ["another scheme", `ftp://${MAIN}/watch?v=${ID}`],
    ["a javascript link", `javascript:alert(1)//${MAIN}/watch?v=${ID}`],
    ["no URL", ID],
    ["an empty field", ""],
    ["blanks only", "   "],
    ["a watch page without v", `https://${MAIN}/watch?x=${ID}`],
    ["a short link without a path", `https://${SHORT}/`],
    ["an id with a foreign character", `https://${MAIN}/watch?v=blueLake00!`],
  ])("refuses %s", (_, text) => {
    expect(parseYouTubeUrl(text)).toBeNull();
  });
});

describe("normalisedYouTubeUrl", () => {
  it.each([
    [`  https://${MAIN}/watch?v=${ID}\n`, `https://${MAIN}/watch?v=${ID}`],
    [
      `https://WWW.YouTube.nolu.test:8443/watch?v=${ID}`,
      `https://www.youtube.nolu.test:8443/watch?v=${ID}`,
    ],
    [`https://${SHORT}/${ID}`, `https://${SHORT}/${ID}`],
    [`https://${MAIN}/watch?v=${ID}#t=1 2`, `https://${MAIN}/watch?v=${ID}#t=1%202`],
    [`https://example.com/watch?v=${ID}`, null],
  ])("keeps %j as %j", (text, kept) => {
    expect(normalisedYouTubeUrl(text)).toBe(kept);
  });
});

describe("openableChannelUrl", () => {
  it.each([
    ["https://youtube.nolu.test:8443/@standin", "https://youtube.nolu.test:8443/@standin"],
    ["http://youtube.nolu.test:8443/@standin", null],
    ["javascript:alert(1)", null],
    ["file:///etc/passwd", null],
    ["/@standin", null],
    ["", null],
  ])("%j opens as %j", (url, opened) => {
    expect(openableChannelUrl(url)).toBe(opened);
  });
});

describe("youtubeThumbnailFallback", () => {
  const large = "https://ytimg.nolu.test:8443/vi/blueLake001/maxresdefault.jpg";
  const small = "https://ytimg.nolu.test:8443/vi/blueLake001/hqdefault.jpg";

  function image(src: string, naturalWidth: number): HTMLImageElement {
    const element = document.createElement("img");
    element.src = src;
    Object.defineProperty(element, "naturalWidth", { value: naturalWidth });
    return element;
  }

  it.each([
    ["a load 121 pixels wide", "load", large, 121, large],
    ["a load exactly 120 pixels wide", "load", large, 120, small],
    ["an error", "error", large, 0, small],
    ["an image that is not the large one", "error", small, 0, small],
  ])("after %s the source is the right one", (_, type, src, width, after) => {
    const element = image(src, width);
    youtubeThumbnailFallback({ type, currentTarget: element });
    expect(element.src).toBe(after);
  });

  it("replaces an image once only", () => {
    const element = image(large, 0);
    youtubeThumbnailFallback({ type: "error", currentTarget: element });
    expect(element.dataset.fallback).toBe("hq");
    // Were the page to give the large image back, a second failure keeps it.
    element.src = large;
    youtubeThumbnailFallback({ type: "error", currentTarget: element });
    expect(element.src).toBe(large);
  });
});
