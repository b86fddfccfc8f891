import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { initialTrayPanelState, type TrayPanelState } from "../shared/trayPanelProtocol";
import { installShellBridge } from "../test/shellBridge";
import { answerWindows } from "../test/shellWindows";
import { TrayPanelApp } from "./TrayPanelApp";

function setup() {
  const windows = { main: false, "tray-panel": true };
  const seen: string[] = [];
  const ipc = answerWindows(installShellBridge("tray-panel"), windows, (op, label) =>
    seen.push(`${op} ${label}`),
  )
    .answer("plugin:window|is_focused", false)
    .answer("plugin:process|exit", null);
  render(<TrayPanelApp />);
  const actions = () =>
    ipc.emitted.filter((e) => e.event === "tray-menu-action").map((e) => e.payload);
  const draw = async (over: Partial<TrayPanelState>) => {
    await vi.waitFor(() => expect(ipc.listenerCount("tray-panel:state")).toBe(1));
    act(() => void ipc.emit("tray-panel:state", { ...initialTrayPanelState(), ...over }));
  };
  return { ipc, windows, seen, actions, draw };
}

const playing: Partial<TrayPanelState> = {
  wallpaperActive: true,
  isPlaying: true,
  volumeEnabled: true,
  title: "River",
  subtitle: "Forest · calm",
  volume: 0.5,
  playlistId: "p1",
  playlistName: "Calm",
  playlistHasPrev: true,
  playlistHasNext: true,
  playlistItems: [
    { id: "a", title: "A", thumbnailUrl: null },
    { id: "b", title: "B", thumbnailUrl: null },
  ],
  playlistCurrentIndex: 0,
  baseMode: "playlist",
  basePlayMode: "shuffle",
  baseRotationLabel: "1h 30m",
  schedules: [
    { time: "18:00", label: "Eve" },
    { time: "21:00", label: "" },
    { time: "07:00", label: "Tea" },
  ],
  scheduleTotalCount: 3,
};

