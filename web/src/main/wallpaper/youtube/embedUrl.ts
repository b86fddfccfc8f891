// The address of the embedded player a YouTube wallpaper loads.
import { youtubeWebOrigin } from "../../../shared/youtube/hosts";

/** The referrer the player sees: the app, not a web site. */
export const WIDGET_REFERRER = "https://com.nolu.app";
const APP_SCHEME = "nolu:";

export interface EmbedUrlOptions {
  /** Start muted; true unless said otherwise. */
  mute?: boolean;
  /** An embed page of ours that relays to the player; none: the service's own embed page. */
  proxyOrigin?: string | null;
  startSeconds?: number;
  /** Only when given explicitly; else the page's own origin. */
  origin?: string;
}

/** The page's origin as the player should hear it; our own scheme is not a web origin. */
function pageOrigin(): string {
  if (typeof window === "undefined") return "";
  const { protocol, origin } = window.location;
  if (protocol === APP_SCHEME) return WIDGET_REFERRER;
  return origin === "null" ? "" : origin;
}

export function buildEmbedUrl(videoId: string, options: EmbedUrlOptions = {}): string {
  const query = new URLSearchParams([
    ["autoplay", "1"],
    ["controls", "0"],
    ["loop", "1"],
    ["playlist", videoId],
    ["mute", options.mute === false ? "0" : "1"],
    ["modestbranding", "1"],
    ["rel", "0"],
    ["showinfo", "0"],
    ["iv_load_policy", "3"],
    ["fs", "0"],
    ["disablekb", "1"],
    ["playsinline", "1"],
    ["enablejsapi", "1"],
    ["widget_referrer", WIDGET_REFERRER],
  ]);
  const origin = options.origin ?? pageOrigin();
  if (origin) query.append("origin", origin);
  const start = options.startSeconds;
  if (start !== undefined && start > 0) query.append("start", String(Math.floor(start)));
  const id = encodeURIComponent(videoId);
  const proxy = options.proxyOrigin?.replace(/\/+$/, "");
  if (proxy) return `${proxy}/youtube-embed/${id}?${query}`;
  return `${youtubeWebOrigin}/embed/${id}?${query}`;
}
