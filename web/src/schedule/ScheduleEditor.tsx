// The editor of one schedule entry: a working copy that only Save reports.
import { Clock, Hourglass } from "lucide-react";
import { useState } from "react";
import {
  CIRCADIAN_ROTATION_MAX,
  circadianRotationPresets,
  displayModeLabels,
  minutesOfDay,
  type ScheduleEntry,
} from "../engine/records";
import { AppModal, ModalDescription, ModalTitle } from "../main/dialogs/AppModal";
import { ConfirmDialog } from "../main/dialogs/ConfirmDialog";
import { useSharedControls } from "./controls";
import { displayModeIcons } from "./icons";
import {
  DURATION_MAX,
  DURATION_PRESETS,
  LABEL_MAX,
  WEEKDAY_LABELS,
  canSaveEntry,
  clockText,
  clampDuration,
  displayModeOrder,
  durationFieldText,
  durationLabel,
  isNewEntry,
  parseClock,
  scheduleModeOptions,
  scrubDuration,
  scrubTime,
  toggleWeekday,
} from "./rules";
import { ScrubButton } from "./Scrub";
import { ModeSelect, PlaylistChoice, VideoChoice } from "./SourceChoice";

/** A clock text field: a typed value is taken once it reads as hours and minutes. */
export function ClockField({
  label,
  value,
  onCommit,
}: {
  label: string;
  value: string;
  onCommit(hours: number, minutes: number): void;
}) {
  const [typed, setTyped] = useState<string | null>(null);
  return (
    <input
      type="text"
      inputMode="numeric"
      className="clock-field"
      aria-label={label}
      placeholder="00:00"
      maxLength={5}
      value={typed ?? value}
      onChange={(event) => {
        const text = event.currentTarget.value;
        setTyped(text);
        const parsed = parseClock(text);
        if (parsed) onCommit(parsed.hours, parsed.minutes);
      }}
      onBlur={() => setTyped(null)}
    />
  );
}

type Open = "video" | "playlist" | "delete" | null;

export interface ScheduleEditorProps {
  entry: ScheduleEntry;
  onSave(entry: ScheduleEntry): void;
  onDelete(id: string): void;
  onClose(): void;
}

