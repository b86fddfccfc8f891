import { act, fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { createScheduleEntry, type ScheduleEntry } from "../engine/records";
import { activeEntryIdAtom } from "../engine/state";
import { catalogVideo } from "../library/testing/videos";
import { SchedulePage } from "./SchedulePage";
import { playlist, renderWithRecords, storedEntries } from "./testing";

const LAKE = catalogVideo({ id: "lake", title: "Lake at Dawn", timeOfDay: "morning" });
const EMBER = catalogVideo({ id: "ember", title: "Ember Glow", timeOfDay: "night" });
const catalog = [LAKE, EMBER];

let n = 0;
const entry = (over: Partial<ScheduleEntry>) =>
  createScheduleEntry(over, { uuid: () => `entry-${++n}`, nowIso: () => "" });

const editor = () => screen.getByRole("dialog");
const button = (name: string | RegExp) => screen.getByRole("button", { name });
const saveButton = () => within(editor()).getByRole("button", { name: "Save" });
const pressedDays = () =>
  within(screen.getByRole("group", { name: "Repeat" }))
    .getAllByRole("button")
    .filter((b) => b.getAttribute("aria-pressed") === "true")
    .map((b) => b.textContent);

describe("the schedule page without entries", () => {
  it.each([
    [
      "Morning start",
      "07:00",
      "00:30",
      "30 min",
      "Wallpaper",
      ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"],
    ],
    ["Lunch break", "13:00", "00:30", "30 min", "Overlay", ["Mon", "Tue", "Wed", "Thu", "Fri"]],
    [
      "Before bed",
      "22:00",
      "00:20",
      null,
      "Overlay",
      ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"],
    ],
  ])(
    "the template %s opens an editor with its preset, savable once a video is chosen",
    (title, time, duration, chip, display, days) => {
      renderWithRecords(<SchedulePage />, { catalog });
      expect(screen.getByText("Start from a template")).toBeInTheDocument();
      expect(screen.getByText('Or click "New" above to create your own')).toBeInTheDocument();
      fireEvent.click(button(new RegExp(`^${title}`)));

      expect(within(editor()).getByRole("heading", { name: "Edit schedule" })).toBeInTheDocument();
      expect(within(editor()).getByRole("button", { name: "Delete" })).toBeInTheDocument();
      expect(screen.getByRole("textbox", { name: "Schedule label" })).toHaveValue(title);
      expect(screen.getByRole("textbox", { name: "Schedule time" })).toHaveValue(time);
      expect(screen.getByRole("textbox", { name: "Duration" })).toHaveValue(duration);
      const pressedChips = [...editor().querySelectorAll(".editor-chip[aria-pressed=true]")]
        .map((chip) => chip.textContent)
        .filter((text) => !/^(Sun|Mon|Tue|Wed|Thu|Fri|Sat)$/.test(text ?? ""));
      expect(pressedChips).toEqual(chip ? [chip] : []);
      expect(screen.getByRole("radio", { name: display })).toHaveAttribute("aria-checked", "true");
      expect(pressedDays()).toEqual(days);
      expect(saveButton()).toBeDisabled();

      fireEvent.click(button("Choose a video"));
      const picker = screen.getByRole("dialog", { name: "Select a video" });
      fireEvent.click(within(picker).getByRole("button", { name: "Ember Glow" }));
      expect(within(editor()).getByText("Ember Glow")).toBeInTheDocument();
      fireEvent.click(saveButton());

      expect(screen.queryByRole("dialog")).toBeNull();
      const [saved] = storedEntries() ?? [];
      expect(saved).toMatchObject({
        label: title,
        time,
        videoMode: "single",
        singleVideoId: "ember",
        displayMode: display.toLowerCase(),
        enabled: true,
      });
      expect(storedEntries()).toHaveLength(1);
      const row = screen.getByRole("button", { name: new RegExp(title) });
      expect(row).toHaveTextContent(time);
      expect(row).toHaveTextContent("Ember Glow");
      expect(within(row).queryByText("Overlay") !== null).toBe(display === "Overlay");
    },
  );

  it("deleting a template entry before it was saved stores nothing", () => {
    renderWithRecords(<SchedulePage />, { catalog });
    fireEvent.click(button(/^Lunch break/));
    fireEvent.click(within(editor()).getByRole("button", { name: "Delete" }));
    const confirm = screen.getByRole("dialog", { name: "Delete schedule?" });
    expect(confirm).toHaveTextContent("This can't be undone.");
    fireEvent.click(within(confirm).getByRole("button", { name: "Delete" }));

    expect(screen.queryByRole("dialog")).toBeNull();
    expect(storedEntries()).toBeNull();
    expect(screen.getByText("Start from a template")).toBeInTheDocument();
  });

  it("New opens a fresh entry as a new schedule without Delete; Cancel stores nothing", () => {
    renderWithRecords(<SchedulePage />, { catalog });
    fireEvent.click(button("New"));
    expect(within(editor()).getByRole("heading", { name: "New schedule" })).toBeInTheDocument();
    expect(within(editor()).queryByRole("button", { name: "Delete" })).toBeNull();
    expect(screen.getByRole("textbox", { name: "Schedule time" })).toHaveValue("08:00");
    fireEvent.click(within(editor()).getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(storedEntries()).toBeNull();
  });
});

describe("the schedule page with entries", () => {
  const entries = () => [
    entry({ id: "late", time: "21:30", label: "Night", videoMode: "circadian" }),
    entry({ id: "first8", time: "08:00", label: "Walk", singleVideoId: "lake" }),
    entry({ id: "second8", time: "08:00", label: "", videoMode: "playlist", playlistId: "gone" }),
    entry({ id: "early", time: "06:15", label: "Dawn", videoMode: "playlist", playlistId: "p1" }),
  ];
  const rows = () =>
    screen.getAllByRole("button").filter((b) => b.classList.contains("schedule-row"));

  it("lists entries by time, equal times in stored order, and marks the running one", () => {
    const { store } = renderWithRecords(<SchedulePage />, {
      catalog,
      entries: entries(),
      playlists: [playlist("p1", "Mornings", ["lake"])],
    });
    expect(rows().map((r) => r.dataset.entryId)).toEqual(["early", "first8", "second8", "late"]);
    expect(screen.queryByText("Start from a template")).toBeNull();
    const texts = rows().map((r) => r.querySelector(".schedule-row__source-text"));
    expect(texts.map((t) => t?.textContent)).toEqual([
      "Mornings",
      "Lake at Dawn",
      "No playlist",
      "Circadian",
    ]);
    expect(texts.map((t) => t?.hasAttribute("data-broken"))).toEqual([false, false, true, false]);
    expect(rows()[2]).toHaveTextContent("Untitled");

    expect(rows().filter((r) => r.hasAttribute("data-active"))).toEqual([]);
    act(() => store.set(activeEntryIdAtom, "first8"));
    expect(
      rows()
        .filter((r) => r.hasAttribute("data-active"))
        .map((r) => r.dataset.entryId),
    ).toEqual(["first8"]);
  });

  it("the switch stores enabled for its entry without opening the editor", () => {
    renderWithRecords(<SchedulePage />, { catalog, entries: entries() });
    fireEvent.click(screen.getByRole("switch", { name: "Toggle Walk" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(storedEntries()?.map((e) => [e.id, e.enabled])).toEqual([
      ["late", true],
      ["first8", false],
      ["second8", true],
      ["early", true],
    ]);
    expect(screen.getByRole("switch", { name: "Toggle schedule entry" })).toBeChecked();
  });

  it("a row opens its entry; saving replaces it in place and Delete removes it", () => {
    renderWithRecords(<SchedulePage />, { catalog, entries: entries() });
    fireEvent.click(rows()[1]);
    expect(within(editor()).getByRole("heading", { name: "Edit schedule" })).toBeInTheDocument();
    fireEvent.change(screen.getByRole("textbox", { name: "Schedule time" }), {
      target: { value: "05:45" },
    });
    fireEvent.click(saveButton());
    expect(storedEntries()?.map((e) => [e.id, e.time])).toEqual([
      ["late", "21:30"],
      ["first8", "05:45"],
      ["second8", "08:00"],
      ["early", "06:15"],
    ]);
    expect(rows()[0].dataset.entryId).toBe("first8");

    fireEvent.click(rows()[3]);
    fireEvent.click(within(editor()).getByRole("button", { name: "Delete" }));
    fireEvent.click(
      within(screen.getByRole("dialog", { name: "Delete schedule?" })).getByRole("button", {
        name: "Delete",
      }),
    );
    expect(storedEntries()?.map((e) => e.id)).toEqual(["first8", "second8", "early"]);
  });

  it.each([
    ["circadian", { videoMode: "circadian" as const }, ".period-badge"],
    ["a playlist", { videoMode: "playlist" as const, playlistId: "p1" }, ".playlist-cover img"],
    ["a catalog video", { singleVideoId: "lake" }, "img.schedule-row__thumb"],
    ["a missing video", { singleVideoId: "gone" }, ".schedule-row__icon"],
  ])("the picture of %s", (_, over, selector) => {
    renderWithRecords(<SchedulePage />, {
      catalog,
      entries: [entry({ label: "One", ...over })],
      playlists: [playlist("p1", "Mornings", ["lake"])],
    });
    expect(rows()[0].querySelector(`.schedule-row__picture ${selector}`)).not.toBeNull();
  });
});
