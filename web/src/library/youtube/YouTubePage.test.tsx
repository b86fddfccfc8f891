import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { StorageKeys } from "../../engine/records";
import { youtubeItemsAtom } from "../../engine/state";
import { activeYouTubeVideoAtom, wallpaperActiveAtom } from "../../main/wallpaper/state";
import type { FakeBridge } from "../../shared/ipc/fakeBridge";
import { installShellBridge } from "../../test/shellBridge";
import { YouTubeRestrictedError } from "./errors";
import { youtubeItem } from "./saved";
import type { YouTubeVideoItem } from "./types";
import { YouTubePage, type YouTubePagePorts } from "./YouTubePage";

const LINK = "https://youtube.nolu.test:8443/watch?v=blueLake001";
const NOT_EMBEDDABLE = "この動画は埋め込み再生が制限されているため壁紙として使用できません。";
const SET_FAILED = "壁紙の設定に失敗しました。";
const lakeMeta = {
  title: "Blue lake",
  channelName: "Stand-in",
  channelUrl: "https://youtube.nolu.test:8443/@standin",
};

function ports(overrides: Partial<YouTubePagePorts> = {}) {
  return {
    fetchMetadata: vi.fn(async () => lakeMeta),
    setWallpaper: vi.fn(async () => {}),
    stopWallpaper: vi.fn(async () => {}),
    openUrl: vi.fn(async () => null),
    now: () => new Date("2026-03-01T10:00:00.000Z"),
    ...overrides,
  };
}

function renderPage(given: ReturnType<typeof ports>, saved: YouTubeVideoItem[] = []) {
  localStorage.setItem(StorageKeys.youtubeVideos, JSON.stringify(saved));
  const store = createStore();
  render(
    <Provider store={store}>
      <YouTubePage ports={given} />
    </Provider>,
  );
  return store;
}

const field = () => screen.getByRole("textbox", { name: "YouTube URL" });
const paste = (text: string) => fireEvent.change(field(), { target: { value: text } });
const addButton = () => screen.getByRole("button", { name: "Add & Set Wallpaper" });

let ipc: FakeBridge;

