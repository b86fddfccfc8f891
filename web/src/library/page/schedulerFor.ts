import type { useStore } from "jotai";
import { PreviewPreloadScheduler } from "./previewScheduler";

type AtomStore = ReturnType<typeof useStore>;

const perStore = new WeakMap<AtomStore, PreviewPreloadScheduler>();

/** The one scheduler of the page using this atom store. */
export function previewSchedulerFor(store: AtomStore): PreviewPreloadScheduler {
  let scheduler = perStore.get(store);
  if (!scheduler) perStore.set(store, (scheduler = new PreviewPreloadScheduler()));
  return scheduler;
}
