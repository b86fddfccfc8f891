// @vitest-environment node
import { expect, it } from "vitest";
import deployment from "../../../../config/deployment-local.json";
import { youtubeThumbnailHost, youtubeThumbnailUrl } from "./thumbnail";

it("builds thumbnail URLs on the host the shell's fetch scope admits", () => {
  expect(youtubeThumbnailHost).toBe(deployment.youtube_thumbnail_host);
  expect(youtubeThumbnailUrl("dQw4w9WgXcQ")).toBe(`https://${deployment.youtube_thumbnail_host}/vi/dQw4w9WgXcQ/maxresdefault.jpg`);
});
