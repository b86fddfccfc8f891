// Web pages the user's own browser opens ("plugin:opener|<op>").
import { invokePlugin } from "./core";

export function openUrl(url: string): Promise<null> {
  return invokePlugin("plugin:opener|open_url", { url });
}
