// The power source as a value a page can watch: asked once, then followed
// through the native side's change event. "unknown" until known and outside
// the shell.
import { useEffect, useRef, useState } from "react";
import { powerApi, type PowerSource } from "./commands";
import type { EventPayloads } from "./ipc/contract.gen";
import { isInAppShell } from "./settings/storage";
import { useEvent } from "./useEvent";

export type { PowerSource };

export const POWER_SOURCE_CHANGED = "power-source-changed" satisfies keyof EventPayloads;

export function usePowerSource(): PowerSource {
  const [source, setSource] = useState<PowerSource>("unknown");
  const inShell = isInAppShell();
  // A change heard before the first answer arrives is the newer value.
  const heardChange = useRef(false);

  useEvent<PowerSource>(
    POWER_SOURCE_CHANGED,
    (event) => {
      heardChange.current = true;
      setSource(event.payload);
    },
    inShell,
  );

  useEffect(() => {
    if (!inShell) return;
    let gone = false;
    powerApi.getPowerSource().then(
      (value) => {
        if (!gone && !heardChange.current) setSource(value);
      },
      (error) => console.error("[usePowerSource] get_power_source failed:", error),
    );
    return () => {
      gone = true;
    };
  }, [inShell]);

  return source;
}
