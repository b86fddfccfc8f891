// The panel's detail views: the active playlist, the Base and the schedule,
// each in the common frame. Every edit goes to the main window at once; what
// they show comes back with its next state.
import { CalendarClock, Clock, ListMusic, Sparkles } from "lucide-react";
import { useState, type ReactNode } from "react";
import type { PlayMode, ScheduleEntry } from "../engine/records";
import type { TrayMenuAction, TrayPanelState } from "../shared/trayPanelProtocol";
import { Thumb } from "./controls";
import { clockText } from "./editing";
import {
  DurationField,
  Field,
  PlainSelect,
  PlaylistSelect,
  RotationControl,
  Scrubber,
  VideoPicker,
} from "./editors";
import type { TrayPanelActions } from "./panelShell";

export interface DetailViewsProps {
  view: "playlist" | "base" | "schedule";
  state: TrayPanelState;
  actions: TrayPanelActions;
  back(): void;
  /** The user chose a playlist item: the panel holds while it loads. */
  chooseItem(videoId: string): void;
}

const modeOptions = [
  { value: "circadian", label: "Circadian" },
  { value: "playlist", label: "Playlist" },
  { value: "single", label: "Single" },
];
const weekdayLetters = ["S", "M", "T", "W", "T", "F", "S"];

export function DetailFrame({
  icon,
  title,
  onBack,
  onOpenInApp,
  children,
}: {
  icon: ReactNode;
  title: string;
  onBack(): void;
  onOpenInApp(): void;
  children: ReactNode;
}) {
  return (
    <div className="tp-detail">
      <header className="tp-card tp-detail__header">
        {icon}
        <h1 className="tp-detail__title">{title}</h1>
      </header>
      <div className="tp-detail__body">{children}</div>
      <footer className="tp-detail__footer">
        <button type="button" className="tp-button" onClick={onBack}>
          Back
        </button>
        <button type="button" className="tp-button" onClick={onOpenInApp}>
          Open In App
        </button>
      </footer>
    </div>
  );
}

export function EmptyCard({ title, text }: { title: string; text: string }) {
  return (
    <div className="tp-card tp-empty">
      <span className="tp-card__heading">{title}</span>
      <span className="tp-card__line">{text}</span>
    </div>
  );
}

function PlaylistBody({ state, actions, chooseItem }: Omit<DetailViewsProps, "view" | "back">) {
  const [editing, setEditing] = useState(false);
  const playlist = state.playlists.find((p) => p.id === state.playlistId);
  if (!playlist) {
    return (
      <EmptyCard
        title="No active playlist"
        text="Pick a playlist in Base (Mode = Playlist) to see it here."
      />
    );
  }
  const index = state.playlistCurrentIndex;
  const currentId = index === null ? undefined : state.playlistItems?.[index]?.id;
  return (
    <>
      <div className="tp-card tp-card--row">
        <span className="tp-card__heading">{playlist.name || "Untitled"}</span>
        <button type="button" className="tp-button" onClick={() => setEditing(!editing)}>
          {editing ? "Done" : "Remove"}
        </button>
      </div>
      {playlist.videoIds.length === 0 ? <p className="tp-muted">This playlist is empty.</p> : null}
      <ol className="tp-rows">
        {playlist.videoIds.map((id, position) => {
          const video = state.videoOptions.find((v) => v.id === id) ?? {
            id,
            title: "(Missing video)",
            subtitle: id,
            thumbnailUrl: null,
          };
          const line =
            id === currentId ? "Playing now" : (video.subtitle ?? `Item ${position + 1}`);
          const content = (
            <>
              <Thumb url={video.thumbnailUrl} className="tp-row__thumb" />
              <span className="tp-row__text">
                <span className="tp-row__title">{video.title}</span>
                <span className="tp-row__sub">{line}</span>
              </span>
            </>
          );
          return (
            <li key={position} className="tp-row" data-current={id === currentId ? "" : undefined}>
              {editing ? (
                <>
                  <span className="tp-row__main">{content}</span>
                  <button
                    type="button"
                    className="tp-button"
                    aria-label={`Remove ${video.title}`}
                    onClick={() =>
                      actions.send({
                        type: "playlist_remove_video",
                        playlistId: playlist.id,
                        videoIndex: position,
                      })
                    }
                  >
                    Remove
                  </button>
                </>
              ) : (
                <button
                  type="button"
                  className="tp-row__main"
                  onClick={() => {
                    chooseItem(id);
                    actions.send({ type: "playlist_jump_to", videoId: id });
                  }}
                >
                  {content}
                </button>
              )}
            </li>
          );
        })}
      </ol>
      {editing ? <p className="tp-muted">Add videos in app.</p> : null}
    </>
  );
}

