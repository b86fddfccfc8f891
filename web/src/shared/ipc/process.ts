// The shell's process plugin.
import { invoke } from "./core";

export function exit(code = 0): Promise<void> {
  return invoke("plugin:process|exit", { code });
}

/** Starts the application again; the running copy goes away. */
export function relaunch(): Promise<void> {
  return invoke("plugin:process|restart");
}
