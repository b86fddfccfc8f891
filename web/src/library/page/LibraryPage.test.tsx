import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeBridge } from "../../shared/ipc/fakeBridge";
import { installShellBridge } from "../../test/shellBridge";
import { catalogErrorAtom, catalogVideosAtom } from "../catalog/state";
import { catalogVideo } from "../testing/videos";
import { stubBoxLayout } from "../testing/layout";
import { stubIntersectionObserver, stubMediaElements } from "../testing/media";
import { favoriteVideoIdsAtom } from "./favorites";
import { LibraryPage } from "./LibraryPage";

const videos = [
  catalogVideo({
    id: "lake",
    title: "Lake",
    trendingScore: 3,
    hasAudio: true,
    place: "water",
    timeOfDay: "morning",
  }),
  catalogVideo({
    id: "ember",
    title: "Ember",
    trendingScore: 2,
    hasAudio: false,
    place: "fire",
    timeOfDay: "night",
  }),
  catalogVideo({
    id: "rain",
    title: "Rain",
    trendingScore: 1,
    hasAudio: true,
    place: "forest",
    timeOfDay: "any",
    previewPath: "",
    hoverPreviewPath: "",
  }),
];

let ipc: FakeBridge;
let media: ReturnType<typeof stubMediaElements>;

beforeEach(() => {
  media = stubMediaElements();
  stubIntersectionObserver();
  ipc = installShellBridge()
    .answer("get_video_cache_path", null)
    .answer("download_video", (args) => `/cache/${String(args.videoId)}.mp4`);
});

function renderPage(favorites: string[] = [], list = videos) {
  const store = createStore();
  store.set(catalogVideosAtom, list);
  store.set(favoriteVideoIdsAtom, new Set(favorites));
  render(
    <Provider store={store}>
      <LibraryPage />
    </Provider>,
  );
  return store;
}

const cardTitles = () =>
  screen
    .queryAllByRole("button")
    .filter((b) => b.classList.contains("video-card"))
    .map((b) => b.getAttribute("aria-label"));
const entry = (group: string, name: string) =>
  within(screen.getByRole("group", { name: group })).getByRole("button", { name });

