/** A saved YouTube video. */
export interface YouTubeVideoItem {
  /** "yt:" followed by the video id: how playlists and schedules name it. */
  id: string;
  /** The 11-character YouTube video id. */
  videoId: string;
  url: string;
  thumbnailUrl: string;
  /** ISO 8601 time of the (last) add. */
  addedAt: string;
  title: string;
  channelName: string;
  channelUrl: string;
}
