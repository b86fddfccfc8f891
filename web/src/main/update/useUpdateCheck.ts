import { useAtomValue, useStore } from "jotai";
import { useCallback, useEffect, useMemo } from "react";
import { updateStatusAtom } from "./state";
import { UpdateController, type CheckOptions, type CheckResult } from "./UpdateController";

/** Delay of the one silent check after the main window starts. */
export const STARTUP_CHECK_DELAY_MS = 5000;

export function useUpdateController(): UpdateController {
  const store = useStore();
  return useMemo(() => new UpdateController(store), [store]);
}

/** The check the settings page runs, and the shared status. */
export function useUpdateCheck() {
  const controller = useUpdateController();
  const status = useAtomValue(updateStatusAtom);
  const performCheck = useCallback(
    (options: CheckOptions = { manual: true }): Promise<CheckResult> =>
      controller.performCheck(options),
    [controller],
  );
  return { performCheck, status };
}

/** One silent check, a few seconds after mount; none after unmount. */
export function useStartupUpdateCheck(delayMs = STARTUP_CHECK_DELAY_MS): void {
  const controller = useUpdateController();
  useEffect(() => {
    const timer = setTimeout(() => {
      void controller.performCheck({ manual: false });
    }, delayMs);
    return () => clearTimeout(timer);
  }, [controller, delayMs]);
}
