// The rules of the rotation-interval control's custom row: what it shows for
// a value, what typing, arrow keys and scrubbing turn into.
import {
  rotationUnits,
  splitRotationMinutes,
  maxAmountForUnit,
  type RotationUnit,
  type RotationUnitValue,
} from "../engine/records";

export interface CustomRow {
  amount: number;
  unit: RotationUnitValue;
}

/** Amount and unit shown for a value; a unit not allowed here becomes the last allowed one. */
export function customRowFor(minutes: number, allowed: readonly RotationUnitValue[]): CustomRow {
  const { amount, unit } = splitRotationMinutes(minutes);
  const shown =
    allowed.includes(unit.value) || allowed.length === 0 ? unit.value : allowed[allowed.length - 1];
  return { amount, unit: shown };
}

export function unitRow(unit: RotationUnitValue): RotationUnit {
  return rotationUnits.find((u) => u.value === unit) ?? rotationUnits[0];
}

/** Minutes of an amount of a unit: whole, within 1..max. */
export function minutesFor(amount: number, unit: RotationUnitValue, max: number): number {
  const minutes = Math.round(amount * unitRow(unit).perMinute);
  return Math.min(max, Math.max(1, minutes));
}

export const AMOUNT_MAX_DIGITS = 4;

/** What the amount field keeps of typed text: digits only, at most four. */
export function cleanAmountText(text: string): string {
  return text.replace(/\D/g, "").slice(0, AMOUNT_MAX_DIGITS);
}

/** A typed amount worth sending, or null (empty, 0). */
export function typedAmount(text: string): number | null {
  const n = Number.parseInt(text, 10);
  return Number.isFinite(n) && n > 0 ? n : null;
}

/** ArrowUp / ArrowDown on the field; an empty or invalid field counts as 1. */
export function stepAmount(
  text: string,
  delta: 1 | -1,
  unit: RotationUnitValue,
  max: number,
): number {
  const current = typedAmount(text) ?? 1;
  const top = maxAmountForUnit(unit, max);
  return Math.min(top, Math.max(1, current + delta));
}

export const SCRUB_PX_PER_STEP = 8;
export const SCRUB_THRESHOLD_PX = 3;

/** Steps for a sideways distance from the press. */
export const scrubSteps = (dx: number) => Math.round(dx / SCRUB_PX_PER_STEP);

/**
 * The amount after `steps` scrub steps from `start`: minutes move on a grid
 * of 5, other units by 1; the first step from off the grid lands on it.
 */
export function scrubAmount(
  start: number,
  steps: number,
  unit: RotationUnitValue,
  maxAmount: number,
): number {
  const grid = unit === "minutes" ? 5 : 1;
  let value = start;
  if (steps !== 0) {
    const offGrid = start % grid !== 0;
    if (offGrid) {
      value = steps > 0 ? Math.ceil(start / grid) * grid : Math.floor(start / grid) * grid;
      value += (steps - Math.sign(steps)) * grid;
    } else {
      value = start + steps * grid;
    }
  }
  return Math.min(Math.max(1, maxAmount), Math.max(1, value));
}
