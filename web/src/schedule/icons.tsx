// Icons named by the schedule's option tables.
import {
  Coffee,
  Frame,
  Image,
  ListVideo,
  Monitor,
  MoonStar,
  Sunrise,
  type LucideIcon,
} from "lucide-react";
import type { DisplayMode } from "../engine/records";
import type { ModeIcon, TemplateIcon } from "./rules";

export const templateIcons: Readonly<Record<TemplateIcon, LucideIcon>> = {
  sunrise: Sunrise,
  coffee: Coffee,
  "moon-star": MoonStar,
};

export const modeIcons: Readonly<Record<ModeIcon, LucideIcon>> = {
  sunrise: Sunrise,
  playlist: ListVideo,
  image: Image,
};

export const displayModeIcons: Readonly<Record<DisplayMode, LucideIcon>> = {
  wallpaper: Monitor,
  overlay: Frame,
};

/** The small red mark of a YouTube item. */
export function YouTubeMark({ size = 12 }: { size?: number }) {
  return (
    <svg
      className="youtube-mark"
      width={size * 1.4}
      height={size}
      viewBox="0 0 14 10"
      aria-hidden
      focusable="false"
    >
      <rect width="14" height="10" rx="2.5" fill="#ff0033" />
      <path d="M5.5 2.8v4.4L9.3 5z" fill="#fff" />
    </svg>
  );
}
