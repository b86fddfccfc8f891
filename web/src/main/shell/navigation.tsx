import { Clock, Film, House, ListVideo, Settings, type LucideProps } from "lucide-react";
import type { ComponentType } from "react";
import { Link, useLocation } from "react-router";
import { YouTubeIcon } from "./icons";

export interface NavEntry {
  label: string;
  path: string;
  icon: ComponentType<LucideProps>;
}

export const navEntries: readonly NavEntry[] = [
  { label: "Home", path: "/", icon: House },
  { label: "Library", path: "/library", icon: Film },
  { label: "YouTube", path: "/youtube", icon: YouTubeIcon },
  { label: "Playlists", path: "/playlists", icon: ListVideo },
  { label: "Schedule", path: "/schedule", icon: Clock },
  { label: "Settings", path: "/settings", icon: Settings },
];

/** The left rail; the entry whose path is exactly the current one is marked. */
export function NavRail() {
  const { pathname } = useLocation();
  return (
    <nav className="nav-rail" aria-label="Main">
      {navEntries.map(({ label, path, icon: Icon }) => {
        const current = pathname === path;
        return (
          <Link
            key={path}
            to={path}
            className="nav-rail__entry"
            // Exact match only: "/index.html" or an unknown path marks nothing.
            aria-current={current ? "page" : undefined}
            data-current={current ? "" : undefined}
          >
            <Icon
              size={20}
              aria-hidden
              fill={current ? "currentColor" : "none"}
              fillOpacity={current ? 0.25 : undefined}
            />
            <span className="nav-rail__label">{label}</span>
          </Link>
        );
      })}
    </nav>
  );
}
