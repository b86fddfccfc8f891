// Mirrors the real login item into "nolu:autoStart" and changes it, putting
// the old value back when the change fails.
import { notifyError } from "../shared/notify";

export interface LoginItemApi {
  isEnabled(): Promise<boolean>;
  enable(): Promise<void>;
  disable(): Promise<void>;
}

export const READ_FAILED = "Failed to read startup setting";
export const UPDATE_FAILED = "Failed to update startup setting";

/** Asks the plugin once; an answer after `isCurrent()` turned false is dropped. */
export async function refreshLoginItem(
  api: LoginItemApi,
  store: (value: boolean) => void,
  isCurrent: () => boolean,
): Promise<void> {
  try {
    const enabled = await api.isEnabled();
    if (isCurrent()) store(enabled);
  } catch (error) {
    if (isCurrent()) notifyError(READ_FAILED, error);
  }
}

export async function changeLoginItem(
  api: LoginItemApi,
  next: boolean,
  previous: boolean,
  store: (value: boolean) => void,
  setBusy: (busy: boolean) => void,
): Promise<void> {
  store(next);
  setBusy(true);
  try {
    await (next ? api.enable() : api.disable());
  } catch (error) {
    store(previous);
    notifyError(UPDATE_FAILED, error);
  } finally {
    setBusy(false);
  }
}
