// The text "Copy diagnostics" puts on the clipboard.

function field(error: unknown, key: "name" | "message" | "stack"): string | undefined {
  if (error === null || typeof error !== "object") return undefined;
  const value = (error as Record<string, unknown>)[key];
  return typeof value === "string" && value !== "" ? value : undefined;
}

export function errorDiagnostics(
  error: unknown,
  componentStack: string | null | undefined,
  now: Date = new Date(),
): string {
  const message =
    field(error, "message") ?? (typeof error === "string" && error ? error : undefined);
  return [
    "=== Nolu Error Diagnostics ===",
    `Time: ${now.toISOString()}`,
    `Error: ${field(error, "name") ?? "Unknown"}: ${message ?? "No message"}`,
    "",
    "Stack:",
    field(error, "stack") ?? "(no stack)",
    "",
    "Component Stack:",
    componentStack || "(no component stack)",
  ].join("\n");
}

/** The error's message for the screen, or null when it has none. */
export function errorMessageOf(error: unknown): string | null {
  return field(error, "message") ?? (typeof error === "string" && error ? error : null);
}
