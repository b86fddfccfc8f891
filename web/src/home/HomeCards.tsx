// The two cards beside the hero: what the Base plays and the schedules of
// the next 24 hours.
import { ChevronRight, Clock, Layers } from "lucide-react";
import { Fragment } from "react";
import { Link } from "react-router";
import { baseModeLabels, displayModeLabels } from "../engine/records";
import { basePlaylistLine, type BaseSummary, type UpcomingSchedule } from "./model";

export function BaseCard({ summary, onEdit }: { summary: BaseSummary; onEdit(): void }) {
  const line =
    summary.mode === "playlist"
      ? basePlaylistLine(summary)
      : summary.mode === "circadian"
        ? "Auto by time of day"
        : "";
  return (
    <button
      type="button"
      className="home-card home-card--base"
      aria-label="Edit Base configuration"
      onClick={onEdit}
    >
      <span className="home-card__head">
        <Layers size={14} aria-hidden /> Base
        <ChevronRight className="home-card__chevron" size={14} aria-hidden />
      </span>
      <span className="home-card__mode">{baseModeLabels[summary.mode]}</span>
      {line ? <span className="home-card__line">{line}</span> : null}
    </button>
  );
}

export function ScheduleCard({ rows }: { rows: readonly UpcomingSchedule[] }) {
  return (
    <Link to="/schedule" className="home-card home-card--schedule">
      <span className="home-card__head">
        <Clock size={14} aria-hidden /> Schedule
        <ChevronRight className="home-card__chevron" size={14} aria-hidden />
      </span>
      {rows.length === 0 ? (
        <span className="home-card__line">No schedules in 24h</span>
      ) : (
        rows.map((row, i) => {
          const second =
            row.videoMode === "playlist"
              ? row.playlistName
              : row.videoMode === "single"
                ? row.singleVideoName
                : null;
          return (
            <Fragment key={i}>
              {i > 0 ? <hr className="home-card__rule" /> : null}
              <span className="home-card__row">
                <span className="home-card__first">
                  <span className="home-card__time">{row.time}</span>{" "}
                  <span>{row.label || "Untitled"}</span>
                </span>
                {second ? <span className="home-card__line">{second}</span> : null}
                <span className="home-card__line">
                  {displayModeLabels[row.displayMode]} · {row.durationMinutes}min
                </span>
              </span>
            </Fragment>
          );
        })
      )}
    </Link>
  );
}
