// The power source as a value a page can watch: asked once, then followed
// through the native side's change event. "unknown" until known and outside
// the shell.
import { useEffect, useState } from "react";
import { powerApi, type PowerSource } from "./commands";
import type { EventPayloads } from "./ipc/contract.gen";
import { listen, type EventCallback, type UnlistenFn } from "./ipc/event";
import { isInAppShell } from "./settings/storage";

export type { PowerSource };

export const POWER_SOURCE_CHANGED = "power-source-changed" satisfies keyof EventPayloads;

export interface PowerSourceDeps {
  inShell(): boolean;
  getPowerSource(): Promise<PowerSource>;
  listen(event: string, handler: EventCallback<PowerSource>): Promise<UnlistenFn>;
}

const shellDeps: PowerSourceDeps = {
  inShell: isInAppShell,
  getPowerSource: () => powerApi.getPowerSource(),
  listen: (event, handler) => listen<PowerSource>(event, handler),
};

export function usePowerSource(deps: PowerSourceDeps = shellDeps): PowerSource {
  const [source, setSource] = useState<PowerSource>("unknown");

  useEffect(() => {
    if (!deps.inShell()) return;
    let gone = false;
    // A change heard before the first answer arrives is the newer value.
    let heardChange = false;
    let stop: UnlistenFn | undefined;
    deps.getPowerSource().then(
      (value) => {
        if (!gone && !heardChange) setSource(value);
      },
      (error) => console.error("[usePowerSource] get_power_source failed:", error),
    );
    deps
      .listen(POWER_SOURCE_CHANGED, (event) => {
        if (gone) return;
        heardChange = true;
        setSource(event.payload);
      })
      .then(
        (unlisten) => {
          if (gone) unlisten();
          else stop = unlisten;
        },
        (error) => console.error(`[usePowerSource] could not listen to ${POWER_SOURCE_CHANGED}:`, error),
      );
    return () => {
      gone = true;
      stop?.();
    };
  }, [deps]);

  return source;
}
