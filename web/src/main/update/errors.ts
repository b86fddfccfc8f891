// What a failed update check means to the user.

export type UpdateFailureKind = "no-release-metadata" | "network" | "signature" | "unknown";

const patterns: ReadonlyArray<[UpdateFailureKind, readonly string[]]> = [
  [
    "no-release-metadata",
    ["valid release", "could not fetch", "releasenotfound", "deserialization", "json"],
  ],
  ["network", ["network", "timeout", "connect", "dns", "tls", "certificate", "http"]],
  ["signature", ["signature", "verif"]],
];

/**
 * The first row whose words appear in the message decides. Addresses quoted
 * in the message are left out: the manifest's own URL ends in ".json" and
 * would make every failed fetch look like bad metadata.
 */
export function classifyUpdateError(error: unknown): UpdateFailureKind {
  const text = errorMessage(error).replace(URL_PATTERN, " ").toLowerCase();
  for (const [kind, words] of patterns) if (words.some((w) => text.includes(w))) return kind;
  return "unknown";
}

export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  if (
    error &&
    typeof error === "object" &&
    typeof (error as { message?: unknown }).message === "string"
  )
    return (error as { message: string }).message;
  return String(error);
}

const URL_PATTERN = /\b[a-z][a-z0-9+.-]*:\/\/[^\s"'<>()]+/gi;

/**
 * The message as the user may see it: every URL cut down to scheme, host and
 * path, so no query, fragment or credentials (tokens, signed parameters) show.
 */
export function redactErrorText(text: string): string {
  return text.replace(URL_PATTERN, (raw) => {
    try {
      const url = new URL(raw);
      return `${url.protocol}//${url.host}${url.pathname}`;
    } catch {
      return raw.replace(/[?#].*$/, "").replace(/\/\/[^/@]*@/, "//");
    }
  });
}
