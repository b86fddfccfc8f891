// The action behind the detail's set-as-wallpaper buttons; tests give their own.
import { useStore } from "jotai";
import { createContext, useContext, type ReactNode } from "react";
import { setUserWallpaper } from "../setUserWallpaper";
import type { CatalogVideo } from "../catalog/types";

export interface SetWallpaperPort {
  /** Resolves when the wallpaper operation has ended; rejects with its failure. */
  setUserWallpaper(video: CatalogVideo): Promise<void>;
}

const SetWallpaperContext = createContext<SetWallpaperPort | null>(null);

export function SetWallpaperProvider({
  port,
  children,
}: {
  port: SetWallpaperPort;
  children: ReactNode;
}) {
  return <SetWallpaperContext.Provider value={port}>{children}</SetWallpaperContext.Provider>;
}

export function useSetUserWallpaper(): SetWallpaperPort["setUserWallpaper"] {
  const port = useContext(SetWallpaperContext);
  const store = useStore();
  return port ? port.setUserWallpaper : (video) => setUserWallpaper(store, video);
}
