// Renders schedule components over a fresh store, with records stored the
// way the settings keep them.
import { render } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import type { ReactElement } from "react";
import { MemoryRouter } from "react-router";
import { StorageKeys, type BaseConfig, type Playlist, type ScheduleEntry } from "../engine/records";
import { youtubeItemsAtom } from "../engine/state";
import { catalogVideosAtom } from "../library/catalog/state";
import type { CatalogVideo } from "../library/catalog/types";
import type { YouTubeVideoItem } from "../library/youtube/types";

export interface Fixture {
  entries?: ScheduleEntry[];
  base?: Partial<BaseConfig>;
  playlists?: Playlist[];
  catalog?: CatalogVideo[];
  youtube?: YouTubeVideoItem[];
}

const put = (key: string, value: unknown) =>
  window.localStorage.setItem(key, JSON.stringify(value));

export function renderWithRecords(ui: ReactElement, fixture: Fixture = {}) {
  if (fixture.entries) put(StorageKeys.scheduleConfig, { entries: fixture.entries });
  if (fixture.base) put(StorageKeys.baseConfig, fixture.base);
  if (fixture.playlists) put(StorageKeys.playlists, { playlists: fixture.playlists });
  const store = createStore();
  store.set(catalogVideosAtom, fixture.catalog ?? []);
  store.set(youtubeItemsAtom, fixture.youtube ?? []);
  const view = render(
    <Provider store={store}>
      <MemoryRouter>{ui}</MemoryRouter>
    </Provider>,
  );
  return { store, ...view };
}

const read = (key: string): unknown => {
  const text = window.localStorage.getItem(key);
  return text === null ? null : JSON.parse(text);
};

/** The stored schedule entries, or null when nothing was ever written. */
export const storedEntries = () =>
  (read(StorageKeys.scheduleConfig) as { entries: ScheduleEntry[] } | null)?.entries ?? null;
export const storedBase = () => read(StorageKeys.baseConfig) as BaseConfig | null;

export function playlist(
  id: string,
  name: string,
  videoIds: string[] = [],
  createdAt = "2025-01-01T00:00:00.000Z",
): Playlist {
  return { id, name, videoIds, createdAt, updatedAt: createdAt };
}

export const youtubeItem = (videoId: string, title: string): YouTubeVideoItem => ({
  id: `yt:${videoId}`,
  videoId,
  url: "",
  thumbnailUrl: `https://img.nolu.test/${videoId}.jpg`,
  addedAt: "2026-01-01T00:00:00.000Z",
  title,
  channelName: "",
  channelUrl: "",
});
