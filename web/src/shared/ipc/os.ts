// The operating system, from the shell's "os" plugin.
import { invoke } from "./core";

/** The platform name; "linux" on this build. */
export function platform(): Promise<string> {
  return invoke<string>("plugin:os|platform");
}
