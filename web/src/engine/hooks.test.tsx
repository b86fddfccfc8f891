import { render } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { StrictMode } from "react";
import { describe, expect, it, vi } from "vitest";
import { toasts } from "../shared/toast/toasts";
import { useBaseMigrationNotices, useRecordsAtStart } from "./hooks";
import { BASE_PLAYLIST_NOTICE, StorageKeys } from "./records";
import { playlistsAtom, scheduleConfigAtom } from "./state";

function Root() {
  useRecordsAtStart();
  useBaseMigrationNotices();
  return null;
}

describe("records at start-up", () => {
  it("merges the schedule's playlists in front and shows the Base notice once", () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const mine = { id: "p0", name: "Mine", videoIds: [], createdAt: "", updatedAt: "" };
    localStorage.setItem(StorageKeys.playlists, JSON.stringify({ playlists: [mine] }));
    localStorage.setItem(
      StorageKeys.scheduleConfig,
      JSON.stringify({ entries: [{ id: "e1", label: "Lunch", playlistVideoIds: ["a"] }] }),
    );
    localStorage.setItem(StorageKeys.baseConfig, JSON.stringify({ mode: "collection" }));
    const store = createStore();
    // A view read the playlists before the root ran: the live list is merged too.
    expect(store.get(playlistsAtom)).toEqual([mine]);
    render(
      <StrictMode>
        <Provider store={store}>
          <Root />
        </Provider>
      </StrictMode>,
    );
    const playlists = store.get(playlistsAtom);
    expect(playlists.map((p) => p.name)).toEqual(["Lunch playlist", "Mine"]);
    expect(store.get(scheduleConfigAtom).entries[0].playlistId).toBe(playlists[0].id);
    expect(toasts.snapshot().map((t) => [t.tone, t.message])).toEqual([
      ["warning", BASE_PLAYLIST_NOTICE],
    ]);
  });
});