describe("the panel page", () => {
  it("sizes its window and asks for the state once it listens", async () => {
    const { ipc } = setup();
    await vi.waitFor(() => expect(ipc.emitted.map((e) => e.event)).toContain("tray-panel:ready"));
    expect(ipc.listenerCount("tray-panel:state")).toBe(1);
    expect(ipc.argsOf("plugin:window|set_size")).toEqual([
      { label: "tray-panel", width: 360, height: 617, logical: true },
    ]);
  });

  it("before the first state: an empty picker, an empty Base card and no Schedule card", () => {
    setup();
    expect(screen.getByText("Nothing here yet")).toBeInTheDocument();
    const base = screen.getByRole("button", { name: /^Base/ });
    expect(base.textContent).toBe("Base");
    expect(screen.queryByRole("button", { name: /^Schedule/ })).toBeNull();
    expect(screen.getByRole("tab", { name: "Playlists" })).toHaveAttribute("aria-selected", "true");
  });

  it("draws what plays and sends the transport's actions", async () => {
    const { draw, actions } = setup();
    await draw(playing);
    expect(screen.getByRole("heading", { name: "River" })).toBeInTheDocument();
    expect(screen.getByText("Forest · calm")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: /^Playlist/ })).toHaveTextContent("Calm");
    expect(screen.getByRole("button", { name: /^Base/ })).toHaveTextContent(
      "Playlist · Shuffle · 1h 30m",
    );
    const schedule = screen.getByRole("button", { name: /^Schedule/ });
    expect(schedule).toHaveTextContent("18:00Eve");
    expect(schedule).toHaveTextContent("21:00Untitled");
    expect(schedule).toHaveTextContent("+1 more today");

    fireEvent.click(screen.getByRole("button", { name: "Stop wallpaper" }));
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    fireEvent.click(screen.getByRole("button", { name: "Previous" }));
    fireEvent.click(screen.getByRole("button", { name: "Mute" }));
    fireEvent.pointerEnter(screen.getByRole("button", { name: "Mute" }).closest(".tp-volume")!);
    fireEvent.change(screen.getByRole("slider", { name: "Volume" }), { target: { value: "42" } });
    await vi.waitFor(() =>
      expect(actions()).toEqual([
        "toggle_playback",
        "playlist_next",
        "playlist_prev",
        "toggle_mute",
        { type: "set_volume", value: 0.42 },
      ]),
    );
  });

  it.each<[string, Partial<TrayPanelState>, Record<string, boolean>]>([
    [
      "nothing on the wallpaper",
      {},
      { picker: true, play: false, silent: false, previous: false, seek: false },
    ],
    [
      "a stopped video without a playlist",
      { title: "River" },
      { picker: false, play: true, silent: true, previous: false, seek: false },
    ],
    [
      "a silent catalog video",
      { ...playing, volumeEnabled: false, playlistHasPrev: false },
      { picker: false, play: true, silent: true, previous: false, seek: false },
    ],
    [
      "a YouTube video with a length",
      { ...playing, isYouTube: true, playbackDuration: 100, playbackCurrentTime: 10 },
      { picker: false, play: true, silent: false, previous: true, seek: true },
    ],
    [
      "a live YouTube stream",
      { ...playing, isYouTube: true, playbackDuration: 100, playbackIsLive: true },
      { picker: false, play: true, silent: false, previous: true, seek: false },
    ],
    [
      "a catalog video with a length",
      { ...playing, playbackDuration: 100 },
      { picker: false, play: true, silent: false, previous: true, seek: false },
    ],
  ])("%s", async (_name, state, expected) => {
    const { draw } = setup();
    await draw(state);
    const play = screen.queryByRole("button", { name: /wallpaper$/ });
    const previous = screen.queryByRole("button", { name: "Previous" });
    expect({
      picker: screen.queryByRole("tablist") !== null,
      play: play !== null && !(play as HTMLButtonElement).disabled,
      silent: screen.queryByRole("button", { name: "Silent" }) !== null,
      previous: previous !== null && !(previous as HTMLButtonElement).disabled,
      seek: document.querySelector(".tp-hero__seek") !== null,
    }).toEqual(expected);
  });

  it("quick picker: a playlist becomes the Base, a video plays at once", async () => {
    const { draw, actions } = setup();
    await draw({
      playlists: [{ id: "p1", name: "", videoIds: ["v1"] }],
      videoOptions: [
        { id: "v1", title: "Dune", subtitle: null, thumbnailUrl: null },
        { id: "yt:abcdefghijk", title: "Stream", subtitle: "Chan", thumbnailUrl: null },
      ],
    });
    fireEvent.click(screen.getByRole("button", { name: "Untitled" }));
    fireEvent.click(screen.getByRole("tab", { name: "Library" }));
    expect(screen.queryByRole("button", { name: "Stream" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Dune" }));
    fireEvent.click(screen.getByRole("tab", { name: "YouTube" }));
    fireEvent.click(screen.getByRole("button", { name: "Stream" }));
    await vi.waitFor(() =>
      expect(actions()).toEqual([
        { type: "base_patch", patch: { mode: "playlist", playlistId: "p1", enabled: true } },
        { type: "quick_play_video", videoId: "v1" },
        { type: "quick_play_video", videoId: "yt:abcdefghijk" },
      ]),
    );
  });

  it("Open App shows the main window and hides the panel; Quit ends the process", async () => {
    const { ipc, windows, seen } = setup();
    fireEvent.click(screen.getByRole("button", { name: "Open App" }));
    await vi.waitFor(() => expect(windows["tray-panel"]).toBe(false));
    expect(windows.main).toBe(true);
    expect(seen).toEqual(expect.arrayContaining(["show main", "focus main", "hide tray-panel"]));
    fireEvent.click(screen.getByRole("button", { name: "Quit" }));
    await vi.waitFor(() => expect(ipc.argsOf("plugin:process|exit")).toEqual([{ code: 0 }]));
  });

  it("Escape hides the panel", async () => {
    const { ipc, windows } = setup();
    await vi.waitFor(() => expect(ipc.listenerCount("tray-panel:state")).toBe(1));
    fireEvent.keyDown(window, { key: "Escape" });
    await vi.waitFor(() => expect(windows["tray-panel"]).toBe(false));
  });

  it("a card opens its view and Back returns home", async () => {
    const { draw } = setup();
    await draw(playing);
    fireEvent.click(screen.getByRole("button", { name: /^Base/ }));
    const header = await screen.findByRole("heading", { name: "Base" });
    expect(
      within(header.closest(".tp-detail")!).getByRole("button", { name: "Back" }),
    ).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    await screen.findByRole("button", { name: "Stop wallpaper" });
  });
});
