// How often a rotation moves on: a preset, or a custom amount of a unit that
// can be typed, stepped with the arrow keys or scrubbed sideways.
import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import {
  PLAYLIST_ROTATION_MAX,
  isRotationPreset,
  maxAmountForUnit,
  playlistRotationPresets,
  rotationLabel,
  rotationUnits,
  type RotationPreset,
  type RotationUnitValue,
} from "../engine/records";
import {
  SCRUB_THRESHOLD_PX,
  cleanAmountText,
  customRowFor,
  minutesFor,
  scrubAmount,
  scrubSteps,
  stepAmount,
  typedAmount,
  unitRow,
} from "./rotationControl";

const CUSTOM = "custom";
const ALL_UNITS = rotationUnits.map((u) => u.value);

export function RotationIntervalControl({
  minutes,
  onChange,
  presets = playlistRotationPresets,
  max = PLAYLIST_ROTATION_MAX,
  units = ALL_UNITS,
}: {
  minutes: number;
  onChange(minutes: number): void;
  presets?: readonly RotationPreset[];
  max?: number;
  units?: readonly RotationUnitValue[];
}) {
  const [customOpen, setCustomOpen] = useState(() => !isRotationPreset(presets, minutes));
  const [row, setRow] = useState(() => customRowFor(minutes, units));
  const [text, setText] = useState(String(row.amount));
  const [editing, setEditing] = useState(false);
  const unitJustChosen = useRef(false);
  const scrub = useRef<{ x: number; start: number; dragged: boolean; last: number } | null>(null);
  const fieldRef = useRef<HTMLInputElement>(null);

  // The row follows the value, except right after a unit was chosen.
  const [shownFor, setShownFor] = useState(minutes);
  if (shownFor !== minutes) {
    setShownFor(minutes);
    if (unitJustChosen.current) {
      unitJustChosen.current = false;
    } else {
      const next = customRowFor(minutes, units);
      setRow(next);
      setText(String(next.amount));
    }
  }

  const send = (amount: number, unit: RotationUnitValue) => {
    const result = minutesFor(amount, unit, max);
    if (result !== minutes) onChange(result);
    return result;
  };

  const onSelect = (value: string) => {
    if (value === CUSTOM) {
      setCustomOpen(true);
      return;
    }
    onChange(Number(value));
  };

  const onType = (raw: string) => {
    const cleaned = cleanAmountText(raw);
    setText(cleaned);
    const amount = typedAmount(cleaned);
    if (amount !== null) send(amount, row.unit);
  };

  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "ArrowUp" && event.key !== "ArrowDown") return;
    event.preventDefault();
    const amount = stepAmount(text, event.key === "ArrowUp" ? 1 : -1, row.unit, max);
    setText(String(amount));
    send(amount, row.unit);
  };

  const onUnit = (unit: RotationUnitValue) => {
    unitJustChosen.current = true;
    setRow({ amount: 1, unit });
    setText("1");
    if (send(1, unit) === minutes) unitJustChosen.current = false;
  };

  // Scrubbing: sideways drags change the amount while the field is not edited.
  const onPointerDown = (event: PointerEvent<HTMLInputElement>) => {
    if (editing) return;
    event.preventDefault();
    const start = typedAmount(text) ?? 1;
    scrub.current = { x: event.clientX, start, dragged: false, last: start };
  };
  useEffect(() => {
    const move = (event: globalThis.PointerEvent) => {
      const s = scrub.current;
      if (!s) return;
      const dx = event.clientX - s.x;
      if (!s.dragged && Math.abs(dx) < SCRUB_THRESHOLD_PX) return;
      if (!s.dragged) {
        s.dragged = true;
        document.documentElement.classList.add("is-scrubbing");
      }
      const amount = scrubAmount(
        s.start,
        scrubSteps(dx),
        row.unit,
        maxAmountForUnit(row.unit, max),
      );
      if (amount !== s.last) {
        s.last = amount;
        setText(String(amount));
        send(amount, row.unit);
      }
    };
    const up = () => {
      const s = scrub.current;
      if (!s) return;
      scrub.current = null;
      document.documentElement.classList.remove("is-scrubbing");
      if (s.dragged) {
        if (isRotationPreset(presets, minutesFor(s.last, row.unit, max))) setCustomOpen(false);
      } else {
        setEditing(true);
        fieldRef.current?.focus();
        fieldRef.current?.select();
      }
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    return () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
  });
  useEffect(() => () => document.documentElement.classList.remove("is-scrubbing"), []);

  const isPreset = isRotationPreset(presets, minutes);
  return (
    <div className="rotation-control">
      <select
        className="rotation-control__select"
        aria-label="Rotation interval"
        value={isPreset && !customOpen ? String(minutes) : CUSTOM}
        onChange={(event) => onSelect(event.target.value)}
      >
        {presets.map((p) => (
          <option key={p.minutes} value={String(p.minutes)}>
            {p.label}
          </option>
        ))}
        <option value={CUSTOM}>{isPreset ? "Custom…" : rotationLabel(minutes, presets)}</option>
      </select>
      {customOpen ? (
        <div className="rotation-control__custom">
          <span>Every</span>
          <input
            ref={fieldRef}
            className="rotation-control__amount"
            aria-label="Custom rotation amount"
            inputMode="numeric"
            value={text}
            readOnly={!editing}
            onChange={(event) => onType(event.target.value)}
            onKeyDown={onKey}
            onPointerDown={onPointerDown}
            onFocus={() => setEditing(true)}
            onBlur={() => setEditing(false)}
          />
          <select
            aria-label="Custom rotation unit"
            value={row.unit}
            onChange={(event) => onUnit(event.target.value as RotationUnitValue)}
          >
            {units.map((u) => (
              <option key={u} value={u}>
                {unitRow(u).label}
              </option>
            ))}
          </select>
        </div>
      ) : null}
    </div>
  );
}
