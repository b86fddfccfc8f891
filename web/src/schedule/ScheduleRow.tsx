// One schedule entry in the list: the whole row opens the editor, except
// its switch.
import { useAtomValue } from "jotai";
import type { ScheduleEntry } from "../engine/records";
import { resolveVideoById } from "../engine/rotation";
import { playlistsAtom, youtubeItemsAtom } from "../engine/state";
import { catalogVideosAtom } from "../library/catalog/state";
import { useSharedControls } from "./controls";
import { displayModeIcons } from "./icons";
import { PeriodBadge } from "./PeriodBadge";
import { scheduleSourceLine, thumbnailOf } from "./rules";

function RowPicture({ entry }: { entry: ScheduleEntry }) {
  const { PlaylistCover } = useSharedControls();
  const playlists = useAtomValue(playlistsAtom);
  const catalog = useAtomValue(catalogVideosAtom);
  const youtube = useAtomValue(youtubeItemsAtom);
  if (entry.videoMode === "circadian") return <PeriodBadge time={entry.time} />;
  const playlist =
    entry.videoMode === "playlist" ? playlists.find((p) => p.id === entry.playlistId) : undefined;
  if (playlist) return <PlaylistCover playlist={playlist} />;
  const video =
    entry.videoMode === "single" && entry.singleVideoId
      ? resolveVideoById(entry.singleVideoId, catalog, youtube)
      : null;
  if (video) return <img src={thumbnailOf(video)} alt="" className="schedule-row__thumb" />;
  const Icon = displayModeIcons[entry.displayMode];
  return (
    <span className="schedule-row__icon">
      <Icon size={22} aria-hidden />
    </span>
  );
}

export function ScheduleRow({
  entry,
  active,
  onOpen,
  onToggle,
}: {
  entry: ScheduleEntry;
  active: boolean;
  onOpen(): void;
  onToggle(enabled: boolean): void;
}) {
  const playlists = useAtomValue(playlistsAtom);
  const catalog = useAtomValue(catalogVideosAtom);
  const youtube = useAtomValue(youtubeItemsAtom);
  const source = scheduleSourceLine(entry, { playlists, catalog, youtube });
  return (
    <div
      role="button"
      tabIndex={0}
      className="schedule-row"
      data-entry-id={entry.id}
      data-active={active ? "" : undefined}
      data-disabled={entry.enabled ? undefined : ""}
      onClick={onOpen}
      onKeyDown={(event) => {
        if (event.target !== event.currentTarget) return;
        if (event.key === "Enter" || event.key === " ") {
          event.preventDefault();
          onOpen();
        }
      }}
    >
      <span className="schedule-row__picture">
        <RowPicture entry={entry} />
      </span>
      <span className="schedule-row__main">
        <span className="schedule-row__top">
          <span className="schedule-row__time">{entry.time}</span>
          <span className="schedule-row__duration">{`${entry.durationMinutes} min`}</span>
          {active ? <span className="schedule-row__live" aria-label="Active" /> : null}
        </span>
        <span className="schedule-row__label">{entry.label || "Untitled"}</span>
        <span className="schedule-row__source">
          <span className="schedule-row__source-text" data-broken={source.broken ? "" : undefined}>
            {source.text}
          </span>
          {entry.displayMode === "overlay" ? (
            <span className="schedule-row__chip">Overlay</span>
          ) : null}
        </span>
      </span>
      <input
        type="checkbox"
        role="switch"
        className="setting-switch"
        aria-label={`Toggle ${entry.label || "schedule entry"}`}
        checked={entry.enabled}
        onClick={(event) => event.stopPropagation()}
        onKeyDown={(event) => event.stopPropagation()}
        onChange={(event) => onToggle(event.currentTarget.checked)}
      />
    </div>
  );
}
