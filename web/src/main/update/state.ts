import { atom } from "jotai";
import type { Update } from "../../shared/ipc/updater";

export type UpdateStatus = "idle" | "checking" | "available" | "downloading" | "error";

export const updateStatusAtom = atom<UpdateStatus>("idle");
export const updateVersionAtom = atom<string | null>(null);
/** Release notes of the offer; "" when it has none. */
export const updateNotesAtom = atom<string | null>(null);
export const updateHandleAtom = atom<Update | null>(null);
/** Message of the last check that ended in "error", fit to show. */
export const updateErrorAtom = atom<string | null>(null);
