// @vitest-environment node
import { readFileSync } from "node:fs";
import { expect, it } from "vitest";
import { youtubeThumbnailHost, youtubeThumbnailUrl } from "./thumbnail";

it("builds thumbnail URLs on the host the shell's fetch scope admits", () => {
  const deployment = JSON.parse(readFileSync(new URL("../../../../config/deployment-local.json", import.meta.url), "utf8"));
  expect(youtubeThumbnailHost).toBe(deployment.youtube_thumbnail_host);
  expect(youtubeThumbnailUrl("dQw4w9WgXcQ")).toBe(`https://${deployment.youtube_thumbnail_host}/vi/dQw4w9WgXcQ/maxresdefault.jpg`);
});
