// Where the video service lives for this build: its web origin (watch and
// embed pages, the player's messages) and its image origin (thumbnails).
export const youtubeWebOrigin: string = __NOLU_YOUTUBE_WEB_ORIGIN__;
export const youtubeImageOrigin: string = __NOLU_YOUTUBE_IMAGE_ORIGIN__;

/** The video's watch page, where a person can also sign in. */
export function youtubeWatchUrl(videoId: string): string {
  return `${youtubeWebOrigin}/watch?v=${encodeURIComponent(videoId)}`;
}

/** The video's large thumbnail. */
export function youtubeThumbnailUrl(videoId: string): string {
  return `${youtubeImageOrigin}/vi/${encodeURIComponent(videoId)}/maxresdefault.jpg`;
}
