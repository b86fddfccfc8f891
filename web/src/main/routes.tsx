import { Navigate, type RouteObject, useRouteError } from "react-router";
import { placeholderSunriseUrl } from "../assets/media";
import { BatterySection } from "../settings/BatterySection";
import { SettingsPage } from "../settings/SettingsPage";
import { chimeOptions, playChime, scheduleChimeIdAtom } from "../settings/chime";
import { LibraryPage } from "../library/page/LibraryPage";
import { YouTubePage } from "../library/youtube/YouTubePage";
import { App } from "./App";
import { KeyboardShortcutsSection } from "./shortcuts/KeyboardShortcutsSection";

function Home() {
  return (
    <section
      className="home-placeholder"
      style={{ backgroundImage: `url(${placeholderSunriseUrl})` }}
    >
      <h1>Nolu</h1>
    </section>
  );
}

function PageTitle({ title }: { title: string }) {
  return (
    <section className="page">
      <h1 className="page__title">{title}</h1>
    </section>
  );
}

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
      { caseSensitive: true, path: "/", element: <Home /> },
      { caseSensitive: true, path: "/library", element: <LibraryPage /> },
      { caseSensitive: true, path: "/youtube", element: <YouTubePage /> },
      { caseSensitive: true, path: "/playlists", element: <PageTitle title="Playlists" /> },
      { caseSensitive: true, path: "/schedule", element: <PageTitle title="Schedule" /> },
      {
        caseSensitive: true,
        path: "/settings",
        element: (
          <SettingsPage
            chime={{ options: chimeOptions, chosenAtom: scheduleChimeIdAtom, play: playChime }}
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
