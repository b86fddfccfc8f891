import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { createMemoryRouter, RouterProvider } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  StorageKeys,
  createScheduleEntry,
  defaultBaseConfig,
  type Playlist,
} from "../engine/records";
import {
  baseConfigAtom,
  manualOverrideAtom,
  playlistJumpRequestAtom,
  playlistPlaybackAtom,
  playlistsAtom,
  scheduleConfigAtom,
  youtubeItemsAtom,
} from "../engine/state";
import { catalogVideosAtom } from "../library/catalog/state";
import { catalogVideo } from "../library/testing/videos";
import type { FakeBridge } from "../shared/ipc/fakeBridge";
import { installShellBridge } from "../test/shellBridge";
import { PlaylistsPage } from "./PlaylistsPage";
import type { YouTubeItemDetailProps } from "../library/youtube/YouTubeItemDetail";

const catalog = [
  catalogVideo({ id: "lake", title: "Lake", popularity: 3 }),
  catalogVideo({ id: "ember", title: "Ember", popularity: 2 }),
  catalogVideo({ id: "rain", title: "Rain", popularity: 1 }),
];

const playlist = (over: Partial<Playlist> & { id: string }): Playlist => ({
  name: "",
  videoIds: [],
  createdAt: "2026-01-01T00:00:00.000Z",
  updatedAt: "2026-01-01T00:00:00.000Z",
  ...over,
});

type AtomStore = ReturnType<typeof createStore>;

let ipc: FakeBridge;

beforeEach(() => {
  ipc = installShellBridge();
});

function renderPage(
  seed: (store: AtomStore) => void = () => {},
  state: Record<string, unknown> | null = null,
) {
  const store = createStore();
  store.set(catalogVideosAtom, catalog);
  seed(store);
  const router = createMemoryRouter([{ path: "/playlists", element: <PlaylistsPage /> }], {
    initialEntries: [{ pathname: "/playlists", state }],
  });
  render(
    <Provider store={store}>
      <RouterProvider router={router} />
    </Provider>,
  );
  return { store, router };
}

const stored = (store: AtomStore) => store.get(playlistsAtom);
const editor = () => screen.getByRole("dialog", { name: /./ });
const rowTitles = () =>
  [...document.querySelectorAll(".playlist-row .playlist-row__title")].map((e) => e.textContent);
const cardNames = () =>
  screen
    .queryAllByRole("button")
    .filter((b) => b.classList.contains("playlist-card"))
    .map((b) => b.getAttribute("aria-label"));

function pick(...titles: string[]) {
  const picker = screen.getByRole("dialog", { name: "Add videos" });
  for (const title of titles) fireEvent.click(within(picker).getByRole("button", { name: title }));
  return picker;
}

