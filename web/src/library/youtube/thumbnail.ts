// YouTube thumbnails: one host, the one the shell's fetch scope admits, so a
// thumbnail shown anywhere can also be read for its tint.
export const youtubeThumbnailHost: string = __NOLU_YOUTUBE_THUMBNAIL_HOST__;

/** The large thumbnail of a video. */
export function youtubeThumbnailUrl(videoId: string): string {
  return `https://${youtubeThumbnailHost}/vi/${videoId}/maxresdefault.jpg`;
}
