// The wallpaper's place under the desktop icons ("plugin:underlay|<op>").
import { invokePlugin } from "./core";

/** Puts the labelled window under (true) or back above (false) the desktop icons. */
export function setUnderlay(label: string, value: boolean): Promise<null> {
  return invokePlugin("plugin:underlay|set_underlay", { label, value });
}
