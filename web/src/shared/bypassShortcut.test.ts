import { describe, expect, it } from "vitest";
import { installFakeBridge } from "./ipc/fakeBridge";
import { formatAccelerator } from "./acceleratorText";
import { bypassAcceleratorOf, readBypassShortcutText } from "./bypassShortcut";

describe("the stored bypass shortcut", () => {
  it.each([
    ["nothing stored", null, "CmdOrCtrl+Alt+Shift+Escape"],
    ["the user's chord", JSON.stringify({ bypassOverlay: "Ctrl+Shift+B" }), "Ctrl+Shift+B"],
    ["unset by the user", JSON.stringify({ bypassOverlay: "" }), ""],
    ["a map without the action", JSON.stringify({ openOverlay: "Alt+O" }), ""],
    ["unreadable text", "{oops", "CmdOrCtrl+Alt+Shift+Escape"],
    ["not a map", JSON.stringify(["Alt+B"]), "CmdOrCtrl+Alt+Shift+Escape"],
    ["an object already parsed", { bypassOverlay: "Alt+B" }, "Alt+B"],
  ])("%s", (_name, stored, expected) => {
    expect(bypassAcceleratorOf(stored)).toBe(expected);
  });

  it.each([
    ["CmdOrCtrl+Alt+Shift+Escape", "Ctrl+Alt+Shift+Esc"],
    ["Super+Shift+KeyB", "Super+Shift+B"],
    ["Ctrl+Alt+Up", "Ctrl+Alt+↑"],
    ["Alt+ArrowLeft", "Alt+←"],
    ["Ctrl+Comma", "Ctrl+,"],
    ["", ""],
  ])("shows %s as %s", (accelerator, text) => {
    expect(formatAccelerator(accelerator, "linux")).toBe(text);
  });

  it("reads the user's chord from the settings file, not the default", async () => {
    installFakeBridge({ label: "overlay" })
      .answer("plugin:store|load", 7)
      .answer("plugin:store|get", ({ key }) =>
        key === "nolu:shortcuts:v2" ? JSON.stringify({ bypassOverlay: "Super+KeyX" }) : null,
      );
    expect(await readBypassShortcutText()).toBe("Super+X");
  });
});