function BaseBody({ state, actions }: Pick<DetailViewsProps, "state" | "actions">) {
  const mode = state.baseMode ?? "circadian";
  const patch = (fields: Record<string, unknown>) =>
    actions.send({ type: "base_patch", patch: fields });
  return (
    <div className="tp-card tp-form">
      <PlainSelect
        label="Mode"
        value={mode}
        options={modeOptions}
        onChange={(m) => patch({ mode: m })}
      />
      {mode === "playlist" ? (
        <>
          <PlaylistSelect
            playlists={state.playlists}
            value={state.basePlaylistId}
            onChange={(id) => patch({ playlistId: id })}
          />
          <RotationControl
            playMode={(state.basePlayMode as PlayMode | null) ?? "sequential"}
            minutes={state.baseRotationMinutes ?? 180}
            onPlayMode={(m) => patch({ playlistPlayMode: m })}
            onMinutes={(m) => patch({ playlistRotationMinutes: m })}
          />
        </>
      ) : null}
      {mode === "single" ? (
        <VideoPicker
          videos={state.videoOptions}
          value={state.baseFixedVideoId}
          onChange={(id) => patch({ singleVideoId: id })}
        />
      ) : null}
      {mode === "circadian" ? (
        <p className="tp-muted">
          Circadian uses the app&apos;s current library and time of day. Detailed slot tuning can
          stay in the main app for now.
        </p>
      ) : null}
    </div>
  );
}

function EntryEditor({
  entry,
  state,
  send,
  done,
}: {
  entry: ScheduleEntry;
  state: TrayPanelState;
  send(action: TrayMenuAction): void;
  done(): void;
}) {
  const patch = (fields: Record<string, unknown>) =>
    send({ type: "schedule_patch", entryId: entry.id, patch: fields });
  const minutes = (() => {
    const [h, m] = entry.time.split(":").map(Number);
    return h * 60 + m;
  })();
  return (
    <div className="tp-card tp-form">
      <Field label="Label">
        <input
          className="tp-input"
          placeholder="Before bed"
          maxLength={30}
          value={entry.label}
          onChange={(e) => patch({ label: e.currentTarget.value })}
        />
      </Field>
      <Field label="Time">
        <span className="tp-inline">
          <Scrubber
            name="Drag to adjust time"
            icon={<Clock size={14} aria-hidden />}
            value={minutes}
            range={{ step: 5, wrap: 1440 }}
            onChange={(value) => patch({ time: clockText(value) })}
          />
          <input
            className="tp-input"
            type="time"
            value={entry.time}
            onChange={(e) => {
              if (e.currentTarget.value) patch({ time: e.currentTarget.value });
            }}
          />
        </span>
      </Field>
      <DurationField
        value={entry.durationMinutes}
        onChange={(v) => patch({ durationMinutes: v })}
      />
      <Field label="Weekdays">
        <span className="tp-weekdays">
          {weekdayLetters.map((letter, day) => (
            <button
              key={day}
              type="button"
              className="tp-weekday"
              aria-pressed={entry.weekdays.includes(day)}
              onClick={() => send({ type: "schedule_toggle_weekday", entryId: entry.id, day })}
            >
              {letter}
            </button>
          ))}
        </span>
      </Field>
      <Field label="Display">
        <span className="tp-choice">
          {(["wallpaper", "overlay"] as const).map((display) => (
            <button
              key={display}
              type="button"
              className="tp-button"
              aria-pressed={entry.displayMode === display}
              onClick={() => patch({ displayMode: display })}
            >
              {display === "wallpaper" ? "Wallpaper" : "Overlay"}
            </button>
          ))}
        </span>
      </Field>
      <PlainSelect
        label="Video Source"
        value={entry.videoMode}
        options={modeOptions}
        onChange={(m) => patch({ videoMode: m })}
      />
      {entry.videoMode === "playlist" ? (
        <>
          <PlaylistSelect
            playlists={state.playlists}
            value={entry.playlistId}
            onChange={(id) => patch({ playlistId: id })}
          />
          <RotationControl
            playMode={entry.playlistPlayMode}
            minutes={entry.playlistRotationMinutes}
            onPlayMode={(m) => patch({ playlistPlayMode: m })}
            onMinutes={(m) => patch({ playlistRotationMinutes: m })}
          />
        </>
      ) : null}
      {entry.videoMode === "single" ? (
        <VideoPicker
          videos={state.videoOptions}
          value={entry.singleVideoId}
          onChange={(id) => patch({ singleVideoId: id })}
        />
      ) : null}
      <button type="button" className="tp-button" onClick={done}>
        Done
      </button>
    </div>
  );
}

