import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createScheduleEntry, defaultBaseConfig } from "../engine/records";
import { baseConfigAtom, playlistsAtom, scheduleConfigAtom } from "../engine/state";
import { catalogErrorAtom, catalogVideosAtom } from "../library/catalog/state";
import { catalogVideo } from "../library/testing/videos";
import { stubMediaElements } from "../library/testing/media";
import { currentVideoAtom } from "../main/wallpaper/state";
import { installShellBridge } from "../test/shellBridge";
import { HomePage, type EditBaseModalProps } from "./HomePage";
import { AUTO_ADVANCE_MS } from "./model";

const catalog = [
  catalogVideo({ id: "lake", title: "Lake", trendingScore: 3, timeOfDay: "any" }),
  catalogVideo({ id: "ember", title: "Ember", trendingScore: 2, timeOfDay: "any" }),
  catalogVideo({ id: "rain", title: "Rain", trendingScore: 1, timeOfDay: "any" }),
];

type AtomStore = ReturnType<typeof createStore>;

function setReducedMotion(on: boolean) {
  vi.stubGlobal("matchMedia", (query: string) => ({
    matches: on && query.includes("reduce"),
    media: query,
    addEventListener: () => {},
    removeEventListener: () => {},
  }));
}

beforeEach(() => {
  installShellBridge()
    .answer("get_video_cache_path", null)
    .answer("download_video", (args) => `/cache/${String(args.videoId)}.mp4`);
  stubMediaElements();
  setReducedMotion(false);
});
afterEach(() => {
  vi.useRealTimers();
  setPageHidden(false);
});

function setPageHidden(hidden: boolean) {
  if (hidden)
    Object.defineProperty(document, "visibilityState", { configurable: true, value: "hidden" });
  else delete (document as { visibilityState?: unknown }).visibilityState;
  document.dispatchEvent(new Event("visibilitychange"));
}

function renderHome(
  seed: (store: AtomStore) => void = () => {},
  editBase?: (p: EditBaseModalProps) => null,
) {
  const store = createStore();
  store.set(catalogVideosAtom, catalog);
  seed(store);
  render(
    <Provider store={store}>
      <MemoryRouter>
        <HomePage EditBaseModal={editBase} />
      </MemoryRouter>
    </Provider>,
  );
  return store;
}

const activeTitle = () =>
  document.querySelector(".hero__caption[data-active] .hero__title")?.textContent;

