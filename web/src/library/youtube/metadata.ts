// Title and channel of a video from the service's public oEmbed endpoint.
import { youtubeWatchUrl, youtubeWebOrigin } from "../../shared/youtube/hosts";
import { trailStep } from "../../shared/youtube/trail";
import { YouTubeRestrictedError } from "./errors";

export interface YouTubeMetadata {
  title: string;
  channelName: string;
  channelUrl: string;
}

export type FetchFn = (url: string) => Promise<Response>;

const text = (value: unknown): string => (typeof value === "string" ? value : "");

/** Never fails except with YouTubeRestrictedError; any other trouble gives the defaults. */
export async function fetchYouTubeMetadata(
  videoId: string,
  fetchFn: FetchFn = (url) => fetch(url),
): Promise<YouTubeMetadata> {
  const metadata: YouTubeMetadata = { title: "YouTube Video", channelName: "", channelUrl: "" };
  const url = `${youtubeWebOrigin}/oembed?url=${encodeURIComponent(youtubeWatchUrl(videoId))}&format=json`;
  let response: Response;
  let body: Record<string, unknown>;
  try {
    response = await fetchFn(url);
    trailStep("fetchYouTubeMetadata.response", {
      videoId,
      httpStatus: response.status,
      ok: response.ok,
    });
    if (response.status === 401) throw new YouTubeRestrictedError(videoId);
    if (!response.ok) {
      console.warn("[youtube] oEmbed non-OK response:", response.status, videoId);
      return metadata;
    }
    body = ((await response.json()) ?? {}) as Record<string, unknown>;
  } catch (error) {
    if (error instanceof YouTubeRestrictedError) throw error;
    console.warn("[youtube] oEmbed fetch failed:", error, videoId);
    return metadata;
  }
  return {
    title: text(body.title) || metadata.title,
    channelName: text(body.author_name),
    channelUrl: text(body.author_url),
  };
}
