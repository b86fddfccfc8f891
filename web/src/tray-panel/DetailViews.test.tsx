import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { createScheduleEntry } from "../engine/records";
import { initialTrayPanelState, type TrayPanelState } from "../shared/trayPanelProtocol";
import { DetailViews, type DetailViewsProps } from "./DetailViews";
import type { TrayPanelActions } from "./panelShell";

function actionsMock() {
  const sent: unknown[] = [];
  const actions = {
    send: (a: unknown) => void sent.push(a),
    openPlaylistApp: vi.fn(),
    openMain: vi.fn(),
    openBaseApp: vi.fn(),
    openScheduleApp: vi.fn(),
  } as unknown as TrayPanelActions;
  return { actions, sent };
}

function show(view: DetailViewsProps["view"], over: Partial<TrayPanelState>) {
  const { actions, sent } = actionsMock();
  const chooseItem = vi.fn();
  const props = { view, actions, back: vi.fn(), chooseItem };
  const state = { ...initialTrayPanelState(), ...over };
  const view_ = render(<DetailViews {...props} state={state} />);
  const redraw = (next: Partial<TrayPanelState>) =>
    view_.rerender(<DetailViews {...props} state={{ ...state, ...next }} />);
  return { sent, chooseItem, actions, redraw };
}

const twins: Partial<TrayPanelState> = {
  playlistId: "p1",
  playlists: [{ id: "p1", name: "Calm", videoIds: ["a", "b", "a"] }],
  playlistItems: [
    { id: "a", title: "A", thumbnailUrl: null },
    { id: "b", title: "B", thumbnailUrl: null },
    { id: "a", title: "A", thumbnailUrl: null },
  ],
  playlistCurrentIndex: 2,
  videoOptions: [
    { id: "a", title: "Aurora", subtitle: "Sky · calm", thumbnailUrl: null },
    { id: "c", title: "Creek", subtitle: null, thumbnailUrl: null },
  ],
};

describe("Playlists view", () => {
  it("marks every row of the playing video and removes by position", () => {
    const { sent, actions } = show("playlist", twins);
    const lines = screen.getAllByRole("listitem").map((row) => row.textContent);
    expect(lines).toEqual(["AuroraPlaying now", "(Missing video)b", "AuroraPlaying now"]);
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    expect(screen.getByText("Add videos in app.")).toBeInTheDocument();
    fireEvent.click(screen.getAllByRole("button", { name: "Remove Aurora" })[1]);
    expect(sent).toEqual([{ type: "playlist_remove_video", playlistId: "p1", videoIndex: 2 }]);
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    fireEvent.click(screen.getByRole("button", { name: "Open In App" }));
    expect(actions.openPlaylistApp).toHaveBeenCalledWith("p1");
  });

  it("pressing a row holds the panel and jumps to the video", () => {
    const { sent, chooseItem } = show("playlist", twins);
    fireEvent.click(screen.getByRole("button", { name: /Missing video/ }));
    expect(chooseItem).toHaveBeenCalledWith("b");
    expect(sent).toEqual([{ type: "playlist_jump_to", videoId: "b" }]);
  });

  it.each([
    ["no active playlist", {}, "No active playlist"],
    [
      "an empty playlist",
      { playlistId: "p", playlists: [{ id: "p", name: "", videoIds: [] }] },
      "This playlist is empty.",
    ],
  ])("%s", (_name, over, text) => {
    show("playlist", over);
    expect(screen.getByText(text)).toBeInTheDocument();
  });
});

