// Favourite catalog videos: in memory only, lost at restart.
import { atom } from "jotai";

export const favoriteVideoIdsAtom = atom<ReadonlySet<string>>(new Set<string>());

/** Adds a missing id, removes a present one. */
export const toggleFavoriteAtom = atom(null, (get, set, id: string) => {
  const next = new Set(get(favoriteVideoIdsAtom));
  if (next.has(id)) next.delete(id);
  else next.add(id);
  set(favoriteVideoIdsAtom, next);
});
