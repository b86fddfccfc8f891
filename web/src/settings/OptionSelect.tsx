// A select whose options carry an icon and a description. Choosing is the
// only change: there is no way to clear it.
import { useEffect, useId, useRef, useState, type ReactNode } from "react";
import "./optionSelect.css";

export interface SelectOption<T extends string> {
  value: T;
  label: string;
  description?: string;
  icon?: ReactNode;
}

export interface OptionSelectProps<T extends string> {
  ariaLabel: string;
  value: string;
  options: readonly SelectOption<T>[];
  placeholder: string;
  minWidthRem: number;
  onChange(value: T): void;
}

export function OptionSelect<T extends string>({
  ariaLabel,
  value,
  options,
  placeholder,
  minWidthRem,
  onChange,
}: OptionSelectProps<T>) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const listId = useId();
  const chosen = options.find((o) => o.value === value);

  useEffect(() => {
    if (!open) return;
    const outside = (e: MouseEvent) => {
      if (!root.current?.contains(e.target as Node)) setOpen(false);
    };
    const escape = (e: KeyboardEvent) => {
      if (e.key === "Escape") setOpen(false);
    };
    document.addEventListener("mousedown", outside);
    document.addEventListener("keydown", escape);
    return () => {
      document.removeEventListener("mousedown", outside);
      document.removeEventListener("keydown", escape);
    };
  }, [open]);

  return (
    <div className="option-select" ref={root} style={{ minWidth: `${minWidthRem}rem` }}>
      <button
        type="button"
        className="option-select__trigger"
        aria-label={ariaLabel}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        onClick={() => setOpen((o) => !o)}
      >
        {chosen ? (
          <>
            {chosen.icon}
            <span>{chosen.label}</span>
          </>
        ) : (
          <span className="option-select__placeholder">{placeholder}</span>
        )}
      </button>
      {open ? (
        <ul className="option-select__list" role="listbox" id={listId} aria-label={ariaLabel}>
          {options.map((o) => (
            <li
              key={o.value}
              role="option"
              aria-selected={o.value === value}
              className="option-select__option"
              onClick={() => {
                setOpen(false);
                onChange(o.value);
              }}
            >
              {o.icon}
              <span className="option-select__text">
                <span className="option-select__label">{o.label}</span>
                {o.description ? (
                  <span className="option-select__description">{o.description}</span>
                ) : null}
              </span>
            </li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}
