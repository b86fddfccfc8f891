import type { CatalogVideo } from "../catalog/types";
import {
  describeValue,
  moodValues,
  placeValues,
  qualityValues,
  timeOfDayValues,
  type CatalogValue,
} from "../catalog/values";

export interface TagFilterInputs {
  onFilterByPlace?(value: string): void;
  onFilterByMood?(value: string): void;
  onFilterByTime?(value: string): void;
  onFilterByQuality?(value: string): void;
}

function Chip({
  set,
  value,
  label,
  onFilter,
}: {
  set: readonly CatalogValue[];
  value: string;
  label?: string;
  onFilter?(value: string): void;
}) {
  const entry = describeValue(set, value);
  const Icon = entry.icon;
  return (
    <button type="button" className="video-detail__chip" onClick={() => onFilter?.(value)}>
      {Icon ? <Icon size={13} aria-hidden /> : null}
      {label ?? entry.label}
    </button>
  );
}

/** The video's place, moods, time of day and quality; a click filters by it. */
export function VideoTagChips({
  video,
  filters,
}: {
  video: CatalogVideo;
  filters: TagFilterInputs;
}) {
  const place = describeValue(placeValues, video.place);
  return (
    <div className="video-detail__chips">
      <Chip
        set={placeValues}
        value={video.place}
        label={place.label.charAt(0).toUpperCase() + place.label.slice(1)}
        onFilter={filters.onFilterByPlace}
      />
      {video.moods.map((mood) => (
        <Chip key={mood} set={moodValues} value={mood} onFilter={filters.onFilterByMood} />
      ))}
      <Chip set={timeOfDayValues} value={video.timeOfDay} onFilter={filters.onFilterByTime} />
      <Chip set={qualityValues} value={video.quality} onFilter={filters.onFilterByQuality} />
    </div>
  );
}
