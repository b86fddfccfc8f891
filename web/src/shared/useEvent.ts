// Listening to a shell event from a component. The listener goes with the
// component, also when it unmounts before the shell confirmed the listen.
import { useEffect, useRef } from "react";
import { listen, type EventCallback } from "./ipc/event";

export function useEvent<T = unknown>(
  event: string,
  handler: EventCallback<T>,
  enabled = true,
): void {
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });

  useEffect(() => {
    if (!enabled) return;
    let stop: (() => void) | undefined;
    let gone = false;
    listen<T>(event, (e) => {
      if (!gone) latest.current(e);
    }).then(
      (unlisten) => {
        if (gone) unlisten();
        else stop = unlisten;
      },
      (error) => console.error(`[useEvent] could not listen to ${event}:`, error),
    );
    return () => {
      gone = true;
      stop?.();
    };
  }, [event, enabled]);
}
