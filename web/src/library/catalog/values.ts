// The value sets of the catalog's descriptive fields, with the labels and
// icons the pages show. A value outside a set is shown as its text, no icon.
import {
  Bot,
  Clock,
  Cloud,
  CloudRain,
  Coffee,
  Droplet,
  Film,
  Flame,
  Leaf,
  Moon,
  MoonStar,
  Mountain,
  Snowflake,
  Sprout,
  Sun,
  Sunrise,
  Sunset,
  TreePine,
  WavesHorizontal,
  Zap,
  type LucideIcon,
} from "lucide-react";

export interface CatalogValue {
  value: string;
  label: string;
  icon: LucideIcon;
}

const capitalised = (value: string) => value.charAt(0).toUpperCase() + value.slice(1);

export const placeValues: readonly CatalogValue[] = (
  [
    ["water", Droplet],
    ["forest", TreePine],
    ["mountain", Mountain],
    ["field", Sprout],
    ["fire", Flame],
    ["sky", Cloud],
    ["snow", Snowflake],
  ] as const
).map(([value, icon]) => ({ value, label: capitalised(value), icon }));

export const moodValues: readonly CatalogValue[] = (
  [
    ["calm", WavesHorizontal],
    ["dynamic", Zap],
    ["cozy", Coffee],
    ["dreamy", MoonStar],
    ["fresh", Leaf],
    ["melancholic", CloudRain],
  ] as const
).map(([value, icon]) => ({ value, label: value, icon }));

export const timeOfDayValues: readonly CatalogValue[] = [
  { value: "morning", label: "Morning", icon: Sunrise },
  { value: "day", label: "Daytime", icon: Sun },
  { value: "evening", label: "Evening", icon: Sunset },
  { value: "night", label: "Night", icon: Moon },
  { value: "any", label: "Any time", icon: Clock },
];

export const qualityValues: readonly CatalogValue[] = [
  { value: "real", label: "Real footage", icon: Film },
  { value: "ai-generated", label: "AI Generated", icon: Bot },
];

/** The entry of a value, or its text with no icon when the set lacks it. */
export function describeValue(
  set: readonly CatalogValue[],
  value: string,
): { value: string; label: string; icon: LucideIcon | null } {
  return set.find((entry) => entry.value === value) ?? { value, label: value, icon: null };
}