function ScheduleBody({ state, actions }: Pick<DetailViewsProps, "state" | "actions">) {
  const [selectedId, setSelectedId] = useState<string | null>(null);
  // An entry that left the state leaves the selection with it.
  const selected = state.scheduleEntries.find((e) => e.id === selectedId) ?? null;
  if (state.scheduleEntries.length === 0) {
    return (
      <EmptyCard
        title="No schedules"
        text="Create schedules in the main app, then adjust them here."
      />
    );
  }
  const shown = selected ? [selected] : state.scheduleEntries;
  return (
    <>
      <ul className="tp-rows">
        {shown.map((entry) => (
          <li key={entry.id} className="tp-row" data-selected={selected ? "" : undefined}>
            <span className="tp-card__time">{entry.time}</span>
            <button
              type="button"
              className="tp-row__main"
              onClick={() => setSelectedId(selected ? null : entry.id)}
            >
              <span className="tp-row__text">
                <span className="tp-row__title">{entry.label || "Untitled"}</span>
                <span className="tp-row__sub">{`${entry.videoMode} · ${entry.displayMode}`}</span>
              </span>
            </button>
            <button
              type="button"
              role="switch"
              className="tp-switch"
              aria-checked={entry.enabled}
              aria-label={entry.enabled ? "Disable schedule" : "Enable schedule"}
              style={{
                background: entry.enabled ? "rgba(134, 239, 172, 0.3)" : "rgba(255, 255, 255, 0.1)",
              }}
              onClick={() =>
                actions.send({
                  type: "schedule_patch",
                  entryId: entry.id,
                  patch: { enabled: !entry.enabled },
                })
              }
            >
              <span className="tp-switch__knob" />
            </button>
          </li>
        ))}
      </ul>
      {selected ? (
        <EntryEditor
          entry={selected}
          state={state}
          send={actions.send}
          done={() => setSelectedId(null)}
        />
      ) : null}
    </>
  );
}

export function DetailViews({ view, state, actions, back, chooseItem }: DetailViewsProps) {
  if (view === "playlist") {
    return (
      <DetailFrame
        icon={<ListMusic size={18} aria-hidden />}
        title="Playlists"
        onBack={back}
        onOpenInApp={() =>
          state.playlistId ? actions.openPlaylistApp(state.playlistId) : actions.openMain()
        }
      >
        <PlaylistBody state={state} actions={actions} chooseItem={chooseItem} />
      </DetailFrame>
    );
  }
  if (view === "base") {
    return (
      <DetailFrame
        icon={<Sparkles size={18} aria-hidden />}
        title="Base"
        onBack={back}
        onOpenInApp={actions.openBaseApp}
      >
        <BaseBody state={state} actions={actions} />
      </DetailFrame>
    );
  }
  return (
    <DetailFrame
      icon={<CalendarClock size={18} aria-hidden />}
      title="Schedule"
      onBack={back}
      onOpenInApp={actions.openScheduleApp}
    >
      <ScheduleBody state={state} actions={actions} />
    </DetailFrame>
  );
}
