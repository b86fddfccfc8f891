// Facts about the application, from the shell's "app" plugin.
import { invoke } from "./core";

/** The package version, e.g. "0.1.5". */
export function getVersion(): Promise<string> {
  return invoke<string>("plugin:app|version");
}

/** The product name, "Nolu". */
export function getName(): Promise<string> {
  return invoke<string>("plugin:app|name");
}

/** The reverse-domain identifier, "com.nolu.app". */
export function getIdentifier(): Promise<string> {
  return invoke<string>("plugin:app|identifier");
}

/** Version of the web-view shell the app runs on. */
export function getShellVersion(): Promise<string> {
  return invoke<string>("plugin:app|shell_version");
}

/** How the running copy was packaged. */
export function getBundleType(): Promise<string> {
  return invoke<string>("plugin:app|bundle_type");
}
