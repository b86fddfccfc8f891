// The shell's global-shortcut plugin: system-wide chords. A press of a chord
// this window registered arrives as the "global-shortcut" event.
import type { EventPayloads } from "./contract.gen";
import { invokePlugin } from "./core";

export const GLOBAL_SHORTCUT_EVENT = "global-shortcut" satisfies keyof EventPayloads;
export type GlobalShortcutEvent = EventPayloads[typeof GLOBAL_SHORTCUT_EVENT];

/** All or none: fails (with the reason) when one of them cannot be had. */
export function registerShortcuts(accelerators: string[]): Promise<null> {
  return invokePlugin("plugin:global_shortcut|register", { shortcuts: accelerators });
}

export function unregisterAllShortcuts(): Promise<null> {
  return invokePlugin("plugin:global_shortcut|unregister_all", {});
}
