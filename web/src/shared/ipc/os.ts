// The operating system, from the shell's "os" plugin.
import { invokePlugin } from "./core";

/** The platform name; "linux" on this build. */
export function platform(): Promise<string> {
  return invokePlugin("plugin:os|platform");
}