export function ScheduleEditor({ entry, onSave, onDelete, onClose }: ScheduleEditorProps) {
  const { VideoPicker, PlaylistPicker, PlayModeControl, RotationIntervalControl } =
    useSharedControls();
  const [given, setGiven] = useState(entry);
  const [draft, setDraft] = useState(entry);
  const [open, setOpen] = useState<Open>(null);
  if (given !== entry) {
    setGiven(entry);
    setDraft(entry);
  }
  const update = (change: Partial<ScheduleEntry>) => setDraft((d) => ({ ...d, ...change }));
  const isNew = isNewEntry(entry);
  const heading = isNew ? "New schedule" : "Edit schedule";

  return (
    <>
      <AppModal
        open={open === null}
        onOpenChange={(next) => !next && onClose()}
        className="dialog schedule-editor"
      >
        <header className="dialog__header">
          <ModalTitle className="dialog__title">{heading}</ModalTitle>
        </header>
        <ModalDescription className="sr-only">{heading}</ModalDescription>
        <div className="schedule-editor__body">
          <label className="editor-field">
            <span className="editor-field__label">Label</span>
            <input
              type="text"
              className="editor-text"
              aria-label="Schedule label"
              placeholder="Morning, Lunch, Bedtime…"
              maxLength={LABEL_MAX}
              value={draft.label}
              onChange={(e) => update({ label: e.currentTarget.value.slice(0, LABEL_MAX) })}
            />
          </label>

          <div className="editor-field">
            <span className="editor-field__label">Time</span>
            <span className="editor-inline">
              <ScrubButton
                label="Scrub to adjust time"
                icon={Clock}
                read={() => minutesOfDay(draft.time)}
                onScrub={(start, dx) => update({ time: scrubTime(start, dx) })}
              />
              <ClockField
                label="Schedule time"
                value={draft.time}
                onCommit={(h, m) => update({ time: clockText(h * 60 + m) })}
              />
            </span>
          </div>

          <div className="editor-field">
            <span className="editor-field__label">Repeat</span>
            <span className="editor-chips" role="group" aria-label="Repeat">
              {WEEKDAY_LABELS.map((day, index) => (
                <button
                  key={day}
                  type="button"
                  className="editor-chip"
                  aria-pressed={draft.weekdays.includes(index)}
                  onClick={() => update({ weekdays: toggleWeekday(draft.weekdays, index) })}
                >
                  {day}
                </button>
              ))}
            </span>
          </div>

          <div className="editor-field">
            <span className="editor-field__label">Duration</span>
            <span className="editor-inline">
              <span className="editor-chips">
                {DURATION_PRESETS.map((minutes) => (
                  <button
                    key={minutes}
                    type="button"
                    className="editor-chip"
                    aria-pressed={draft.durationMinutes === minutes}
                    onClick={() => update({ durationMinutes: minutes })}
                  >
                    {durationLabel(minutes)}
                  </button>
                ))}
              </span>
              <ScrubButton
                label="Scrub to adjust duration"
                icon={Hourglass}
                read={() => draft.durationMinutes}
                onScrub={(start, dx) => update({ durationMinutes: scrubDuration(start, dx) })}
              />
              <ClockField
                label="Duration"
                value={durationFieldText(Math.min(DURATION_MAX, draft.durationMinutes))}
                onCommit={(h, m) => update({ durationMinutes: clampDuration(h * 60 + m) })}
              />
            </span>
          </div>

          <div className="editor-field">
            <span className="editor-field__label">Display mode</span>
            <span className="editor-chips" role="radiogroup" aria-label="Display mode">
              {displayModeOrder.map((mode) => {
                const Icon = displayModeIcons[mode];
                return (
                  <button
                    key={mode}
                    type="button"
                    role="radio"
                    className="editor-chip"
                    aria-checked={draft.displayMode === mode}
                    onClick={() => update({ displayMode: mode })}
                  >
                    <Icon size={14} aria-hidden />
                    {displayModeLabels[mode]}
                  </button>
                );
              })}
            </span>
          </div>

          <div className="editor-field">
            <span className="editor-field__label">Video</span>
            <ModeSelect
              ariaLabel="Video mode"
              value={draft.videoMode}
              options={scheduleModeOptions}
              onChange={(videoMode) => update({ videoMode })}
            />
            {draft.videoMode === "single" ? (
              <VideoChoice videoId={draft.singleVideoId} onChoose={() => setOpen("video")} />
            ) : null}
            {draft.videoMode === "playlist" ? (
              <>
                <PlaylistChoice
                  playlistId={draft.playlistId}
                  onChoose={() => setOpen("playlist")}
                />
                <PlayModeControl
                  playMode={draft.playlistPlayMode}
                  rotationMinutes={draft.playlistRotationMinutes}
                  onPlayModeChange={(playlistPlayMode) => update({ playlistPlayMode })}
                  onRotationMinutesChange={(playlistRotationMinutes) =>
                    update({ playlistRotationMinutes })
                  }
                />
              </>
            ) : null}
            {draft.videoMode === "circadian" ? (
              <RotationIntervalControl
                minutes={draft.circadianRotationMinutes}
                onChange={(circadianRotationMinutes) => update({ circadianRotationMinutes })}
                presets={circadianRotationPresets}
                max={CIRCADIAN_ROTATION_MAX}
                units={["minutes", "hours"]}
              />
            ) : null}
          </div>
        </div>
        <footer className="dialog__footer">
          {isNew ? null : (
            <button
              type="button"
              className="btn btn--subdued schedule-editor__delete"
              onClick={() => setOpen("delete")}
            >
              Delete
            </button>
          )}
          <button type="button" className="btn btn--subdued" onClick={onClose}>
            Cancel
          </button>
          <button
            type="button"
            className="btn btn--primary"
            disabled={!canSaveEntry(draft)}
            onClick={() => {
              onSave(draft);
              onClose();
            }}
          >
            Save
          </button>
        </footer>
      </AppModal>
      {open === "video" ? (
        <VideoPicker
          heading="Select a video"
          selectedId={draft.singleVideoId}
          recommendFor={draft.time}
          onSelect={(picked) => {
            update({ singleVideoId: picked.id });
            setOpen(null);
          }}
          onClose={() => setOpen(null)}
        />
      ) : null}
      {open === "playlist" ? (
        <PlaylistPicker
          selectedId={draft.playlistId}
          onSelect={(playlistId) => update({ playlistId })}
          onClose={() => setOpen(null)}
        />
      ) : null}
      <ConfirmDialog
        open={open === "delete"}
        title="Delete schedule?"
        message="This can't be undone."
        confirmLabel="Delete"
        tone="danger"
        onConfirm={() => {
          onDelete(draft.id);
          onClose();
        }}
        onCancel={() => setOpen(null)}
      />
    </>
  );
}
