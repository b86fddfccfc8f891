import { Navigate, type RouteObject, useRouteError } from "react-router";
import { BatterySection } from "../settings/BatterySection";
import { SettingsPage } from "../settings/SettingsPage";
import { chimeOptions, playChime, scheduleChimeIdAtom } from "../settings/chime";
import { HomePage } from "../home/HomePage";
import { LibraryPage } from "../library/page/LibraryPage";
import { YouTubePage } from "../library/youtube/YouTubePage";
import { PlaylistsPage } from "../playlists/PlaylistsPage";
import { BaseSummaryCard } from "../schedule/BaseSummaryCard";
import { SchedulePage } from "../schedule/SchedulePage";
import { App } from "./App";
import { KeyboardShortcutsSection } from "./shortcuts/KeyboardShortcutsSection";

// Route failures go on to the page's own error screens instead of the
// router's built-in one.
export function RethrowRouteError(): never {
  throw useRouteError();
}

export const routes: RouteObject[] = [
  {
    element: <App />,
    errorElement: <RethrowRouteError />,
    children: [
      { caseSensitive: true, path: "/", element: <HomePage /> },
      { caseSensitive: true, path: "/library", element: <LibraryPage /> },
      { caseSensitive: true, path: "/youtube", element: <YouTubePage /> },
      { caseSensitive: true, path: "/playlists", element: <PlaylistsPage /> },
      { caseSensitive: true, path: "/schedule", element: <SchedulePage /> },
      {
        caseSensitive: true,
        path: "/settings",
        element: (
          <SettingsPage
            chime={{ options: chimeOptions, chosenAtom: scheduleChimeIdAtom, play: playChime }}
            baseSummary={<BaseSummaryCard />}
            battery={<BatterySection />}
            shortcuts={<KeyboardShortcutsSection />}
          />
        ),
      },
      // The window opens the page by its file name.
      { path: "/index.html", element: <Navigate to="/" replace /> },
      { path: "*", element: null },
    ],
  },
];
