// The accent colour: a stored palette id applied as two style variables.
import { useAtomValue } from "jotai";
import { useEffect } from "react";
import { atomWithSettings } from "../shared/settings/storage";

export interface AccentColor {
  id: string;
  label: string;
  value: string;
  /** Text colour on the accent. */
  fg: string;
}

export const accentPalette: readonly AccentColor[] = [
  {
    id: "sencha-bright",
    label: "Sencha Bright",
    value: "oklch(0.80 0.09 138)",
    fg: "oklch(0.20 0.09 138)",
  },
];

export const accentColorIdAtom = atomWithSettings<string>("nolu:accentColorId", "sencha-bright");

/** The palette row with this id, or the first row. */
export function accentFor(id: unknown): AccentColor {
  return accentPalette.find((c) => c.id === id) ?? accentPalette[0];
}

export function applyAccentColor(id: unknown, root: HTMLElement = document.documentElement): void {
  const accent = accentFor(id);
  root.style.setProperty("--accent", accent.value);
  root.style.setProperty("--accent-foreground", accent.fg);
}

/** Keeps the document's accent in step with the stored setting. */
export function useAccentColor(): void {
  const id = useAtomValue(accentColorIdAtom);
  useEffect(() => applyAccentColor(id), [id]);
}
