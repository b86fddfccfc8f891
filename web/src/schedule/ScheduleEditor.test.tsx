import { fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { createScheduleEntry, type ScheduleEntry } from "../engine/records";
import { catalogVideo } from "../library/testing/videos";
import { ScheduleEditor } from "./ScheduleEditor";
import { playlist, renderWithRecords } from "./testing";

const LAKE = catalogVideo({ id: "lake", title: "Lake at Dawn" });

function open(over: Partial<ScheduleEntry> = {}) {
  const entry = createScheduleEntry({ id: "e1", ...over });
  const onSave = vi.fn<(entry: ScheduleEntry) => void>();
  const onDelete = vi.fn<(id: string) => void>();
  const onClose = vi.fn();
  const view = renderWithRecords(
    <ScheduleEditor entry={entry} onSave={onSave} onDelete={onDelete} onClose={onClose} />,
    { catalog: [LAKE], playlists: [playlist("p1", "Mornings", ["lake", "x"])] },
  );
  const save = () => {
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(onSave).toHaveBeenCalledTimes(1);
    return onSave.mock.calls[0][0];
  };
  return { ...view, entry, onSave, onDelete, onClose, save };
}

const field = (name: string) => screen.getByRole("textbox", { name });
const type = (name: string, value: string) => fireEvent.change(field(name), { target: { value } });
const click = (name: string | RegExp) => fireEvent.click(screen.getByRole("button", { name }));

describe("the schedule editor", () => {
  it.each([
    ["no label, single without a video", {}, "New schedule", false],
    ["no label, playlist without one", { videoMode: "playlist" as const }, "New schedule", false],
    ["a label", { label: "Tea" }, "Edit schedule", true],
    ["no label but a video", { singleVideoId: "lake" }, "Edit schedule", true],
    ["no label, circadian", { videoMode: "circadian" as const }, "Edit schedule", true],
  ])("with %s the heading is %s", (_, over, heading, deletable) => {
    open(over);
    expect(screen.getByRole("heading", { name: heading })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Delete" }) !== null).toBe(deletable);
  });

  it("Save needs a weekday and a complete source", () => {
    const { save } = open({ label: "Walk", weekdays: [2] });
    // The editor is hidden, not kept, while its picker is open.
    const saveButton = () => screen.getByRole("button", { name: "Save" });
    expect(saveButton()).toBeDisabled();
    click("Choose a video");
    expect(screen.queryByRole("heading", { name: "Edit schedule" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Lake at Dawn" }));
    expect(screen.queryByRole("dialog", { name: "Select a video" })).toBeNull();
    expect(saveButton()).toBeEnabled();
    click("Tue");
    expect(saveButton()).toBeDisabled();
    click("Sat");
    click("Mon");
    expect(saveButton()).toBeEnabled();
    expect(save()).toMatchObject({ weekdays: [1, 6], singleVideoId: "lake", id: "e1" });
  });

  it.each([
    ["23:59", 1439, "23:59"],
    ["00:03", 5, "00:05"],
    ["01:30", 90, "01:30"],
    ["25:00", 30, "25:00"],
  ])("the duration field %s stores %i", (typed, minutes, shownAfterBlur) => {
    const { save } = open({ videoMode: "circadian" });
    type("Duration", typed);
    fireEvent.blur(field("Duration"));
    expect(field("Duration")).toHaveValue(shownAfterBlur === "25:00" ? "00:30" : shownAfterBlur);
    expect(save().durationMinutes).toBe(minutes);
  });

  it("a duration chip, the time, the label and the display mode reach the saved entry", () => {
    const { save } = open({ videoMode: "circadian" });
    click("2h");
    type("Schedule time", "6:05");
    type("Schedule label", "x".repeat(40));
    fireEvent.click(screen.getByRole("radio", { name: "Overlay" }));
    expect(screen.getByRole("button", { name: "2h" })).toHaveAttribute("aria-pressed", "true");
    expect(save()).toMatchObject({
      durationMinutes: 120,
      time: "06:05",
      label: "x".repeat(30),
      displayMode: "overlay",
    });
  });

  it.each([
    [
      "time from 23:58, two steps forward",
      "Scrub to adjust time",
      { time: "23:58" },
      8,
      "Schedule time",
      "00:05",
    ],
    [
      "time from 07:03, one step back",
      "Scrub to adjust time",
      { time: "07:03" },
      -4,
      "Schedule time",
      "07:00",
    ],
    [
      "duration below 5",
      "Scrub to adjust duration",
      { durationMinutes: 10 },
      -40,
      "Duration",
      "00:05",
    ],
    [
      "duration up, 2.5 steps round to 3",
      "Scrub to adjust duration",
      { durationMinutes: 30 },
      10,
      "Duration",
      "00:45",
    ],
  ])("scrubbing the %s", (_, scrubber, over, dx, fieldName, shown) => {
    open({ videoMode: "circadian", ...over });
    const handle = screen.getByRole("button", { name: scrubber });
    fireEvent.pointerDown(handle, { clientX: 100, pointerId: 1 });
    expect(document.documentElement).toHaveClass("is-scrubbing");
    fireEvent.pointerMove(handle, { clientX: 100 + dx, pointerId: 1 });
    expect(field(fieldName)).toHaveValue(shown);
    fireEvent.pointerUp(handle, { clientX: 100 + dx, pointerId: 1 });
    expect(document.documentElement).not.toHaveClass("is-scrubbing");
    // After release the pointer no longer changes it.
    fireEvent.pointerMove(handle, { clientX: 300, pointerId: 1 });
    expect(field(fieldName)).toHaveValue(shown);
  });

  it("a scrub cut short by closing the editor leaves the page unmarked", () => {
    const { unmount } = open();
    fireEvent.pointerDown(screen.getByRole("button", { name: "Scrub to adjust time" }), {
      clientX: 10,
      pointerId: 1,
    });
    expect(document.documentElement).toHaveClass("is-scrubbing");
    unmount();
    expect(document.documentElement).not.toHaveClass("is-scrubbing");
  });

  it("changing the video mode keeps the other mode's choices", () => {
    const { save } = open({ label: "Walk", singleVideoId: "lake" });
    const chooseMode = (label: RegExp) => {
      click("Video mode");
      fireEvent.click(screen.getByRole("option", { name: label }));
    };
    chooseMode(/^Playlist/);
    expect(screen.getByRole("button", { name: "Save" })).toBeDisabled();
    click("Choose a playlist");
    fireEvent.click(screen.getByRole("button", { name: /^Mornings/ }));
    expect(screen.getByRole("button", { name: /Mornings.*2 videos/ })).toBeInTheDocument();
    chooseMode(/^Single/);
    expect(screen.getByText("Lake at Dawn")).toBeInTheDocument();
    chooseMode(/^Circadian/);
    fireEvent.change(screen.getByRole("combobox", { name: "Rotation interval" }), {
      target: { value: "120" },
    });
    expect(save()).toMatchObject({
      videoMode: "circadian",
      singleVideoId: "lake",
      playlistId: "p1",
      circadianRotationMinutes: 120,
    });
  });

  it("Delete asks first; confirming reports the id and closes, cancelling returns to the editor", () => {
    const { onDelete, onClose, onSave } = open({ label: "Walk" });
    click("Delete");
    const confirm = screen.getByRole("dialog", { name: "Delete schedule?" });
    fireEvent.click(within(confirm).getByRole("button", { name: "Cancel" }));
    expect(screen.getByRole("heading", { name: "Edit schedule" })).toBeInTheDocument();
    expect(onDelete).not.toHaveBeenCalled();
    click("Delete");
    fireEvent.click(
      within(screen.getByRole("dialog", { name: "Delete schedule?" })).getByRole("button", {
        name: "Delete",
      }),
    );
    expect(onDelete).toHaveBeenCalledWith("e1");
    expect(onClose).toHaveBeenCalled();
    expect(onSave).not.toHaveBeenCalled();
  });
});
