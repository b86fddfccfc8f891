// The catalog in memory: loaded at every start of the main window, again on
// each retry. An older, slower load never overwrites a newer one.
import { atom, useAtomValue, useStore } from "jotai";
import { useEffect, useRef } from "react";
import { notifyError } from "../../shared/notify";
import { detectPlatform, type Platform } from "../../shared/platform";
import { createCatalogApi, type CatalogApi } from "./api";
import { mapCatalogSound, mapCatalogVideo } from "./mapping";
import type { CatalogSound, CatalogVideo } from "./types";

type AtomStore = ReturnType<typeof useStore>;

export const catalogVideosAtom = atom<CatalogVideo[]>([]);
export const catalogSoundsAtom = atom<CatalogSound[]>([]);
export const catalogLoadingAtom = atom(true);
export const catalogErrorAtom = atom<string | null>(null);
export const catalogReloadCounterAtom = atom(0);
/** Starts a new load. */
export const retryCatalogAtom = atom(null, (get, set) => {
  set(catalogReloadCounterAtom, get(catalogReloadCounterAtom) + 1);
});

export const CATALOG_LOAD_FAILED = "Failed to load catalog. Please check your network.";

export interface CatalogDeps {
  api: CatalogApi;
  detectPlatform(): Promise<Platform>;
}

const defaultDeps = (): CatalogDeps => ({ api: createCatalogApi(), detectPlatform });

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function itemsOf(body: unknown): unknown[] {
  const items = (body as { items?: unknown } | null)?.items;
  if (!Array.isArray(items)) throw new Error("response has no items list");
  return items;
}

export async function fetchCatalogVideos(
  deps: CatalogDeps = defaultDeps(),
): Promise<CatalogVideo[]> {
  try {
    const platform = await deps.detectPlatform();
    const items = itemsOf(await deps.api.getVideos()) as Parameters<typeof mapCatalogVideo>[0][];
    return items.map((item) => mapCatalogVideo(item, platform));
  } catch (error) {
    throw new Error(`Failed to fetch videos: ${messageOf(error)}`, { cause: error });
  }
}

export async function fetchCatalogSounds(
  deps: CatalogDeps = defaultDeps(),
): Promise<CatalogSound[]> {
  try {
    const items = itemsOf(await deps.api.getSounds()) as Parameters<typeof mapCatalogSound>[0][];
    return items.map(mapCatalogSound);
  } catch (error) {
    throw new Error(`Failed to fetch sounds: ${messageOf(error)}`, { cause: error });
  }
}

/**
 * One load of both lists. isCurrent turns false when the load is replaced or
 * its page goes away; such a load changes nothing after its start.
 */
export async function loadCatalog(
  store: AtomStore,
  isCurrent: () => boolean,
  deps: CatalogDeps = defaultDeps(),
): Promise<void> {
  store.set(catalogLoadingAtom, true);
  store.set(catalogErrorAtom, null);
  const [videos, sounds] = await Promise.allSettled([
    fetchCatalogVideos(deps),
    fetchCatalogSounds(deps),
  ]);
  if (!isCurrent()) return;
  if (videos.status === "fulfilled" && sounds.status === "fulfilled") {
    store.set(catalogVideosAtom, videos.value);
    store.set(catalogSoundsAtom, sounds.value);
  } else {
    const failure =
      videos.status === "rejected" ? videos.reason : (sounds as PromiseRejectedResult).reason;
    store.set(
      catalogErrorAtom,
      failure instanceof Error ? failure.message : "Failed to load catalog",
    );
    console.error("[App] Catalog fetch failed:", failure);
    notifyError(CATALOG_LOAD_FAILED);
  }
  store.set(catalogLoadingAtom, false);
}

/** Loads the catalog on mount and on every retry. */
export function useCatalogLoader(deps?: CatalogDeps): void {
  const store = useStore();
  const counter = useAtomValue(catalogReloadCounterAtom);
  // Fixed for the page: a new object on each render must not start a load.
  const fixedDeps = useRef(deps);
  useEffect(() => {
    let current = true;
    void loadCatalog(store, () => current, fixedDeps.current);
    return () => {
      current = false;
    };
  }, [store, counter]);
}
