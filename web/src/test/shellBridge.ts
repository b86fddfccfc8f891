// A fake shell for tests of code that also writes settings: the store plugin
// answers (so writes never toast) and the platform is Linux.
import { installFakeBridge, type FakeBridge } from "../shared/ipc/fakeBridge";

export const SHELL_HOUSEKEEPING = /^plugin:(store|os)\|/;

export function installShellBridge(label = "main"): FakeBridge {
  return installFakeBridge({ label })
    .answer("plugin:store|load", 1)
    .answer("plugin:store|entries", [])
    .answer("plugin:store|set", null)
    .answer("plugin:store|delete", true)
    .answer("plugin:store|save", null)
    .answer("plugin:os|platform", "linux");
}
