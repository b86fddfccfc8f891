import { afterEach, describe, expect, it, vi } from "vitest";
import { YouTubeRestrictedError } from "./errors";
import { fetchYouTubeMetadata, type FetchFn } from "./metadata";

const defaults = { title: "YouTube Video", channelName: "", channelUrl: "" };

function answering(status: number, body: unknown): FetchFn {
  return async () =>
    new Response(typeof body === "string" ? body : JSON.stringify(body), { status });
}

afterEach(() => vi.restoreAllMocks());

describe("fetchYouTubeMetadata", () => {
  it("asks the oEmbed endpoint for the video's watch page", async () => {
    const fetchFn = vi.fn(answering(200, {}));
    await fetchYouTubeMetadata("blueLake001", fetchFn);
    const asked = new URL(fetchFn.mock.calls[0][0]);
    expect(asked.origin + asked.pathname).toBe("https://youtube.nolu.test:8443/oembed");
    expect(asked.searchParams.get("url")).toBe(
      "https://youtube.nolu.test:8443/watch?v=blueLake001",
    );
    expect(asked.searchParams.get("format")).toBe("json");
  });

  it.each([
    [
      "a full answer",
      answering(200, { title: "Blue lake", author_name: "Ch", author_url: "https://x.test/@ch" }),
      { title: "Blue lake", channelName: "Ch", channelUrl: "https://x.test/@ch" },
    ],
    [
      "an empty title",
      answering(200, { title: "", author_name: "Ch" }),
      { title: "YouTube Video", channelName: "Ch", channelUrl: "" },
    ],
    ["fields of the wrong type", answering(200, { title: 5, author_name: null }), defaults],
    ["a null body", answering(200, "null"), defaults],
    ["a 404", answering(404, "not found"), defaults],
    ["a 500", answering(500, {}), defaults],
    ["a body that is no JSON", answering(200, "<html>"), defaults],
    [
      "a network failure",
      (async () => {
        throw new TypeError("Failed to fetch");
      }) as FetchFn,
      defaults,
    ],
  ])("%s gives the right metadata", async (_, fetchFn, expected) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.spyOn(console, "info").mockImplementation(() => {});
    await expect(fetchYouTubeMetadata("blueLake001", fetchFn)).resolves.toEqual(expected);
  });

  it("fails with the restriction error on 401", async () => {
    vi.spyOn(console, "info").mockImplementation(() => {});
    const failure = await fetchYouTubeMetadata("error150abc", answering(401, "")).catch(
      (error: unknown) => error,
    );
    expect(failure).toBeInstanceOf(YouTubeRestrictedError);
    expect((failure as Error).message).toBe(
      "Video error150abc is age-restricted or embedding is disabled",
    );
  });
});