describe("the hero", () => {
  it("starts with the wallpaper's video, once, and a dot picks a slide", () => {
    const store = renderHome();
    // The stored choice, as it arrives once the settings are read.
    act(() => store.set(currentVideoAtom, catalog[1]));
    expect(activeTitle()).toBe("Ember");
    const dots = within(screen.getByRole("region", { name: "Featured videos" }))
      .getAllByRole("button")
      .filter((b) => b.classList.contains("hero__dot"))
      .map((b) => b.getAttribute("aria-label"));
    expect(dots).toEqual(["Show Ember", "Show Lake", "Show Rain"]);
    fireEvent.click(screen.getByRole("button", { name: "Show Rain" }));
    expect(activeTitle()).toBe("Rain");
  });

  it("moves on every 13 s, but not while the pointer rests on it", () => {
    vi.useFakeTimers();
    renderHome();
    expect(activeTitle()).toBe("Lake");
    act(() => vi.advanceTimersByTime(AUTO_ADVANCE_MS));
    expect(activeTitle()).toBe("Ember");

    const hero = screen.getByRole("region", { name: "Featured videos" });
    fireEvent.pointerEnter(hero);
    act(() => vi.advanceTimersByTime(AUTO_ADVANCE_MS * 2));
    expect(activeTitle()).toBe("Ember");
    fireEvent.pointerLeave(hero);
    act(() => vi.advanceTimersByTime(AUTO_ADVANCE_MS));
    expect(activeTitle()).toBe("Rain");
    act(() => vi.advanceTimersByTime(AUTO_ADVANCE_MS));
    expect(activeTitle()).toBe("Lake");
  });

  it("waits while its window is hidden and moves on once it is shown again", () => {
    vi.useFakeTimers();
    renderHome();
    act(() => setPageHidden(true));
    act(() => vi.advanceTimersByTime(AUTO_ADVANCE_MS * 3));
    expect(activeTitle()).toBe("Lake");
    act(() => setPageHidden(false));
    act(() => vi.advanceTimersByTime(AUTO_ADVANCE_MS));
    expect(activeTitle()).toBe("Ember");
  });

  it.each([
    { name: "reduced motion", reduced: true, videos: catalog },
    { name: "a single slide", reduced: false, videos: catalog.slice(0, 1) },
  ])("stays put with $name", ({ reduced, videos }) => {
    setReducedMotion(reduced);
    vi.useFakeTimers();
    renderHome((s) => s.set(catalogVideosAtom, videos));
    act(() => vi.advanceTimersByTime(AUTO_ADVANCE_MS * 3));
    expect(activeTitle()).toBe("Lake");
    expect(document.querySelectorAll(".hero__dot")).toHaveLength(videos.length > 1 ? 3 : 0);
  });

  it("Preview opens the detail on the shown slide; stepping there moves the hero too", () => {
    renderHome();
    fireEvent.click(screen.getByRole("button", { name: "Show Ember" }));
    fireEvent.click(screen.getByRole("button", { name: /^Preview/ }));
    expect(screen.getByRole("dialog", { name: "Ember" })).toBeInTheDocument();
    fireEvent.keyDown(window, { key: "ArrowRight" });
    expect(screen.getByRole("dialog", { name: "Rain" })).toBeInTheDocument();
    expect(activeTitle()).toBe("Rain");
  });

  it("a catalog failure shows the error instead of the hero and both cards", () => {
    renderHome((s) => s.set(catalogErrorAtom, "Failed to fetch videos: offline"));
    expect(screen.getByRole("alert")).toBeInTheDocument();
    expect(screen.queryByRole("region", { name: "Featured videos" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Edit Base configuration" })).toBeNull();
    expect(screen.queryByRole("link", { name: /Schedule/ })).toBeNull();
  });
});

describe("the cards", () => {
  it("the Base card names the playlist and opens the Base editor", () => {
    const opened: boolean[] = [];
    renderHome(
      (s) => {
        s.set(playlistsAtom, [
          { id: "p1", name: "Calm", videoIds: [], createdAt: "", updatedAt: "" },
        ]);
        s.set(baseConfigAtom, {
          ...defaultBaseConfig,
          mode: "playlist",
          playlistId: "p1",
          playlistPlayMode: "shuffle",
          playlistRotationMinutes: 2880,
        });
      },
      ({ open }) => {
        opened.push(open);
        return null;
      },
    );
    const card = screen.getByRole("button", { name: "Edit Base configuration" });
    expect(card.textContent).toContain("Playlist");
    expect(card.textContent).toContain("Calm · Shuffle · 2d");
    expect(opened.at(-1)).toBe(false);
    fireEvent.click(card);
    expect(opened.at(-1)).toBe(true);
  });

  it("the Base card says circadian picks by time of day; the stand-in editor opens", () => {
    renderHome();
    const card = screen.getByRole("button", { name: "Edit Base configuration" });
    expect(card.textContent).toContain("Circadian");
    expect(card.textContent).toContain("Auto by time of day");
    fireEvent.click(card);
    expect(screen.getByRole("dialog", { name: "Edit Base" })).toBeInTheDocument();
  });

  it("the schedule card lists what starts within a day, or says there is nothing", () => {
    const soon = new Date(Date.now() + 60 * 60 * 1000);
    const time = `${String(soon.getHours()).padStart(2, "0")}:${String(soon.getMinutes()).padStart(2, "0")}`;
    renderHome((s) =>
      s.set(scheduleConfigAtom, {
        entries: [
          createScheduleEntry({
            time,
            label: "",
            videoMode: "single",
            singleVideoId: "lake",
            displayMode: "overlay",
            durationMinutes: 45,
          }),
        ],
      }),
    );
    const link = screen.getByRole("link", { name: /Schedule/ });
    expect(link).toHaveAttribute("href", "/schedule");
    expect(link.textContent).toContain(`${time} Untitled`);
    expect(link.textContent).toContain("Lake");
    expect(link.textContent).toContain("Overlay · 45min");
  });

  it("without entries the schedule card says so", () => {
    renderHome();
    expect(screen.getByRole("link", { name: /Schedule/ }).textContent).toContain(
      "No schedules in 24h",
    );
  });
});
