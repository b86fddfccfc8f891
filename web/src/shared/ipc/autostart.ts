// The shell's login-item plugin: the autostart entry that starts the app at
// login. Outside the shell there is no login item: off, and changes do nothing.
import { hasBridge, invokePlugin } from "./core";

export async function isLoginItemEnabled(): Promise<boolean> {
  if (!hasBridge()) return false;
  return invokePlugin("plugin:autostart|is_enabled");
}

export async function enableLoginItem(): Promise<void> {
  if (hasBridge()) await invokePlugin("plugin:autostart|enable");
}

export async function disableLoginItem(): Promise<void> {
  if (hasBridge()) await invokePlugin("plugin:autostart|disable");
}
