import { act, fireEvent, render, screen } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { afterEach, describe, expect, it } from "vitest";
import { batteryBehaviorAtom, batteryMuteAtom } from "../main/battery/settings";
import { BatterySection } from "./BatterySection";

function show() {
  const store = createStore();
  render(
    <Provider store={store}>
      <BatterySection />
    </Provider>,
  );
  return { store, select: () => screen.getByRole("button", { name: "Battery behavior" }) };
}

afterEach(() => localStorage.clear());

describe("battery settings", () => {
  it("shows a stored legacy value as hiding, stores that, and takes the user's choices", () => {
    localStorage.setItem("nolu:batteryBehavior", JSON.stringify("still"));
    const { store, select } = show();
    expect(select().textContent).toBe("Turn off wallpaper");
    expect(localStorage.getItem("nolu:batteryBehavior")).toBe('"off"');

    fireEvent.click(select());
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual([
      "Turn off wallpaperHide the wallpaper entirely until back on AC power",
      "Keep playingDon't change anything on battery",
    ]);
    fireEvent.click(screen.getAllByRole("option")[1]);
    expect(store.get(batteryBehaviorAtom)).toBe("continue");
    expect(select().textContent).toBe("Keep playing");
    expect(screen.queryByRole("listbox")).toBeNull();

    const mute = screen.getByRole("switch", { name: "Mute audio on battery" });
    expect(mute).toBeChecked();
    fireEvent.click(mute);
    expect(store.get(batteryMuteAtom)).toBe(false);
  });

  it("shows a prompt for a value no option matches", () => {
    const { store, select } = show();
    act(() => store.set(batteryBehaviorAtom, "sometimes"));
    expect(select().textContent).toBe("Select behavior");
  });
});
