// One diagnostic story of a YouTube wallpaper, told by the main window and
// the wallpaper page alike: "[yt-auth] step=<name> {json}".
export function trailStep(
  step: string,
  data: Record<string, unknown> = {},
  level: "info" | "warn" = "info",
): void {
  const line = `[yt-auth] step=${step} ${JSON.stringify(data)}`;
  if (level === "warn") console.warn(line);
  else console.info(line);
}
