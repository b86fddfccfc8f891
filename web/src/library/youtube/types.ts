/** A saved YouTube video. */
export interface YouTubeVideoItem {
  /** "yt:" followed by the video id: how playlists and schedules name it. */
  id: string;
  /** The 11-character YouTube video id. */
  videoId: string;
  url: string;
  thumbnailUrl: string;
  addedAt: number;
  title: string;
  channelName: string;
  channelUrl: string;
}
