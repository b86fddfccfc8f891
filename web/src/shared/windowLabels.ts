/** The labels of the app's windows, spelled as the native window table spells them. */
export const WindowLabels = {
  main: "main",
  wallpaper: "wallpaper",
  overlay: "overlay",
  trayPanel: "tray-panel",
  bypassHint: "bypass-hint",
} as const;

export type WindowLabel = (typeof WindowLabels)[keyof typeof WindowLabels];
