// Facts about the application, from the shell's "app" plugin.
import { invokePlugin } from "./core";

/** The package version, e.g. "0.1.5". */
export function getVersion(): Promise<string> {
  return invokePlugin("plugin:app|version");
}

/** The product name, "Nolu". */
export function getName(): Promise<string> {
  return invokePlugin("plugin:app|name");
}

/** The reverse-domain identifier, "com.nolu.app". */
export function getIdentifier(): Promise<string> {
  return invokePlugin("plugin:app|identifier");
}

/** Version of the web-view shell the app runs on. */
export function getShellVersion(): Promise<string> {
  return invokePlugin("plugin:app|shell_version");
}

/** How the running copy was packaged; null where it does not say. */
export function getBundleType(): Promise<string | null> {
  return invokePlugin("plugin:app|bundle_type");
}
