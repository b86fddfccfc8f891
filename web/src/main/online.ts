import { atom, useSetAtom } from "jotai";
import { useEffect } from "react";

function browserOnline(): boolean {
  return typeof navigator === "undefined" || typeof navigator.onLine !== "boolean"
    ? true
    : navigator.onLine;
}

/** Whether the browser thinks it is online; true when it cannot tell. */
export const onlineFlagAtom = atom(browserOnline());

/** Follows the window's online and offline events for the page's life. */
export function useOnlineTracking(target: Window = window): void {
  const setOnline = useSetAtom(onlineFlagAtom);
  useEffect(() => {
    const online = () => setOnline(true);
    const offline = () => setOnline(false);
    setOnline(browserOnline());
    target.addEventListener("online", online);
    target.addEventListener("offline", offline);
    return () => {
      target.removeEventListener("online", online);
      target.removeEventListener("offline", offline);
    };
  }, [setOnline, target]);
}
