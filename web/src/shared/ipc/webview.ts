// Windows the main page opens at run time on remote content ("plugin:webview|<op>").
// Such a window gets no bridge; the shell tells every page when it was created,
// failed or went away, by its label.
import { invokePlugin } from "./core";

export interface WebviewWindowOptions {
  url: string;
  title: string;
  width: number;
  height: number;
  center?: boolean;
  focus?: boolean;
  resizable?: boolean;
}

export const WebviewEvents = {
  created: "webview-window-created",
  error: "webview-window-error",
  destroyed: "webview-window-destroyed",
} as const;

export function createWebviewWindow(label: string, options: WebviewWindowOptions): Promise<null> {
  return invokePlugin("plugin:webview|create_webview_window", { label, options });
}
