// What the schedule and Base editors show for their source: the mode select,
// the chosen video or playlist, or a dashed button to choose one. Both open
// the owner's picker.
import { useAtomValue } from "jotai";
import { ListVideo } from "lucide-react";
import { isYouTubeId, resolveVideoById } from "../engine/rotation";
import { playlistsAtom, youtubeItemsAtom } from "../engine/state";
import { catalogVideosAtom } from "../library/catalog/state";
import { OptionSelect } from "../settings/OptionSelect";
import { modeIcons, YouTubeMark } from "./icons";
import { thumbnailOf, videoCountLabel, type ModeOption } from "./rules";

export function ModeSelect<M extends string>({
  ariaLabel,
  value,
  options,
  onChange,
}: {
  ariaLabel: string;
  value: M;
  options: readonly ModeOption<M>[];
  onChange(mode: M): void;
}) {
  return (
    <OptionSelect
      ariaLabel={ariaLabel}
      value={value}
      placeholder="Select mode"
      minWidthRem={14}
      options={options.map((o) => {
        const Icon = modeIcons[o.icon];
        return {
          value: o.mode,
          label: o.label,
          description: o.description,
          icon: <Icon size={14} aria-hidden />,
        };
      })}
      onChange={onChange}
    />
  );
}

export function VideoChoice({
  videoId,
  markYouTube = false,
  onChoose,
}: {
  videoId: string | null;
  /** Marks a YouTube item as one. */
  markYouTube?: boolean;
  onChoose(): void;
}) {
  const catalog = useAtomValue(catalogVideosAtom);
  const youtube = useAtomValue(youtubeItemsAtom);
  if (videoId === null) {
    return (
      <button type="button" className="source-empty" onClick={onChoose}>
        Choose a video
      </button>
    );
  }
  const video = resolveVideoById(videoId, catalog, youtube);
  return (
    <button type="button" className="source-choice" onClick={onChoose}>
      {video ? <img src={thumbnailOf(video)} alt="" className="source-choice__thumb" /> : null}
      <span className="source-choice__text">
        <span className="source-choice__title">{video?.title ?? "Video missing"}</span>
        {markYouTube && isYouTubeId(videoId) ? (
          <span className="source-choice__hint">
            <YouTubeMark /> YouTube · Click to change
          </span>
        ) : (
          <span className="source-choice__hint">Click to change</span>
        )}
      </span>
    </button>
  );
}

export function PlaylistChoice({
  playlistId,
  filledIcon = false,
  onChoose,
}: {
  playlistId: string | null;
  filledIcon?: boolean;
  onChoose(): void;
}) {
  const playlists = useAtomValue(playlistsAtom);
  if (playlistId === null) {
    return (
      <button type="button" className="source-empty" onClick={onChoose}>
        Choose a playlist
      </button>
    );
  }
  const playlist = playlists.find((p) => p.id === playlistId);
  return (
    <button type="button" className="source-choice" onClick={onChoose}>
      <ListVideo size={18} aria-hidden fill={filledIcon ? "currentColor" : "none"} />
      <span className="source-choice__text">
        <span className="source-choice__title">{playlist?.name || "Untitled playlist"}</span>
        <span className="source-choice__hint">
          {videoCountLabel(playlist?.videoIds.length ?? 0)}
        </span>
      </span>
    </button>
  );
}
