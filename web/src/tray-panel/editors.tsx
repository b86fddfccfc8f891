// The small editors the detail views share: a drag scrubber, the duration
// field, the rotation control, the video picker and plain selects.
import { Hourglass } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import {
  PLAYLIST_ROTATION_MAX,
  isRotationPreset,
  maxAmountForUnit,
  normalizePlaylistRotationMinutes,
  playModeOptions,
  playlistRotationPresets,
  rotationLabel,
  rotationUnits,
  splitRotationMinutes,
  type PlayMode,
  type RotationUnitValue,
} from "../engine/records";
import type { TrayPlaylistSummary, TrayVideoOption } from "../shared/trayPanelProtocol";
import { Thumb } from "./controls";
import {
  DURATION_MAX,
  DURATION_MIN,
  PIXELS_PER_STEP,
  playlistOptionLabel,
  scrubbed,
  stepSnap,
  typedDuration,
  type ScrubRange,
} from "./editing";

const SCRUBBING = "is-scrubbing";

/** Marks the document while a drag runs, and always clears the mark at the end. */
function useScrubbingMark(active: boolean): void {
  useEffect(() => {
    if (!active) return;
    document.documentElement.classList.add(SCRUBBING);
    return () => document.documentElement.classList.remove(SCRUBBING);
  }, [active]);
}

export function Scrubber({
  name,
  icon,
  value,
  range,
  onChange,
}: {
  name: string;
  icon: ReactNode;
  value: number;
  range: ScrubRange;
  onChange(value: number): void;
}) {
  const [drag, setDrag] = useState<{ x: number; value: number } | null>(null);
  const latest = useRef(onChange);
  useEffect(() => {
    latest.current = onChange;
  });
  useScrubbingMark(drag !== null);
  useEffect(() => {
    if (!drag) return;
    const move = (e: MouseEvent) => latest.current(scrubbed(drag.value, e.clientX - drag.x, range));
    const up = () => setDrag(null);
    document.addEventListener("mousemove", move);
    document.addEventListener("mouseup", up);
    return () => {
      document.removeEventListener("mousemove", move);
      document.removeEventListener("mouseup", up);
    };
  }, [drag, range]);
  return (
    <button
      type="button"
      className="tp-scrubber"
      aria-label={name}
      title="Drag to adjust"
      onMouseDown={(e) => {
        e.preventDefault();
        e.stopPropagation();
        setDrag({ x: e.clientX, value });
      }}
    >
      {icon}
    </button>
  );
}

export function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="tp-field">
      <span className="tp-field__label">{label}</span>
      {children}
    </label>
  );
}

