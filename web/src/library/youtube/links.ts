// Links a person pastes, and the thumbnails of the video service.
import { youtubeShortOrigin, youtubeWebOrigin } from "../../shared/youtube/hosts";

const VIDEO_ID = /^[A-Za-z0-9_-]{11}$/;
const ID_RUN = /^[A-Za-z0-9_-]*/;
const PREFIXES = ["/embed/", "/live/", "/shorts/"];

/** The host (with its port, if any) without a leading "www." and then "m.". */
function bareHost(host: string): string {
  let bare = host.toLowerCase();
  if (bare.startsWith("www.")) bare = bare.slice(4);
  if (bare.startsWith("m.")) bare = bare.slice(2);
  return bare;
}

const mainHost = bareHost(new URL(youtubeWebOrigin).host);
const shortHost = bareHost(new URL(youtubeShortOrigin).host);

function parsed(text: string): URL | null {
  if (text.trim() === "") return null;
  try {
    const url = new URL(text.trim());
    return url.protocol === "http:" || url.protocol === "https:" ? url : null;
  } catch {
    return null;
  }
}

function idOf(url: URL): string | null {
  const host = bareHost(url.host);
  if (host === shortHost) return url.pathname.split("/")[1] ?? null;
  if (host !== mainHost) return null;
  if (url.pathname === "/watch") return url.searchParams.get("v");
  const prefix = PREFIXES.find((p) => url.pathname.startsWith(p));
  if (!prefix) return null;
  return ID_RUN.exec(url.pathname.slice(prefix.length))?.[0] ?? null;
}

/** The video id of an accepted link, else null. */
export function parseYouTubeUrl(text: string): string | null {
  const url = parsed(text);
  const id = url ? idOf(url) : null;
  return id !== null && VIDEO_ID.test(id) ? id : null;
}

/**
 * The link as it is kept: parsed and written out again, so stray white space
 * and the host's letter case do not end up in the list (null when refused).
 */
export function normalisedYouTubeUrl(text: string): string | null {
  return parseYouTubeUrl(text) === null ? null : (parsed(text)?.href ?? null);
}

/** The oEmbed answer's channel link, only when it is an https URL. */
export function openableChannelUrl(channelUrl: string): string | null {
  try {
    return new URL(channelUrl).protocol === "https:" ? channelUrl : null;
  } catch {
    return null;
  }
}

const LARGE = "/maxresdefault.jpg";
/** The service's placeholder for a missing large thumbnail is this wide. */
const PLACEHOLDER_WIDTH = 120;

/**
 * Load and error handler of every YouTube thumbnail: a missing large image
 * (an error, or the narrow placeholder) is replaced by the smaller one, once.
 */
export function youtubeThumbnailFallback(
  event: Pick<Event, "type" | "currentTarget"> | React.SyntheticEvent<HTMLImageElement>,
): void {
  const image = event.currentTarget as HTMLImageElement | null;
  if (!image || image.dataset.fallback === "hq" || !image.src.includes(LARGE)) return;
  if (event.type === "load" && image.naturalWidth > PLACEHOLDER_WIDTH) return;
  image.dataset.fallback = "hq";
  image.src = image.src.replace(LARGE, "/hqdefault.jpg");
}
