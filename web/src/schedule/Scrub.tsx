// A button dragged sideways to change a value in 5-minute steps.
import type { LucideIcon } from "lucide-react";
import { useEffect, useRef, useState } from "react";

const SCRUBBING_CLASS = "is-scrubbing";

export function ScrubButton({
  label,
  icon: Icon,
  read,
  onScrub,
}: {
  label: string;
  icon: LucideIcon;
  /** The value at the press. */
  read(): number;
  /** The value at the press and the pointer's travel since. */
  onScrub(start: number, dx: number): void;
}) {
  const press = useRef<{ x: number; value: number } | null>(null);
  const [active, setActive] = useState(false);
  const end = () => {
    press.current = null;
    setActive(false);
    document.documentElement.classList.remove(SCRUBBING_CLASS);
  };
  // A scrub never outlives its editor.
  useEffect(() => () => document.documentElement.classList.remove(SCRUBBING_CLASS), []);
  return (
    <button
      type="button"
      className="scrub-button"
      data-active={active ? "" : undefined}
      aria-label={label}
      title="Drag to adjust (5 min steps)"
      onPointerDown={(event) => {
        event.currentTarget.setPointerCapture?.(event.pointerId);
        press.current = { x: event.clientX, value: read() };
        setActive(true);
        document.documentElement.classList.add(SCRUBBING_CLASS);
      }}
      onPointerMove={(event) => {
        if (press.current) onScrub(press.current.value, event.clientX - press.current.x);
      }}
      onPointerUp={end}
      onPointerCancel={end}
    >
      <Icon size={14} aria-hidden />
    </button>
  );
}