/** A select that gives keyboard focus back after each change. */
export function PlainSelect({
  label,
  value,
  options,
  onChange,
}: {
  label: string;
  value: string;
  options: readonly { value: string; label: string }[];
  onChange(value: string): void;
}) {
  return (
    <Field label={label}>
      <select
        className="tp-select"
        value={value}
        onChange={(e) => {
          onChange(e.currentTarget.value);
          e.currentTarget.blur();
        }}
      >
        {options.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
    </Field>
  );
}

export function PlaylistSelect({
  playlists,
  value,
  onChange,
}: {
  playlists: readonly TrayPlaylistSummary[];
  value: string | null;
  onChange(id: string | null): void;
}) {
  return (
    <PlainSelect
      label="Playlist"
      value={value ?? ""}
      options={[
        { value: "", label: "Select playlist" },
        ...playlists.map((p) => ({
          value: p.id,
          label: playlistOptionLabel(p.name, p.videoIds.length),
        })),
      ]}
      onChange={(id) => onChange(id === "" ? null : id)}
    />
  );
}

export function DurationField({ value, onChange }: { value: number; onChange(v: number): void }) {
  const [text, setText] = useState(String(value));
  const cancelled = useRef(false);
  useEffect(() => setText(String(value)), [value]);
  const commit = () => {
    if (cancelled.current) {
      cancelled.current = false;
      return;
    }
    const result = typedDuration(text, value);
    setText(String(result));
    onChange(result);
  };
  return (
    <Field label="Duration">
      <span className="tp-inline">
        <Scrubber
          name="Drag to adjust duration"
          icon={<Hourglass size={14} aria-hidden />}
          value={value}
          range={{ step: 5, min: DURATION_MIN, max: DURATION_MAX }}
          onChange={onChange}
        />
        <input
          className="tp-input tp-input--number"
          type="number"
          min={DURATION_MIN}
          max={DURATION_MAX}
          step={5}
          value={text}
          onChange={(e) => setText(e.currentTarget.value)}
          onBlur={commit}
          onKeyDown={(e) => {
            if (e.key === "Enter") e.currentTarget.blur();
            if (e.key === "Escape") {
              // Escape here leaves the field, not the panel.
              e.stopPropagation();
              e.nativeEvent.stopImmediatePropagation();
              cancelled.current = true;
              setText(String(value));
              e.currentTarget.blur();
            }
          }}
        />
        <span className="tp-suffix">min</span>
      </span>
    </Field>
  );
}

const CUSTOM = "__custom";

export function RotationControl({
  playMode,
  minutes,
  onPlayMode,
  onMinutes,
}: {
  playMode: PlayMode;
  minutes: number;
  onPlayMode(mode: PlayMode): void;
  onMinutes(minutes: number): void;
}) {
  const [custom, setCustom] = useState(() => !isRotationPreset(playlistRotationPresets, minutes));
  const split = splitRotationMinutes(minutes);
  const [amount, setAmount] = useState(String(split.amount));
  const [unit, setUnit] = useState<RotationUnitValue>(split.unit.value);
  const [editing, setEditing] = useState(false);
  const [drag, setDrag] = useState<{ x: number; amount: number; moved: boolean } | null>(null);
  const amountRef = useRef<HTMLInputElement>(null);

  // Minutes changed from outside: amount and unit follow.
  useEffect(() => {
    const next = splitRotationMinutes(minutes);
    setAmount(String(next.amount));
    setUnit(next.unit.value);
  }, [minutes]);

  const send = (a: number, u: RotationUnitValue) => {
    if (!Number.isFinite(a) || a <= 0) return;
    const per = rotationUnits.find((r) => r.value === u)?.perMinute ?? 1;
    onMinutes(normalizePlaylistRotationMinutes(a * per));
  };

  useScrubbingMark(drag !== null && drag.moved);
  useEffect(() => {
    if (!drag) return;
    const move = (e: MouseEvent) => {
      const dx = e.clientX - drag.x;
      if (!drag.moved && Math.abs(dx) < 3) return;
      if (!drag.moved) setDrag({ ...drag, moved: true });
      const size = unit === "minutes" ? 5 : 1;
      const next = Math.min(
        maxAmountForUnit(unit, PLAYLIST_ROTATION_MAX),
        Math.max(1, stepSnap(drag.amount, Math.round(dx / PIXELS_PER_STEP), size)),
      );
      if (String(next) !== amount) {
        setAmount(String(next));
        send(next, unit);
      }
    };
    const up = () => {
      if (!drag.moved) {
        setEditing(true);
        requestAnimationFrame(() => {
          amountRef.current?.focus();
          amountRef.current?.select();
        });
      }
      setDrag(null);
    };
    document.addEventListener("mousemove", move);
    document.addEventListener("mouseup", up);
    return () => {
      document.removeEventListener("mousemove", move);
      document.removeEventListener("mouseup", up);
    };
  });

  const intervalOptions = [
    ...playlistRotationPresets.map((p) => ({ value: String(p.minutes), label: p.label })),
    {
      value: CUSTOM,
      label: custom ? rotationLabel(minutes, playlistRotationPresets) : "Custom...",
    },
  ];

  return (
    <div className="tp-rotation">
      <PlainSelect
        label="Play mode"
        value={playMode}
        options={playModeOptions.map((o) => ({ value: o.mode, label: o.label }))}
        onChange={(mode) => onPlayMode(mode as PlayMode)}
      />
      <PlainSelect
        label="Rotation interval"
        value={custom ? CUSTOM : String(minutes)}
        options={intervalOptions}
        onChange={(choice) => {
          if (choice === CUSTOM) setCustom(true);
          else onMinutes(Number(choice));
        }}
      />
      {custom ? (
        <span className="tp-inline">
          <input
            ref={amountRef}
            className="tp-input tp-input--amount"
            aria-label="Rotation amount"
            inputMode="numeric"
            value={amount}
            readOnly={!editing}
            onMouseDown={(e) => {
              if (editing) return;
              e.preventDefault();
              const a = Number(amount);
              if (Number.isFinite(a)) setDrag({ x: e.clientX, amount: a, moved: false });
            }}
            onChange={(e) => {
              const digits = e.currentTarget.value.replace(/\D/g, "");
              setAmount(digits);
              if (Number(digits) > 0) send(Number(digits), unit);
            }}
            onBlur={() => {
              setEditing(false);
              if (!(Number(amount) > 0)) {
                const back = splitRotationMinutes(minutes);
                setAmount(String(back.amount));
                setUnit(back.unit.value);
              }
            }}
          />
          <select
            className="tp-select"
            aria-label="Rotation unit"
            value={unit}
            onChange={(e) => {
              const next = e.currentTarget.value as RotationUnitValue;
              setUnit(next);
              if (Number(amount) > 0) send(Number(amount), next);
              e.currentTarget.blur();
            }}
          >
            {rotationUnits.map((u) => (
              <option key={u.value} value={u.value}>
                {u.label}
              </option>
            ))}
          </select>
        </span>
      ) : null}
    </div>
  );
}

export function VideoPicker({
  videos,
  value,
  onChange,
}: {
  videos: readonly TrayVideoOption[];
  value: string | null;
  onChange(id: string | null): void;
}) {
  const chosen = value ? videos.find((v) => v.id === value) : undefined;
  return (
    <div className="tp-picker-field">
      {chosen ? (
        <div className="tp-chosen">
          <Thumb url={chosen.thumbnailUrl} className="tp-row__thumb" />
          <span className="tp-row__text">
            <span className="tp-row__title">{chosen.title}</span>
            <span className="tp-row__sub">{chosen.subtitle ?? "Selected"}</span>
          </span>
        </div>
      ) : null}
      <PlainSelect
        label="Pinned Video"
        value={chosen ? chosen.id : ""}
        options={[
          { value: "", label: "Select video" },
          ...videos.map((v) => ({ value: v.id, label: v.title })),
        ]}
        onChange={(id) => onChange(id === "" ? null : id)}
      />
    </div>
  );
}