beforeEach(() => {
  ipc = installShellBridge().answer("plugin:opener|open_url", null);
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("YouTubePage", () => {
  it("saves a pasted link in its normalised form, sets it and opens its detail", async () => {
    const given = ports();
    const store = renderPage(given);
    expect(screen.getByText("Paste a YouTube URL above to get started")).toBeInTheDocument();
    expect(addButton()).toBeDisabled();

    paste(`  https://WWW.YouTube.nolu.test:8443/watch?v=blueLake001 `);
    fireEvent.click(addButton());
    await waitFor(() => expect(given.setWallpaper).toHaveBeenCalledTimes(1));

    const saved = store.get(youtubeItemsAtom);
    expect(saved).toEqual([
      {
        id: "yt:blueLake001",
        videoId: "blueLake001",
        url: "https://www.youtube.nolu.test:8443/watch?v=blueLake001",
        thumbnailUrl: "https://ytimg.nolu.test:8443/vi/blueLake001/maxresdefault.jpg",
        addedAt: "2026-03-01T10:00:00.000Z",
        ...lakeMeta,
      },
    ]);
    expect(given.fetchMetadata).toHaveBeenCalledWith("blueLake001");
    expect(given.setWallpaper).toHaveBeenCalledWith(saved[0]);
    const detail = await screen.findByRole("dialog", { name: "Blue lake" });
    expect(field()).toHaveValue("");
    expect(within(detail).getByRole("link", { name: "Blue lake" })).toHaveAttribute(
      "href",
      saved[0].url,
    );

    // The badge follows the wallpaper's state.
    act(() => {
      store.set(activeYouTubeVideoAtom, saved[0]);
      store.set(wallpaperActiveAtom, true);
    });
    expect(within(detail).getByText("Playing as Wallpaper")).toBeInTheDocument();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(
      screen.getByRole("button", { name: "Blue lake (active wallpaper)" }),
    ).toBeInTheDocument();
  });

  it.each([
    ["a blank field by Enter", "   "],
    ["another site's link", "https://example.com/watch?v=blueLake001"],
  ])("refuses %s and clears the error on typing", (_, text) => {
    const given = ports();
    renderPage(given);
    paste(text);
    fireEvent.keyDown(field(), { key: "Enter" });
    expect(screen.getByRole("alert")).toHaveTextContent("Invalid YouTube URL");
    expect(given.fetchMetadata).not.toHaveBeenCalled();
    paste(`${text}x`);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it.each([
    {
      what: "the look-up refuses embedding",
      fetchMetadata: async () => {
        throw new YouTubeRestrictedError("blueLake001");
      },
      setWallpaper: async () => {},
      error: NOT_EMBEDDABLE,
      saved: 0,
      openLink: true,
    },
    {
      what: "the player refuses embedding",
      fetchMetadata: async () => lakeMeta,
      setWallpaper: async () => {
        throw new YouTubeRestrictedError("blueLake001");
      },
      error: NOT_EMBEDDABLE,
      saved: 1,
      openLink: true,
    },
    {
      what: "the wallpaper fails otherwise",
      fetchMetadata: async () => lakeMeta,
      setWallpaper: async () => {
        throw new Error("no window");
      },
      error: SET_FAILED,
      saved: 1,
      openLink: false,
    },
  ])("when $what: says so and saves $saved", async (c) => {
    const given = ports({
      fetchMetadata: vi.fn(c.fetchMetadata),
      setWallpaper: vi.fn(c.setWallpaper),
    });
    const store = renderPage(given);
    paste(LINK);
    fireEvent.click(addButton());
    expect(await screen.findByRole("alert")).toHaveTextContent(c.error);
    expect(store.get(youtubeItemsAtom)).toHaveLength(c.saved);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(field()).toHaveValue(LINK);
    const open = screen.queryByRole("button", { name: "YouTube で開く" });
    expect(open !== null).toBe(c.openLink);
    if (open) {
      fireEvent.click(open);
      expect(given.openUrl).toHaveBeenCalledWith(
        "https://youtube.nolu.test:8443/watch?v=blueLake001",
      );
    }
  });

  it("moves a video added again to the front with fresh metadata, once", async () => {
    const old = {
      ...youtubeItem(
        "blueLake001",
        LINK,
        { title: "Old", channelName: "", channelUrl: "" },
        new Date(0),
      ),
    };
    const ember = youtubeItem("orangeEmber", LINK, lakeMeta, new Date(0));
    const given = ports();
    const store = renderPage(given, [ember, old]);
    paste(LINK);
    fireEvent.keyDown(field(), { key: "Enter" });
    await screen.findByRole("dialog");
    expect(store.get(youtubeItemsAtom).map((i) => [i.id, i.title, i.addedAt])).toEqual([
      ["yt:blueLake001", "Blue lake", "2026-03-01T10:00:00.000Z"],
      ["yt:orangeEmber", "Blue lake", "1970-01-01T00:00:00.000Z"],
    ]);
  });
});

describe("the saved item's detail", () => {
  const lake = youtubeItem("blueLake001", LINK, lakeMeta, new Date(0));
  const plain = youtubeItem(
    "orangeEmber",
    LINK,
    { title: "Embers", channelName: "Old channel", channelUrl: "http://youtube.nolu.test/@old" },
    new Date(0),
  );

  it("opens the channel link in the browser only when it is https", () => {
    const given = ports();
    renderPage(given, [lake, plain]);
    fireEvent.click(screen.getByRole("button", { name: "Blue lake" }));
    const link = screen.getByRole("link", { name: "Stand-in" });
    // The web view itself does not follow the link.
    expect(fireEvent.click(link)).toBe(false);
    expect(ipc.argsOf("plugin:opener|open_url")).toEqual([{ url: lakeMeta.channelUrl }]);

    fireEvent.keyDown(window, { key: "ArrowRight" });
    const detail = screen.getByRole("dialog", { name: "Embers" });
    expect(within(detail).getByText("Old channel").closest("a")).toBeNull();
  });

  it("sets, or stops when it is the wallpaper", async () => {
    const given = ports();
    const store = renderPage(given, [lake]);
    fireEvent.click(screen.getByRole("button", { name: "Blue lake" }));
    fireEvent.click(screen.getByRole("button", { name: "Set as Wallpaper" }));
    await waitFor(() => expect(given.setWallpaper).toHaveBeenCalledWith(lake));

    act(() => {
      store.set(activeYouTubeVideoAtom, lake);
      store.set(wallpaperActiveAtom, true);
    });
    fireEvent.click(await screen.findByRole("button", { name: "Remove Wallpaper" }));
    await waitFor(() => expect(given.stopWallpaper).toHaveBeenCalledTimes(1));
    expect(given.setWallpaper).toHaveBeenCalledTimes(1);
  });

  it("removes after confirmation and closes; closing forgets the confirmation", async () => {
    const given = ports();
    const store = renderPage(given, [lake, plain]);
    fireEvent.click(screen.getByRole("button", { name: "Blue lake" }));
    fireEvent.click(screen.getByRole("button", { name: "Remove video" }));
    expect(screen.getByRole("alertdialog", { name: "Remove video?" })).toHaveTextContent(
      "This will remove it from your YouTube list.",
    );
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.click(screen.getByRole("button", { name: "Blue lake" }));
    expect(screen.queryByRole("alertdialog")).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Remove video" }));
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(store.get(youtubeItemsAtom)).toEqual([plain]);
    expect(screen.queryByRole("button", { name: "Blue lake" })).toBeNull();
  });
});