describe("making a playlist", () => {
  it("starts empty, takes a name and videos, and shows as a card once closed", async () => {
    const { store } = renderPage();
    expect(screen.getByText("No playlists yet")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Create your first playlist" }));

    const name = screen.getByRole("textbox", { name: "Playlist name" });
    expect(name).toHaveAttribute("placeholder", "Name this playlist…");
    expect(name).toHaveFocus();
    // Still blank: hidden from the grid while its editor is open.
    expect(cardNames()).toEqual([]);

    fireEvent.change(name, { target: { value: "Calm" } });
    expect(stored(store)).toHaveLength(1);
    expect(stored(store)[0].name).toBe("Calm");

    fireEvent.click(screen.getByRole("button", { name: "Add videos to this playlist" }));
    const picker = pick("Ember", "Lake");
    expect(within(picker).getByText("2 selected")).toBeInTheDocument();
    fireEvent.click(within(picker).getByRole("button", { name: "Done" }));

    expect(rowTitles()).toEqual(["Ember", "Lake"]);
    expect(stored(store)[0].videoIds).toEqual(["ember", "lake"]);
    expect(within(editor()).getByText("2 videos")).toBeInTheDocument();

    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(cardNames()).toEqual(["Open Calm, 2 videos"]);
    // Each change reached the settings file.
    await vi.waitFor(() => {
      const saved = ipc
        .argsOf("plugin:store|set")
        .filter((a) => a.key === StorageKeys.playlists)
        .map((a) => JSON.parse(String(a.value)).playlists[0]);
      expect(saved.at(-1)).toMatchObject({ name: "Calm", videoIds: ["ember", "lake"] });
    });
  });

  it.each([
    { typed: "", kept: 0 },
    { typed: "a", kept: 1 },
  ])("a new playlist closed with the name '$typed' leaves $kept behind", ({ typed, kept }) => {
    const { store } = renderPage();
    fireEvent.click(screen.getByRole("button", { name: "Create your first playlist" }));
    if (typed)
      fireEvent.change(screen.getByRole("textbox", { name: "Playlist name" }), {
        target: { value: typed },
      });
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(stored(store)).toHaveLength(kept);
  });

  it("picking a video twice removes it; Select all and Deselect all replace the items", () => {
    const { store } = renderPage((s) =>
      s.set(playlistsAtom, [playlist({ id: "p1", name: "Mix" })]),
    );
    fireEvent.click(screen.getByRole("button", { name: "Open Mix, 0 videos" }));
    fireEvent.click(screen.getByRole("button", { name: "Add videos" }));
    const picker = pick("Rain", "Lake", "Rain");
    expect(stored(store)[0].videoIds).toEqual(["lake"]);

    fireEvent.click(within(picker).getByRole("button", { name: "Select all" }));
    expect(stored(store)[0].videoIds).toEqual(["lake", "ember", "rain"]);
    fireEvent.click(within(picker).getByRole("button", { name: "Deselect all" }));
    expect(stored(store)[0].videoIds).toEqual([]);
  });
});

describe("editing a playlist", () => {
  it("renames it, stamping the change", () => {
    const { store } = renderPage((s) =>
      s.set(playlistsAtom, [playlist({ id: "p1", name: "Old", videoIds: ["lake"] })]),
    );
    fireEvent.click(screen.getByRole("button", { name: "Open Old, 1 video" }));
    const name = screen.getByRole("textbox", { name: "Playlist name" });
    expect(name).toHaveAttribute("placeholder", "Rename this playlist…");
    expect(name).not.toHaveFocus();
    fireEvent.change(name, { target: { value: "New name" } });
    expect(stored(store)[0].name).toBe("New name");
    expect(stored(store)[0].updatedAt > "2026-01-01T00:00:00.000Z").toBe(true);
    expect(stored(store)[0].videoIds).toEqual(["lake"]);
  });

  it("reorders items by keyboard dragging and removes every occurrence of one", async () => {
    // Rows laid out one under the other, so the sorting keys find their neighbours.
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (
      this: HTMLElement,
    ) {
      const row = this.closest(".playlist-row");
      const index = row ? [...row.parentElement!.children].indexOf(row) : 0;
      const top = index * 50;
      return {
        x: 0,
        y: top,
        top,
        left: 0,
        width: 400,
        height: 50,
        bottom: top + 50,
        right: 400,
      } as DOMRect;
    });
    const { store } = renderPage((s) =>
      s.set(playlistsAtom, [
        playlist({ id: "p1", name: "Mix", videoIds: ["lake", "ember", "lake", "rain"] }),
      ]),
    );
    fireEvent.click(screen.getByRole("button", { name: "Open Mix, 4 videos" }));
    expect(rowTitles()).toEqual(["Lake", "Ember", "Lake", "Rain"]);

    const handle = screen.getAllByRole("button", { name: "Reorder Ember" })[0];
    act(() => handle.focus());
    // The sorting keys are listened for from the turn after the pick-up.
    const key = async (code: string, k: string) => {
      fireEvent.keyDown(handle, { code, key: k });
      await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    };
    await key("Space", " ");
    await key("ArrowDown", "ArrowDown");
    await key("ArrowDown", "ArrowDown");
    await key("Space", " ");
    expect(stored(store)[0].videoIds).toEqual(["lake", "lake", "rain", "ember"]);
    expect(rowTitles()).toEqual(["Lake", "Lake", "Rain", "Ember"]);

    fireEvent.click(screen.getAllByRole("button", { name: "Remove Lake from playlist" })[0]);
    expect(stored(store)[0].videoIds).toEqual(["rain", "ember"]);
  });

  it("shows a video gone from the catalog as missing and still counts it", () => {
    renderPage((s) =>
      s.set(playlistsAtom, [playlist({ id: "p1", name: "Mix", videoIds: ["lake", "gone"] })]),
    );
    expect(document.querySelectorAll(".playlist-cover__tile")).toHaveLength(2);
    fireEvent.click(screen.getByRole("button", { name: "Open Mix, 2 videos" }));
    expect(rowTitles()).toEqual(["Lake", "(missing video)"]);
    expect(screen.getByText("Video no longer in library")).toBeInTheDocument();
    expect(within(editor()).getByText("2 videos")).toBeInTheDocument();
  });

  it("browses to the neighbouring playlists with the arrows, newest first", () => {
    renderPage((s) =>
      s.set(playlistsAtom, [
        playlist({ id: "a", name: "Older", createdAt: "2026-01-01T00:00:00.000Z" }),
        playlist({ id: "b", name: "Newer", createdAt: "2026-02-01T00:00:00.000Z" }),
      ]),
    );
    expect(cardNames()).toEqual(["Open Newer, 0 videos", "Open Older, 0 videos"]);
    fireEvent.click(screen.getByRole("button", { name: "Open Newer, 0 videos" }));
    expect(screen.queryByRole("button", { name: "Previous playlist" })).toBeNull();
    fireEvent.keyDown(window, { key: "ArrowRight" });
    expect(screen.getByRole("dialog", { name: "Older" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Next playlist" })).toBeNull();
    // Typing in the name field moves the caret, not the editor.
    const name = screen.getByRole("textbox", { name: "Playlist name" });
    name.focus();
    fireEvent.keyDown(name, { key: "ArrowLeft" });
    expect(screen.getByRole("dialog", { name: "Older" })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Previous playlist" }));
    expect(screen.getByRole("dialog", { name: "Newer" })).toBeInTheDocument();
  });
});

describe("playing and deleting", () => {
  it("plays a playlist as the Base with the chosen order", () => {
    const { store } = renderPage((s) => {
      s.set(playlistsAtom, [playlist({ id: "p1", name: "Calm", videoIds: ["lake", "ember"] })]);
      s.set(baseConfigAtom, { ...defaultBaseConfig, singleVideoId: "rain" });
      s.set(manualOverrideAtom, true);
    });
    fireEvent.click(screen.getByRole("button", { name: "Open Calm, 2 videos" }));
    fireEvent.click(screen.getByRole("button", { name: "Play as Base" }));
    const dialog = screen.getByRole("dialog", { name: 'Play "Calm" as Base' });
    fireEvent.change(within(dialog).getByRole("combobox", { name: "Play mode" }), {
      target: { value: "shuffle" },
    });
    fireEvent.change(within(dialog).getByRole("combobox", { name: "Rotation interval" }), {
      target: { value: "60" },
    });
    fireEvent.click(within(dialog).getByRole("button", { name: "Play" }));

    expect(store.get(baseConfigAtom)).toEqual({
      ...defaultBaseConfig,
      mode: "playlist",
      singleVideoId: "rain",
      playlistId: "p1",
      playlistPlayMode: "shuffle",
      playlistRotationMinutes: 60,
    });
    expect(store.get(manualOverrideAtom)).toBe(false);
    expect(screen.queryByRole("dialog", { name: 'Play "Calm" as Base' })).toBeNull();
    expect(screen.getByRole("button", { name: "Open Calm, 2 videos" })).toHaveAttribute(
      "data-active",
    );

    // Once the engine plays it as the Base, the editor says so.
    act(() =>
      store.set(playlistPlaybackAtom, {
        source: "base",
        entryId: null,
        playMode: "shuffle",
        videoIds: ["ember", "lake"],
        currentIndex: 0,
      }),
    );
    expect(screen.getByRole("button", { name: "Playing as Base" })).toBeInTheDocument();
    expect(screen.getByText("Current playlist item")).toBeInTheDocument();
    // Play from here jumps to the video's place in the shuffled order.
    fireEvent.click(screen.getByRole("button", { name: "Play from Lake" }));
    expect(store.get(playlistJumpRequestAtom)?.index).toBe(1);
  });

  it("cannot play an empty playlist as the Base", () => {
    renderPage((s) => s.set(playlistsAtom, [playlist({ id: "p1", name: "Empty" })]));
    fireEvent.click(screen.getByRole("button", { name: "Open Empty, 0 videos" }));
    expect(screen.getByRole("button", { name: "Play as Base" })).toBeDisabled();
  });

  it("deletes a playlist used by the Base and a schedule entry, clearing both", () => {
    const entry = createScheduleEntry({ videoMode: "playlist", playlistId: "p1" });
    const other = createScheduleEntry({ videoMode: "playlist", playlistId: "p2" });
    const { store } = renderPage((s) => {
      s.set(playlistsAtom, [
        playlist({ id: "p1", name: "Calm", videoIds: ["lake"] }),
        playlist({ id: "p2", name: "Other" }),
      ]);
      s.set(baseConfigAtom, { ...defaultBaseConfig, mode: "playlist", playlistId: "p1" });
      s.set(scheduleConfigAtom, { entries: [entry, other] });
    });
    fireEvent.click(screen.getByRole("button", { name: "Open Calm, 1 video" }));
    fireEvent.click(screen.getByRole("button", { name: "Delete playlist" }));
    const confirm = screen.getByRole("dialog", { name: "Delete playlist?" });
    expect(within(confirm).getByText(/^Used by/).textContent).toBe(
      "Used by 1 schedule entry and Base.\nDeleting will clear those references.",
    );
    fireEvent.click(within(confirm).getByRole("button", { name: "Delete" }));

    expect(screen.queryByRole("dialog")).toBeNull();
    expect(stored(store).map((p) => p.id)).toEqual(["p2"]);
    expect(store.get(baseConfigAtom)).toMatchObject({ mode: "circadian", playlistId: null });
    expect(store.get(scheduleConfigAtom).entries).toEqual([
      { ...entry, videoMode: "single", playlistId: null },
      other,
    ]);
  });

  it("cancelling the deletion keeps everything", () => {
    const { store } = renderPage((s) =>
      s.set(playlistsAtom, [playlist({ id: "p1", name: "Calm" })]),
    );
    fireEvent.click(screen.getByRole("button", { name: "Open Calm, 0 videos" }));
    fireEvent.click(screen.getByRole("button", { name: "Delete playlist" }));
    const confirm = screen.getByRole("dialog", { name: "Delete playlist?" });
    expect(within(confirm).getByText("This can't be undone.")).toBeInTheDocument();
    fireEvent.click(within(confirm).getByRole("button", { name: "Cancel" }));
    expect(stored(store)).toHaveLength(1);
    expect(screen.getByRole("dialog", { name: "Calm" })).toBeInTheDocument();
  });
});

describe("YouTube items", () => {
  const clip = {
    id: "yt:abcdefghijk",
    videoId: "abcdefghijk",
    url: "https://www.youtube.com/watch?v=abcdefghijk",
    thumbnailUrl: "",
    addedAt: "2026-01-01T00:00:00.000Z",
    title: "Clip",
    channelName: "",
    channelUrl: "",
  };

  it("open in the YouTube detail view, whose Remove forgets the item everywhere", async () => {
    const seen: { titles: string[]; index: number; isActive: boolean }[] = [];
    function Detail(props: YouTubeItemDetailProps) {
      seen.push({
        titles: props.videos.map((v) => v.title),
        index: props.currentIndex,
        isActive: props.isActive,
      });
      const item = props.videos[props.currentIndex];
      return (
        <div role="dialog" aria-label={`Detail ${item.title}`}>
          <button type="button" onClick={() => void props.onDelete(item).then(props.onClose)}>
            Remove video
          </button>
        </div>
      );
    }
    const store = createStore();
    store.set(catalogVideosAtom, catalog);
    store.set(playlistsAtom, [
      playlist({ id: "p1", name: "Mix", videoIds: ["lake", clip.id, clip.id] }),
      playlist({ id: "p2", name: "Other", videoIds: ["rain"] }),
    ]);
    const router = createMemoryRouter(
      [{ path: "/playlists", element: <PlaylistsPage YouTubeItemDetail={Detail} /> }],
      { initialEntries: ["/playlists"] },
    );
    render(
      <Provider store={store}>
        <RouterProvider router={router} />
      </Provider>,
    );
    // The saved list, as it arrives once the settings are read.
    act(() => store.set(youtubeItemsAtom, [clip]));
    fireEvent.click(screen.getByRole("button", { name: "Open Mix, 3 videos" }));
    fireEvent.click(screen.getAllByRole("button", { name: "Clip" })[1]);
    expect(seen.at(-1)).toEqual({ titles: ["Clip", "Clip"], index: 1, isActive: false });

    fireEvent.click(screen.getByRole("button", { name: "Remove video" }));
    await vi.waitFor(() =>
      expect(screen.queryByRole("dialog", { name: "Detail Clip" })).toBeNull(),
    );
    expect(store.get(youtubeItemsAtom)).toEqual([]);
    const [mix, other] = store.get(playlistsAtom);
    expect(mix.videoIds).toEqual(["lake"]);
    expect(mix.updatedAt > "2026-01-01T00:00:00.000Z").toBe(true);
    // A playlist without the item is left as it was.
    expect(other.updatedAt).toBe("2026-01-01T00:00:00.000Z");
    expect(rowTitles()).toEqual(["Lake"]);
  });
});

describe("the page", () => {
  it.each([
    { count: 7, tile: true, headingButton: false },
    { count: 8, tile: false, headingButton: true },
  ])("with $count playlists: tile $tile, New beside the heading $headingButton", (c) => {
    renderPage((s) =>
      s.set(
        playlistsAtom,
        Array.from({ length: c.count }, (_, i) => playlist({ id: `p${i}`, name: `P${i}` })),
      ),
    );
    expect(!!screen.queryByRole("button", { name: "New playlist" })).toBe(c.tile);
    expect(!!screen.queryByRole("button", { name: "New" })).toBe(c.headingButton);
  });

  it.each([
    { id: "p1", editor: true },
    { id: "deleted", editor: false },
  ])("arriving with openPlaylistId $id opens an editor: $editor", ({ id, editor: opens }) => {
    const { router } = renderPage(
      (s) => s.set(playlistsAtom, [playlist({ id: "p1", name: "Calm", videoIds: ["lake"] })]),
      { openPlaylistId: id, scrollToVideoId: "lake" },
    );
    expect(!!screen.queryByRole("dialog", { name: "Calm" })).toBe(opens);
    expect(cardNames()).toEqual(["Open Calm, 1 video"]);
    // The request is forgotten, so a reload does not reopen it.
    expect(router.state.location.state).toEqual({});
  });
});
