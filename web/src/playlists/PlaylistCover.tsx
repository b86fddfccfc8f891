// A playlist's cover: up to four of its first items' thumbnails.
import { ListVideo } from "lucide-react";
import type { CatalogVideo } from "../library/catalog/types";
import type { YouTubeVideoItem } from "../library/youtube/types";
import { isYouTubeItem, resolveVideoById, type PlayableVideo } from "../engine/rotation";
import { thumbnailLayout } from "./model";

export function thumbnailOf(video: PlayableVideo): string {
  return isYouTubeItem(video) ? video.thumbnailUrl : video.thumbnailPath;
}

export function PlaylistCover({
  videoIds,
  catalog,
  youtube,
}: {
  videoIds: readonly string[];
  catalog: readonly CatalogVideo[];
  youtube: readonly YouTubeVideoItem[];
}) {
  const layout = thumbnailLayout(videoIds);
  return (
    <div className="playlist-cover" data-layout={layout}>
      {layout === "empty" ? (
        <ListVideo className="playlist-cover__icon" size={32} aria-hidden />
      ) : (
        videoIds.slice(0, 4).map((id, i) => {
          const video = resolveVideoById(id, catalog, youtube);
          const src = video ? thumbnailOf(video) : "";
          return src ? (
            <img key={i} className="playlist-cover__tile" src={src} alt="" draggable={false} />
          ) : (
            <div key={i} className="playlist-cover__tile playlist-cover__tile--missing" />
          );
        })
      )}
    </div>
  );
}
