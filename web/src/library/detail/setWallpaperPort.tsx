// The action behind the detail's set-as-wallpaper buttons, given by the
// page's root. Without one, the video is simply played as the wallpaper.
import { useStore } from "jotai";
import { createContext, useContext, type ReactNode } from "react";
import { wallpaperControllerFor } from "../../main/wallpaper/useWallpaper";
import type { CatalogVideo } from "../catalog/types";

export interface SetWallpaperPort {
  /** Resolves when the wallpaper operation has ended; rejects with its failure. */
  setUserWallpaper(video: CatalogVideo): Promise<void>;
}

const SetWallpaperContext = createContext<SetWallpaperPort | null>(null);

export function SetWallpaperProvider({ port, children }: { port: SetWallpaperPort; children: ReactNode }) {
  return <SetWallpaperContext.Provider value={port}>{children}</SetWallpaperContext.Provider>;
}

export function useSetUserWallpaper(): SetWallpaperPort["setUserWallpaper"] {
  const port = useContext(SetWallpaperContext);
  const controller = wallpaperControllerFor(useStore());
  return port ? port.setUserWallpaper : (video) => controller.setWallpaperVideo(video);
}