describe("Base view", () => {
  const select = (label: string) => screen.getByLabelText(label) as HTMLSelectElement;

  it.each([
    ["circadian", { baseMode: "circadian" }, ["Mode"], /Circadian uses/],
    ["single", { baseMode: "single" }, ["Mode", "Pinned Video"], null],
    [
      "playlist",
      { baseMode: "playlist" },
      ["Mode", "Playlist", "Play mode", "Rotation interval"],
      null,
    ],
    ["before a state", {}, ["Mode"], /Circadian uses/],
  ])("mode %s shows its fields", (_name, over, fields, note) => {
    show("base", over);
    const labels = [...document.querySelectorAll(".tp-field__label")].map((l) => l.textContent);
    expect(labels).toEqual(fields);
    if (note) expect(screen.getByText(note)).toBeInTheDocument();
  });

  it("sends each change as a Base patch", () => {
    const { sent } = show("base", {
      baseMode: "playlist",
      basePlaylistId: null,
      basePlayMode: "sequential",
      baseRotationMinutes: 180,
      playlists: [{ id: "p1", name: "x".repeat(30), videoIds: ["a"] }],
    });
    expect([...select("Playlist").options].map((o) => o.text)).toEqual([
      "Select playlist",
      `${"x".repeat(24)}... (1)`,
    ]);
    fireEvent.change(select("Playlist"), { target: { value: "p1" } });
    fireEvent.change(select("Play mode"), { target: { value: "shuffle" } });
    fireEvent.change(select("Rotation interval"), { target: { value: "1440" } });
    fireEvent.change(select("Mode"), { target: { value: "single" } });
    expect(sent).toEqual([
      { type: "base_patch", patch: { playlistId: "p1" } },
      { type: "base_patch", patch: { playlistPlayMode: "shuffle" } },
      { type: "base_patch", patch: { playlistRotationMinutes: 1440 } },
      { type: "base_patch", patch: { mode: "single" } },
    ]);
  });

  it("a rotation that is no preset opens custom, and a new unit keeps the amount", () => {
    const { sent, redraw } = show("base", { baseMode: "playlist", baseRotationMinutes: 100 });
    expect(select("Rotation interval").value).toBe("__custom");
    expect(select("Rotation interval").selectedOptions[0].text).toBe("Every 100 minutes");
    expect((screen.getByLabelText("Rotation amount") as HTMLInputElement).value).toBe("100");
    expect(select("Rotation unit").value).toBe("minutes");
    fireEvent.change(select("Rotation unit"), { target: { value: "days" } });
    expect(sent).toEqual([{ type: "base_patch", patch: { playlistRotationMinutes: 144000 } }]);
    redraw({ baseMode: "playlist", baseRotationMinutes: 144000 });
    expect((screen.getByLabelText("Rotation amount") as HTMLInputElement).value).toBe("100");
    expect(select("Rotation unit").value).toBe("days");
  });

  it("the pinned video shows its card and sends null for none", () => {
    const { sent } = show("base", {
      baseMode: "single",
      baseFixedVideoId: "c",
      videoOptions: twins.videoOptions,
    });
    expect(document.querySelector(".tp-chosen")).toHaveTextContent("CreekSelected");
    fireEvent.change(select("Pinned Video"), { target: { value: "" } });
    expect(sent).toEqual([{ type: "base_patch", patch: { singleVideoId: null } }]);
  });
});

