// Keeps the global chords in step with the shortcut map. Each change
// replaces every registration; runs go one after another, so a slow older
// run can never register a chord after a newer run has cleared them.
import type { DisplayPlatform } from "./accelerator";
import { hasWindowFraming } from "./accelerator";
import type { ShortcutActionId, ShortcutMap } from "./table";

/** The order in which actions are registered. */
export const registrationOrder: readonly ShortcutActionId[] = [
  "toggleWallpaper",
  "openOverlay",
  "bypassOverlay",
  "toggleMute",
  "toggleMainWindow",
  "playPause",
  "volumeUp",
  "volumeDown",
  "prevTrack",
  "nextTrack",
  "frameWindows",
];

export interface ShortcutPlugin {
  register(accelerator: string): Promise<unknown>;
  unregisterAll(): Promise<unknown>;
}

export interface RegistrationOptions {
  /** While the user records a chord nothing is held, so the keys reach the recorder. */
  suspended: boolean;
  platform: DisplayPlatform;
}

export class ShortcutRegistrar {
  private generation = 0;
  private queue: Promise<void> = Promise.resolve();
  private readonly actions = new Map<string, ShortcutActionId>();

  constructor(
    private readonly plugin: ShortcutPlugin,
    private readonly onAction: (id: ShortcutActionId) => void,
    private readonly warn: (message: string, error: unknown) => void,
  ) {}

  /** Replaces the registrations with those of map; resolves when this run has ended. */
  update(map: ShortcutMap, options: RegistrationOptions): Promise<void> {
    const gen = ++this.generation;
    this.queue = this.queue.then(() => this.run(gen, map, options));
    return this.queue;
  }

  /** Drops every registration (the page or the hook goes away). */
  dispose(): Promise<void> {
    ++this.generation;
    this.queue = this.queue.then(async () => {
      this.actions.clear();
      await this.plugin
        .unregisterAll()
        .catch((error) => console.error("[shortcuts] unregisterAll failed:", error));
    });
    return this.queue;
  }

  /** A press of a registered chord, as the plugin reports it. */
  handlePressed(accelerator: string): void {
    const id = this.actions.get(accelerator);
    if (id) this.onAction(id);
  }

  private async run(
    gen: number,
    map: ShortcutMap,
    { suspended, platform }: RegistrationOptions,
  ): Promise<void> {
    // A newer run is queued behind this one and starts by clearing: it does the job.
    if (gen !== this.generation) return;
    this.actions.clear();
    try {
      await this.plugin.unregisterAll();
    } catch (error) {
      console.error("Failed to unregister shortcuts:", error);
    }
    if (suspended) return;
    for (const id of registrationOrder) {
      if (gen !== this.generation) return;
      if (id === "frameWindows" && !hasWindowFraming(platform)) continue;
      const accelerator = map[id] ?? "";
      if (!accelerator) continue;
      try {
        await this.plugin.register(accelerator);
        this.actions.set(accelerator, id);
      } catch (error) {
        // Most often another program holds the chord.
        this.warn(`Shortcut "${id}" (${accelerator}) is unavailable`, error);
      }
    }
  }
}
