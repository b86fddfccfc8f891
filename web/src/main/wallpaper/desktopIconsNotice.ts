// Where the desktop program draws its icons into an opaque window, the
// wallpaper can only sit over it: the user is told once per page life.
import { Events } from "../../shared/events";
import { toasts } from "../../shared/toast/toasts";
import { useEvent } from "../../shared/useEvent";

export const DESKTOP_ICONS_COVERED_MESSAGE =
  "The desktop program's icons are covered while the wallpaper plays";

let told = false;

export function tellIconsCovered(): void {
  if (told) return;
  told = true;
  console.info("[useWallpaper] desktop icons covered by the wallpaper");
  toasts.show("info", DESKTOP_ICONS_COVERED_MESSAGE);
}

export function useDesktopIconsNotice(): void {
  useEvent(Events.desktopIconsCovered, tellIconsCovered);
}

/** Tests only: a fresh page life. */
export function resetDesktopIconsNotice(): void {
  told = false;
}