describe("Schedule view", () => {
  const tea = createScheduleEntry({
    id: "e1",
    time: "00:02",
    label: "Tea",
    weekdays: [1, 3],
    durationMinutes: 30,
  });
  const eve = createScheduleEntry({ id: "e2", time: "21:00", enabled: false });

  it("lists the entries with their switches", () => {
    const { sent } = show("schedule", { scheduleEntries: [tea, eve] });
    expect(screen.getAllByRole("listitem").map((r) => r.textContent)).toEqual([
      "00:02Teasingle · wallpaper",
      "21:00Untitledsingle · wallpaper",
    ]);
    fireEvent.click(screen.getByRole("switch", { name: "Disable schedule" }));
    fireEvent.click(screen.getByRole("switch", { name: "Enable schedule" }));
    expect(sent).toEqual([
      { type: "schedule_patch", entryId: "e1", patch: { enabled: false } },
      { type: "schedule_patch", entryId: "e2", patch: { enabled: true } },
    ]);
  });

  it("edits the selected entry one field at a time", () => {
    const { sent } = show("schedule", { scheduleEntries: [tea, eve] });
    fireEvent.click(screen.getByRole("button", { name: /Tea/ }));
    expect(screen.getAllByRole("listitem")).toHaveLength(1);
    fireEvent.change(screen.getByPlaceholderText("Before bed"), { target: { value: "Teas" } });
    fireEvent.click(screen.getAllByRole("button", { name: "T" })[0]);
    fireEvent.click(screen.getByRole("button", { name: "Overlay" }));
    fireEvent.change(screen.getByLabelText("Video Source"), { target: { value: "playlist" } });
    expect(sent).toEqual([
      { type: "schedule_patch", entryId: "e1", patch: { label: "Teas" } },
      { type: "schedule_toggle_weekday", entryId: "e1", day: 2 },
      { type: "schedule_patch", entryId: "e1", patch: { displayMode: "overlay" } },
      { type: "schedule_patch", entryId: "e1", patch: { videoMode: "playlist" } },
    ]);
    expect(screen.getAllByRole("button", { name: "M" })[0]).toHaveAttribute("aria-pressed", "true");
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    expect(screen.getAllByRole("listitem")).toHaveLength(2);
  });

  it("the time scrubber steps by five minutes around midnight", () => {
    const { sent } = show("schedule", { scheduleEntries: [tea] });
    fireEvent.click(screen.getByRole("button", { name: /Tea/ }));
    const handle = screen.getByRole("button", { name: "Drag to adjust time" });
    fireEvent.mouseDown(handle, { clientX: 100 });
    expect(document.documentElement).toHaveClass("is-scrubbing");
    fireEvent.mouseMove(document, { clientX: 92 });
    fireEvent.mouseMove(document, { clientX: 84 });
    fireEvent.mouseUp(document);
    expect(document.documentElement).not.toHaveClass("is-scrubbing");
    expect(sent).toEqual([
      { type: "schedule_patch", entryId: "e1", patch: { time: "00:00" } },
      { type: "schedule_patch", entryId: "e1", patch: { time: "23:55" } },
    ]);
  });

  it.each([
    ["3 is raised to the least", "3", "blur", 5],
    ["0 gives the current value", "0", "blur", 30],
    ["nothing gives the current value", "", "Enter", 30],
    ["a sound value is rounded", "62.4", "Enter", 62],
  ])("duration: %s", (_name, text, leave, expected) => {
    const { sent } = show("schedule", { scheduleEntries: [tea] });
    fireEvent.click(screen.getByRole("button", { name: /Tea/ }));
    const field = document.querySelector(".tp-input--number") as HTMLInputElement;
    field.focus();
    fireEvent.change(field, { target: { value: text } });
    if (leave === "Enter") fireEvent.keyDown(field, { key: "Enter" });
    else fireEvent.blur(field);
    expect(sent).toEqual([
      { type: "schedule_patch", entryId: "e1", patch: { durationMinutes: expected } },
    ]);
    expect(field.value).toBe(String(expected));
  });

  it("Escape in the duration field puts the value back and sends nothing", () => {
    const { sent } = show("schedule", { scheduleEntries: [tea] });
    fireEvent.click(screen.getByRole("button", { name: /Tea/ }));
    const field = document.querySelector(".tp-input--number") as HTMLInputElement;
    field.focus();
    fireEvent.change(field, { target: { value: "90" } });
    fireEvent.keyDown(field, { key: "Escape" });
    expect(sent).toEqual([]);
    expect(field.value).toBe("30");
  });

  it("drops a selection whose entry went away", () => {
    const { redraw } = show("schedule", { scheduleEntries: [tea, eve] });
    fireEvent.click(screen.getByRole("button", { name: /Tea/ }));
    act(() => redraw({ scheduleEntries: [eve] }));
    expect(screen.queryByPlaceholderText("Before bed")).toBeNull();
    const rows = screen.getAllByRole("listitem");
    expect(rows).toHaveLength(1);
    expect(within(rows[0]).getByText("Untitled")).toBeInTheDocument();
  });

  it("without entries says where to make them", () => {
    show("schedule", {});
    expect(screen.getByText("No schedules")).toBeInTheDocument();
  });
});
