// Talking to an embedded player through window messages: the commands a page
// posts, which origins may answer, and how an answer is read.
import { youtubeWebOrigin } from "./hosts";

const EMBED_PATH = "/youtube-embed/";

/** An embed page of ours (catalog service or local server) that relays to the player. */
function relayOrigin(url: string | null | undefined): string | null {
  if (!url) return null;
  try {
    const parsed = new URL(url);
    return parsed.pathname.startsWith(EMBED_PATH) ? parsed.origin : null;
  } catch {
    return null;
  }
}

/** Where commands to a frame showing `src` go: the relay's origin, else the video service's. */
export function playerTargetOrigin(src: string, webOrigin: string = youtubeWebOrigin): string {
  return relayOrigin(src) ?? webOrigin;
}

/** A player message is heard only from the video service or from the relay the slot loaded. */
export function acceptsPlayerOrigin(
  eventOrigin: string,
  embedUrl: string | null,
  webOrigin: string = youtubeWebOrigin,
): boolean {
  if (eventOrigin === webOrigin) return true;
  const relay = relayOrigin(embedUrl);
  return relay !== null && eventOrigin === relay;
}

export interface PlayerMessage {
  event: string;
  info: unknown;
  /** The decoded data as it came, for diagnostics. */
  raw: Record<string, unknown>;
}

/** JSON text or an object with an `event`; anything else is null. */
export function decodePlayerMessage(data: unknown): PlayerMessage | null {
  let value: unknown = data;
  if (typeof data === "string") {
    try {
      value = JSON.parse(data);
    } catch {
      return null;
    }
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const raw = value as Record<string, unknown>;
  if (typeof raw.event !== "string") return null;
  return { event: raw.event, info: raw.info, raw };
}

interface FrameLike {
  src: string;
  contentWindow: Pick<Window, "postMessage"> | null;
}

/** Posts a player command to the frame's window; a frame without one drops it. */
export function postPlayerCommand(
  frame: FrameLike | null,
  func: string,
  args: unknown[] = [],
): void {
  const target = frame?.contentWindow;
  if (!frame || !target) return;
  target.postMessage(
    JSON.stringify({ event: "command", func, args }),
    playerTargetOrigin(frame.src),
  );
}

export type PlayerFailureReason =
  | "embed_disallowed"
  | "player_config_error"
  | "youtube_error"
  | "auth_suspected"
  | "autoplay_blocked"
  | "timeout";

/** The reason a player error code stands for. */
export function reasonForErrorCode(code: number | string | undefined): PlayerFailureReason {
  const text = code === undefined ? "" : String(code);
  if (text === "101" || text === "150") return "embed_disallowed";
  if (text === "153") return "player_config_error";
  return "youtube_error";
}
