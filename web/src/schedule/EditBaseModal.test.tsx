import { fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { defaultBaseConfig, type BaseConfig } from "../engine/records";
import { catalogVideo } from "../library/testing/videos";
import { BaseSummaryCard } from "./BaseSummaryCard";
import { EditBaseModal } from "./EditBaseModal";
import { playlist, renderWithRecords, storedBase, youtubeItem } from "./testing";

const LAKE = catalogVideo({ id: "lake", title: "Lake at Dawn" });
const RAIN = youtubeItem("abcdefghijk", "Rain on tin");
const playlists = [
  playlist("p1", "Mornings", ["lake"], "2025-01-01T00:00:00.000Z"),
  playlist("p2", "", ["lake", "yt:abcdefghijk"], "2025-02-01T00:00:00.000Z"),
];

const stored: BaseConfig = {
  ...defaultBaseConfig,
  mode: "single",
  singleVideoId: "lake",
  playlistId: "p1",
  playlistPlayMode: "shuffle",
  playlistRotationMinutes: 360,
  circadianRotationMinutes: 90,
};

function openModal(base: Partial<BaseConfig> = stored) {
  const onClose = vi.fn();
  const view = renderWithRecords(<EditBaseModal open onClose={onClose} />, {
    base,
    playlists,
    catalog: [LAKE],
    youtube: [RAIN],
  });
  return { ...view, onClose };
}

const click = (name: string | RegExp) => fireEvent.click(screen.getByRole("button", { name }));
function chooseMode(label: RegExp) {
  click("Base mode");
  fireEvent.click(screen.getByRole("option", { name: label }));
}

describe("the Base editor", () => {
  it.each([
    ["circadian", /^Circadian/],
    ["playlist", /^Playlist/],
    ["single", /^Single/],
  ] as const)("choosing mode %s stores only the mode", (mode, label) => {
    openModal({ ...stored, mode: mode === "single" ? "circadian" : "single" });
    chooseMode(label);
    expect(storedBase()).toEqual({ ...stored, mode });
    expect(screen.getByRole("button", { name: "Base mode" })).toHaveTextContent(
      mode[0].toUpperCase() + mode.slice(1),
    );
  });

  it.each([
    ["circadian", ["Rotation interval"], ["Play mode"]],
    ["playlist", ["Play mode", "Rotation interval"], []],
    ["single", [], ["Play mode", "Rotation interval"]],
  ] as const)("mode %s shows its own controls", (mode, shown, hidden) => {
    openModal({ ...stored, mode });
    const dialog = screen.getByRole("dialog", { name: "Edit Base" });
    for (const name of shown) expect(within(dialog).getByLabelText(name)).toBeInTheDocument();
    for (const name of hidden) expect(within(dialog).queryByLabelText(name)).toBeNull();
    expect(within(dialog).queryByText("Pinned video") !== null).toBe(mode === "single");
    expect(within(dialog).queryByText("Mornings") !== null).toBe(mode === "playlist");
  });

  it("mode playlist: the picker, hiding the dialog, stores the chosen playlist", () => {
    openModal({ ...stored, playlistId: null });
    chooseMode(/^Playlist/);
    click("Choose a playlist");
    expect(screen.queryByRole("dialog", { name: "Edit Base" })).toBeNull();
    const picker = screen.getByRole("dialog", { name: "Select a playlist" });
    const names = within(picker)
      .getAllByRole("button")
      .filter((b) => b.classList.contains("playlist-picker__item"))
      .map((b) => b.textContent);
    expect(names).toEqual(["Untitled playlist2 videos", "Mornings1 video"]);
    fireEvent.click(within(picker).getByRole("button", { name: /^Untitled playlist/ }));
    expect(storedBase()).toMatchObject({ mode: "playlist", playlistId: "p2" });
    const dialog = screen.getByRole("dialog", { name: "Edit Base" });
    expect(
      within(dialog).getByRole("button", { name: /Untitled playlist.*2 videos/ }),
    ).toBeInTheDocument();

    fireEvent.change(screen.getByRole("combobox", { name: "Play mode" }), {
      target: { value: "sequential" },
    });
    fireEvent.change(screen.getByRole("combobox", { name: "Rotation interval" }), {
      target: { value: "1440" },
    });
    expect(storedBase()).toMatchObject({
      playlistPlayMode: "sequential",
      playlistRotationMinutes: 1440,
    });
  });

  it("mode single: the Base video picker stores the pinned video; a YouTube item says so", () => {
    openModal();
    expect(
      screen.getByRole("button", { name: /Lake at Dawn.*Click to change/ }),
    ).not.toHaveTextContent("YouTube");
    click(/Lake at Dawn/);
    const picker = screen.getByRole("dialog", { name: "Select a Base video" });
    expect(within(picker).queryByText(/^Recommended for/)).toBeNull();
    fireEvent.click(within(picker).getByRole("button", { name: "Rain on tin" }));
    expect(screen.queryByRole("dialog", { name: "Select a Base video" })).toBeNull();
    expect(storedBase()).toMatchObject({ mode: "single", singleVideoId: RAIN.id });
    expect(screen.getByRole("button", { name: /Rain on tin/ })).toHaveTextContent(
      "YouTube · Click to change",
    );
  });

  it("mode circadian: the rotation is stored from the circadian presets", () => {
    openModal({ ...stored, mode: "circadian" });
    const select = screen.getByRole("combobox", { name: "Rotation interval" });
    expect(select).toHaveValue("90");
    expect([...select.querySelectorAll("option")].map((o) => o.value)).toEqual([
      "30",
      "60",
      "90",
      "120",
      "180",
      "custom",
    ]);
    fireEvent.change(select, { target: { value: "30" } });
    expect(storedBase()).toEqual({ ...stored, mode: "circadian", circadianRotationMinutes: 30 });
  });

  it("switching to playlist and closing without a choice leaves the Base without a playlist", () => {
    const { onClose } = openModal({ ...stored, playlistId: null });
    chooseMode(/^Playlist/);
    expect(screen.getByRole("button", { name: "Choose a playlist" })).toBeInTheDocument();
    click("Close");
    expect(onClose).toHaveBeenCalled();
    expect(storedBase()).toMatchObject({ mode: "playlist", playlistId: null });
  });
});

describe("the Base card", () => {
  it.each([
    ["circadian", { mode: "circadian" as const }, ["Circadian", "90m", "Auto by time of day"]],
    [
      "a deleted playlist",
      { mode: "playlist" as const, playlistId: "gone" },
      ["Playlist", "Untitled · Shuffle · Every 6 hours"],
    ],
    ["a pinned video", {}, ["Single", "Lake at Dawn"]],
    ["a pinned video that is gone", { singleVideoId: "gone" }, ["Single"]],
  ])("shows %s", (_, over, lines) => {
    renderWithRecords(<BaseSummaryCard />, {
      base: { ...stored, ...over },
      playlists,
      catalog: [LAKE],
    });
    const card = screen.getByRole("heading", { name: "Base" }).parentElement as HTMLElement;
    const shown = [...card.querySelectorAll(".base-summary__text > span")].map(
      (s) => s.textContent,
    );
    expect(shown).toEqual(lines);
  });

  it("Edit opens the Base editor, and a change there shows on the card", () => {
    renderWithRecords(<BaseSummaryCard />, { base: stored, playlists, catalog: [LAKE] });
    click("Edit");
    chooseMode(/^Circadian/);
    fireEvent.keyDown(screen.getByRole("dialog", { name: "Edit Base" }), { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "Edit Base" })).toBeNull();
    expect(screen.getByText("Auto by time of day")).toBeInTheDocument();
    expect(screen.getByText("90m")).toBeInTheDocument();
  });
});
