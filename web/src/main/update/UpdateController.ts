// The update check and the install step, over the shell's updater and
// process plugins. State lives in atoms so the dialog and the settings page
// see the same thing.
import type { createStore } from "jotai";
import { relaunch } from "../../shared/ipc/process";
import { check, downloadAndInstall, type Update } from "../../shared/ipc/updater";
import { notifyError } from "../../shared/notify";
import { classifyUpdateError, errorMessage, redactErrorText } from "./errors";
import {
  updateErrorAtom,
  updateHandleAtom,
  updateNotesAtom,
  updateStatusAtom,
  updateVersionAtom,
} from "./state";

type AtomStore = ReturnType<typeof createStore>;

export type CheckResult = "available" | "up-to-date" | "error";

export interface UpdaterApi {
  check(): Promise<Update | null>;
  downloadAndInstall(rid: number): Promise<void>;
  relaunch(): Promise<void>;
}

export const shellUpdater: UpdaterApi = { check, downloadAndInstall, relaunch };

export interface CheckOptions {
  /**
   * The user asked: a network failure is then reported as a failure, since
   * "up to date" would be a claim the check could not make. The silent check
   * at start treats it as no update.
   */
  manual?: boolean;
}

/** Downloads, verifies and installs the update, then starts the new version. */
export async function installUpdate(handle: Update, api: UpdaterApi = shellUpdater): Promise<void> {
  await api.downloadAndInstall(handle.rid);
  try {
    await api.relaunch();
  } catch (error) {
    console.error("[updater] relaunch failed:", error);
    throw error;
  }
}

export class UpdateController {
  constructor(
    private readonly store: AtomStore,
    private readonly api: UpdaterApi = shellUpdater,
  ) {}

  async performCheck(options: CheckOptions = {}): Promise<CheckResult> {
    const { store } = this;
    store.set(updateStatusAtom, "checking");
    let update: Update | null;
    try {
      update = await this.api.check();
    } catch (error) {
      return this.checkFailed(error, options.manual ?? false);
    }
    if (!update) {
      store.set(updateStatusAtom, "idle");
      return "up-to-date";
    }
    store.set(updateVersionAtom, update.version);
    store.set(updateNotesAtom, update.notes ?? "");
    store.set(updateHandleAtom, update);
    store.set(updateStatusAtom, "available");
    return "available";
  }

  /** "Later", or the dialog closed: forget the offer. */
  dismiss(): void {
    if (this.store.get(updateStatusAtom) === "downloading") return;
    this.store.set(updateStatusAtom, "idle");
    this.store.set(updateHandleAtom, null);
  }

  /** "Install & Restart". On failure the offer stays for another try. */
  async install(): Promise<void> {
    const handle = this.store.get(updateHandleAtom);
    if (!handle) return;
    this.store.set(updateStatusAtom, "downloading");
    try {
      await installUpdate(handle, this.api);
    } catch (error) {
      notifyError("Failed to install update", error);
      this.store.set(updateStatusAtom, "available");
    }
  }

  private checkFailed(error: unknown, manual: boolean): CheckResult {
    const message = errorMessage(error);
    const kind = classifyUpdateError(message);
    if (kind === "no-release-metadata") {
      console.debug("[UpdateCheck] No usable update metadata:", message);
      this.store.set(updateStatusAtom, "idle");
      return "up-to-date";
    }
    if (kind === "network" && !manual) {
      console.debug("[UpdateCheck] Network error:", message);
      this.store.set(updateStatusAtom, "idle");
      return "up-to-date";
    }
    console.error(`[UpdateCheck] Check failed (${kind}):`, error);
    this.store.set(updateErrorAtom, redactErrorText(message));
    this.store.set(updateStatusAtom, "error");
    return "error";
  }
}
