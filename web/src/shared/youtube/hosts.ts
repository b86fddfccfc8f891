// Where the video service lives for this build: its web origin (watch and
// embed pages, the player's messages) and its thumbnail origin, the one the
// shell's fetch scope admits.
export const youtubeWebOrigin: string = __NOLU_YOUTUBE_WEB_ORIGIN__;
export const youtubeShortOrigin: string = __NOLU_YOUTUBE_SHORT_ORIGIN__;
export const youtubeThumbnailOrigin: string = __NOLU_YOUTUBE_THUMBNAIL_ORIGIN__;

/** The video's watch page, where a person can also sign in. */
export function youtubeWatchUrl(videoId: string): string {
  return `${youtubeWebOrigin}/watch?v=${encodeURIComponent(videoId)}`;
}

/** The video's large thumbnail. */
export function youtubeThumbnailUrl(videoId: string): string {
  return `${youtubeThumbnailOrigin}/vi/${encodeURIComponent(videoId)}/maxresdefault.jpg`;
}
