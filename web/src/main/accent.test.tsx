import { act, render } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { describe, expect, it } from "vitest";
import { accentColorIdAtom, applyAccentColor, useAccentColor } from "./accent";

describe("accent colour", () => {
  it.each([
    ["sencha-bright", "oklch(0.80 0.09 138)", "oklch(0.20 0.09 138)"],
    ["no-such-colour", "oklch(0.80 0.09 138)", "oklch(0.20 0.09 138)"],
    [null, "oklch(0.80 0.09 138)", "oklch(0.20 0.09 138)"],
  ])("id %j sets the two variables", (id, value, fg) => {
    const root = document.createElement("div");
    applyAccentColor(id, root);
    expect(root.style.getPropertyValue("--accent")).toBe(value);
    expect(root.style.getPropertyValue("--accent-foreground")).toBe(fg);
  });

  function Probe() {
    useAccentColor();
    return null;
  }

  it("applies the stored id at mount and again when it changes", () => {
    const root = document.documentElement;
    root.style.setProperty("--accent", "red");
    window.localStorage.setItem("nolu:accentColorId", JSON.stringify("retired-colour"));
    const store = createStore();
    render(
      <Provider store={store}>
        <Probe />
      </Provider>,
    );
    expect(root.style.getPropertyValue("--accent")).toBe("oklch(0.80 0.09 138)");
    expect(store.get(accentColorIdAtom)).toBe("retired-colour");

    root.style.removeProperty("--accent");
    act(() => store.set(accentColorIdAtom, "sencha-bright"));
    expect(root.style.getPropertyValue("--accent")).toBe("oklch(0.80 0.09 138)");
    expect(window.localStorage.getItem("nolu:accentColorId")).toBe('"sencha-bright"');
  });
});
