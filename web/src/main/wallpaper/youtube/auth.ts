// Recovery from a YouTube player that wants a signed-in person: ask once, open
// the video's watch page in a window of our own for signing in, and retry when
// the person closes it. The window's cookies are the ones the wallpaper's
// embedded players then send.
import { atom } from "jotai";
import { listen } from "../../../shared/ipc/event";
import { openUrl } from "../../../shared/ipc/opener";
import {
  createWebviewWindow,
  WebviewEvents,
  type WebviewWindowOptions,
} from "../../../shared/ipc/webview";
import { findWindow } from "../../../shared/ipc/window";
import { notifyWarning } from "../../../shared/notify";
import { youtubeWatchUrl } from "../../../shared/youtube/hosts";
import { trailStep } from "../../../shared/youtube/trail";

export const AUTH_WINDOW_LABEL = "youtube-auth";
export const AUTH_WINDOW_TITLE = "YouTube ログイン";
export const AUTH_WINDOW_WIDTH = 900;
export const AUTH_WINDOW_HEIGHT = 720;
export const OPEN_IN_BROWSER_TEXT = "認証ウィンドウを開けなかったため、ブラウザで動画を開きます。";

/** The sign-in question waiting for the person; the root shows it as a dialog. */
export interface YouTubeAuthPrompt {
  videoId: string;
  resolve(): void;
  reject(): void;
}

export const youTubeAuthPromptAtom = atom<YouTubeAuthPrompt | null>(null);

export type AuthVerdict = "retry" | "abort";

/** What the sign-in window needs of the shell. */
export interface AuthWindowPort {
  findWindow(label: string): Promise<{ close(): Promise<unknown> } | null>;
  createWindow(label: string, options: WebviewWindowOptions): Promise<unknown>;
  /** Calls the handlers with the lifecycle of the window of that label. */
  watchWindow(
    label: string,
    handlers: { created(): void; error(payload: unknown): void; destroyed(): void },
  ): Promise<() => void>;
  openUrl(url: string): Promise<unknown>;
}

export const shellAuthWindowPort: AuthWindowPort = {
  findWindow,
  createWindow: createWebviewWindow,
  async watchWindow(label, handlers) {
    const mine = (payload: unknown) => (payload as { label?: unknown } | null)?.label === label;
    const stops = await Promise.all([
      listen<{ label: string }>(
        WebviewEvents.created,
        (e) => mine(e.payload) && handlers.created(),
      ),
      listen<{ label: string; error: string }>(
        WebviewEvents.error,
        (e) => mine(e.payload) && handlers.error(e.payload.error),
      ),
      listen<{ label: string }>(
        WebviewEvents.destroyed,
        (e) => mine(e.payload) && handlers.destroyed(),
      ),
    ]);
    return () => stops.forEach((stop) => stop());
  },
  openUrl,
};

/** Opens the sign-in window on the video's watch page; settles when it is gone. */
export async function promptForYouTubeAuth(videoId: string, port: AuthWindowPort): Promise<void> {
  const url = youtubeWatchUrl(videoId);
  const label = AUTH_WINDOW_LABEL;
  trailStep("promptForYouTubeAuth.start", { videoId, url, label, ts: Date.now() });
  const stale = await port.findWindow(label);
  trailStep("promptForYouTubeAuth.staleWindowLookup", {
    videoId,
    label,
    foundExisting: stale !== null,
  });
  if (stale) {
    try {
      await stale.close();
      trailStep("promptForYouTubeAuth.staleWindowClosed", { videoId, label });
    } catch (error) {
      trailStep(
        "promptForYouTubeAuth.staleWindowCloseFailed",
        { videoId, label, error: String(error) },
        "warn",
      );
    }
  }
  let created = false;
  let stopWatching: (() => void) | null = null;
  let settled = false;
  let settle!: (error?: Error) => void;
  const closed = new Promise<void>((resolve, reject) => {
    settle = (error) => {
      if (settled) return;
      settled = true;
      stopWatching?.();
      if (error) reject(error);
      else resolve();
    };
  });
  // The window may come and go at once: watch before it is made.
  stopWatching = await port.watchWindow(label, {
    created: () => {
      created = true;
      trailStep("promptForYouTubeAuth.created", { videoId, label, created });
    },
    error: (payload) => {
      trailStep("promptForYouTubeAuth.error", { videoId, label, error: String(payload) }, "warn");
      settle(new Error(`youtube-auth window error: ${String(payload)}`));
    },
    destroyed: () => {
      trailStep("promptForYouTubeAuth.destroyed", { videoId, label, created });
      settle(created ? undefined : new Error("youtube-auth window destroyed before creation"));
    },
  });
  if (settled) stopWatching();
  try {
    await port.createWindow(label, {
      url,
      title: AUTH_WINDOW_TITLE,
      width: AUTH_WINDOW_WIDTH,
      height: AUTH_WINDOW_HEIGHT,
      center: true,
      focus: true,
      resizable: true,
    });
    trailStep("promptForYouTubeAuth.constructorCalled", { videoId, label, url });
  } catch (error) {
    settle(error instanceof Error ? error : new Error(String(error)));
  }
  return closed;
}

/**
 * Asks the person, opens the sign-in window, and says whether to try again.
 * `cancelled` is true once a newer request has taken over.
 */
export async function recoverYouTubeAuth(
  videoId: string,
  cancelled: () => boolean,
  setPrompt: (prompt: YouTubeAuthPrompt | null) => void,
  port: AuthWindowPort,
): Promise<AuthVerdict> {
  trailStep("recoverYouTubeAuth.start", { videoId, ts: Date.now() });
  const confirmed = await new Promise<boolean>((resolve) =>
    setPrompt({ videoId, resolve: () => resolve(true), reject: () => resolve(false) }),
  );
  setPrompt(null);
  trailStep("recoverYouTubeAuth.confirmModalClosed", {
    videoId,
    confirmed,
    cancelled: cancelled(),
  });
  if (!confirmed || cancelled()) {
    trailStep("recoverYouTubeAuth.earlyAbort", {
      videoId,
      reason: confirmed ? "superseded" : "user_cancelled",
    });
    return "abort";
  }
  trailStep("recoverYouTubeAuth.openingAuthWindow", { videoId, label: AUTH_WINDOW_LABEL });
  try {
    await promptForYouTubeAuth(videoId, port);
    trailStep("recoverYouTubeAuth.authWindowClosed", { videoId });
  } catch (error) {
    trailStep("recoverYouTubeAuth.authWindowFailed", { videoId, error: String(error) }, "warn");
    notifyWarning(OPEN_IN_BROWSER_TEXT, error);
    const url = youtubeWatchUrl(videoId);
    try {
      await port.openUrl(url);
    } catch (openError) {
      console.warn("[useWallpaper] opening the watch page in the browser failed:", openError);
    }
    return "abort";
  }
  if (cancelled()) {
    trailStep("recoverYouTubeAuth.postAuthCancelled", { videoId });
    return "abort";
  }
  trailStep("recoverYouTubeAuth.retry", { videoId });
  return "retry";
}