describe("LibraryPage", () => {
  it("shows the catalog by trend and narrows it with the sidebar", () => {
    renderPage();
    expect(screen.getByText("3 videos")).toBeInTheDocument();
    expect(cardTitles()).toEqual(["Lake", "Ember", "Rain"]);

    fireEvent.click(entry("Time", "Night"));
    expect(cardTitles()).toEqual(["Ember", "Rain"]);
    fireEvent.click(entry("Time", "Night"));
    expect(entry("Time", "Night")).toHaveAttribute("aria-pressed", "false");
    expect(cardTitles()).toHaveLength(3);

    fireEvent.click(entry("Audio", "With Audio"));
    fireEvent.click(entry("Audio", "Silent"));
    expect(entry("Audio", "With Audio")).toHaveAttribute("aria-pressed", "false");
    expect(entry("Audio", "Silent")).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByText("1 video")).toBeInTheDocument();
    expect(cardTitles()).toEqual(["Ember"]);
  });

  it("says so when nothing matches, favourites without any included", () => {
    renderPage();
    fireEvent.click(screen.getByRole("button", { name: "Favorites" }));
    expect(screen.getByText("0 videos")).toBeInTheDocument();
    expect(screen.getByText("No videos match your filters")).toBeInTheDocument();
  });

  it("shows the catalog error in place of the grid", () => {
    const store = renderPage();
    act(() => store.set(catalogErrorAtom, "Failed to fetch videos: CatalogAPI 503: unavailable"));
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Failed to fetch videos: CatalogAPI 503: unavailable",
    );
    expect(cardTitles()).toEqual([]);
  });

  it("opens the detail by click or Enter, but not from the favourite star", () => {
    renderPage();
    const lake = screen.getByRole("button", { name: "Lake" });
    fireEvent.click(within(lake).getByRole("button", { name: "Add to favorites" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(within(lake).getByRole("button", { name: "Remove from favorites" })).toHaveAttribute(
      "aria-pressed",
      "true",
    );

    fireEvent.keyDown(screen.getByRole("button", { name: "Ember" }), { key: "Enter" });
    expect(screen.getByRole("dialog", { name: "Ember" })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog")).toBeNull();

    fireEvent.click(lake);
    expect(screen.getByRole("dialog", { name: "Lake" })).toBeInTheDocument();
  });

  it("drops an unfavourited video from the favourites list behind the detail, which shows the next", () => {
    renderPage(["lake", "ember"]);
    fireEvent.click(screen.getByRole("button", { name: "Favorites" }));
    fireEvent.click(screen.getByRole("button", { name: "Lake" }));
    const dialog = screen.getByRole("dialog", { name: "Lake" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Remove from favorites" }));
    expect(screen.getByRole("dialog", { name: "Ember" })).toBeInTheDocument();
    expect(screen.getByText("1 video")).toBeInTheDocument();
  });

  it("filters by a chip of the detail and closes it", () => {
    renderPage();
    fireEvent.click(screen.getByRole("button", { name: "Lake" }));
    fireEvent.click(
      within(screen.getByRole("dialog")).getByRole("button", { name: "Real footage" }),
    );
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByText("3 videos")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Lake" }));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Morning" }));
    expect(cardTitles()).toEqual(["Lake", "Rain"]);
  });
});

describe("VideoCard preview", () => {
  it("plays its clip on hover, shows it once playing, ends on 'Click to play', rewinds on leave", async () => {
    renderPage();
    const card = screen.getByRole("button", { name: "Lake" });
    // The element appears once the card is near the visible area.
    const clip = await vi.waitFor(() => {
      const element = card.querySelector("video");
      if (!element) throw new Error("no preview element yet");
      return element;
    });
    // Near the top of the list: the scheduler lets it load its clip at once.
    await vi.waitFor(() => expect(clip.preload).toBe("auto"));

    fireEvent.mouseEnter(card);
    expect(clip.getAttribute("src")).toBe(videos[0].hoverPreviewPath);
    expect(media.play).toHaveBeenCalled();
    expect(within(card).getByRole("status", { name: "Loading preview" })).toBeInTheDocument();
    await vi.waitFor(() =>
      expect(ipc.argsOf("download_video")).toEqual([
        { videoId: "lake__preview", url: videos[0].previewPath },
      ]),
    );

    fireEvent(clip, new Event("playing"));
    expect(within(card).queryByRole("status")).toBeNull();
    expect(clip).toHaveAttribute("data-visible");
    fireEvent(clip, new Event("ended"));
    expect(within(card).getByText("Click to play")).toBeVisible();

    clip.currentTime = 2;
    fireEvent.mouseLeave(card);
    expect(clip.currentTime).toBe(0);
    expect(clip.paused).toBe(true);
    expect(within(card).getByText("Click to play")).not.toBeVisible();
    expect(clip).not.toHaveAttribute("data-visible");
  });

  it("marks a silent video and has no preview element without a clip", () => {
    renderPage();
    expect(
      within(screen.getByRole("button", { name: "Ember" })).getByRole("img", { name: "Silent" }),
    ).toBeInTheDocument();
    const rain = screen.getByRole("button", { name: "Rain" });
    expect(rain.querySelector("video")).toBeNull();
    fireEvent.mouseEnter(rain);
    expect(within(rain).queryByRole("status")).toBeNull();
  });
});

// A press and a release as the web view turns them into a click: on the
// nearest element holding both targets, and no click at all when the pressed
// element has left the page in between.
function pressAndRelease(pressed: Element, meanwhile: () => void, released: () => Element) {
  fireEvent.pointerDown(pressed);
  fireEvent.mouseDown(pressed);
  meanwhile();
  const target = released();
  fireEvent.pointerUp(target);
  fireEvent.mouseUp(target);
  if (!pressed.isConnected) return;
  let common: Element | null = pressed;
  while (common && !common.contains(target)) common = common.parentElement;
  if (common) fireEvent.click(common);
}

describe("a card in a long list", () => {
  // 90 videos in 3 columns, rows every 200 px in a 600 px box, the grid 40 px
  // down; the frames run until the preview zone is filled.
  function renderLongList() {
    stubBoxLayout({
      width: 1000,
      height: 600,
      contentTop: 40,
      scroller: () => document.querySelector(".library__results"),
    });
    const frames = new Map<number, FrameRequestCallback>();
    let frameIds = 0;
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((run) => {
      frames.set(++frameIds, run);
      return frameIds;
    });
    vi.spyOn(window, "cancelAnimationFrame").mockImplementation((id) => frames.delete(id));
    const runFrames = () =>
      act(() => {
        for (const [id, run] of frames) {
          frames.delete(id);
          run(0);
        }
      });
    const many = Array.from({ length: 90 }, (_, i) =>
      catalogVideo({ id: `v${i}`, title: `Video ${i}`, trendingScore: 90 - i }),
    );
    renderPage([], many);
    while (frames.size > 0) runFrames();
    return { runFrames, shown: () => cardTitles().length };
  }

  it("opens the detail from a click begun while its preview starts and the shown rows move", async () => {
    const { runFrames, shown } = renderLongList();
    // Nine rows: the box and the zone below it.
    expect(shown()).toBe(27);

    const card = screen.getByRole("button", { name: "Video 4" });
    fireEvent.mouseEnter(card);
    const clip = card.querySelector("video")!;
    const spinner = within(card).getByRole("status", { name: "Loading preview" });

    // The pointer rests on the spinner when the button goes down; before it
    // comes up the clip starts playing and the list scrolls on.
    pressAndRelease(
      spinner.querySelector("svg")!,
      () => {
        const results = document.querySelector(".library__results")!;
        results.scrollTop = 300;
        fireEvent.scroll(results);
        runFrames();
        fireEvent(clip, new Event("playing"));
      },
      () => clip,
    );
    expect(shown()).toBe(33);
    expect(screen.getByRole("button", { name: "Video 4" })).toBe(card);
    expect(screen.getByRole("dialog", { name: "Video 4" })).toBeInTheDocument();
  });

  it("makes preview elements only for the cards allowed to load and the hovered one", async () => {
    const { shown } = renderLongList();
    const card = (n: number) => screen.getByRole("button", { name: `Video ${n}` });
    const clips = () => [...document.querySelectorAll(".video-card video")] as HTMLVideoElement[];
    const loading = () =>
      clips().filter((clip) => clip.getAttribute("src") && clip.preload === "auto");
    expect(shown()).toBe(27);
    // Only the three topmost cards of the zone load; no card has its hover layers yet.
    await vi.waitFor(() =>
      expect(clips().map((clip) => clip.closest(".video-card"))).toEqual([
        card(0),
        card(1),
        card(2),
      ]),
    );
    expect(loading()).toHaveLength(3);
    expect(document.querySelector(".video-card__spinner, .video-card__ended")).toBeNull();

    // An unbuffered hovered card gets the whole bandwidth.
    fireEvent.mouseEnter(card(4));
    expect(loading().map((clip) => clip.closest(".video-card"))).toEqual([card(4)]);
    expect(within(card(4)).getByRole("status", { name: "Loading preview" })).toBeVisible();

    fireEvent.mouseLeave(card(4));
    expect(loading().map((clip) => clip.closest(".video-card"))).toEqual([
      card(0),
      card(1),
      card(2),
    ]);
    expect(card(4).querySelector(".video-card__spinner")).not.toBeVisible();
  });

  it("keeps the cards of the preview zone on the page when a favourite is marked", () => {
    const { shown } = renderLongList();
    const far = screen.getByRole("button", { name: "Video 25" });
    fireEvent.click(
      within(screen.getByRole("button", { name: "Video 4" })).getByRole("button", {
        name: "Add to favorites",
      }),
    );
    expect(shown()).toBe(27);
    expect(screen.getByRole("button", { name: "Video 25" })).toBe(far);
  });
});
