// The period of the day of a clock time (or of now) as a small tile.
import { Moon, Sun, Sunrise, type LucideIcon } from "lucide-react";
import { locationSource } from "../engine/hooks";
import { currentPeriod, periodAtTime, periodLabels, type Period } from "../engine/timeOfDay";

const periodIcons: Readonly<Record<Period, LucideIcon>> = {
  morning: Sun,
  day: Sun,
  evening: Sunrise,
  night: Moon,
};

const sizes = { small: [40, 18], medium: [56, 24], large: [64, 28] } as const;

export function PeriodBadge({
  time,
  size = "medium",
}: {
  time?: string;
  size?: keyof typeof sizes;
}) {
  const location = locationSource.location();
  const period = time === undefined ? currentPeriod(location) : periodAtTime(location, time);
  const Icon = periodIcons[period];
  const [box, icon] = sizes[size];
  return (
    <span
      className={`period-badge period-badge--${period}`}
      data-period={period}
      style={{ width: box, height: box }}
      title={periodLabels[period]}
    >
      <Icon size={icon} aria-hidden />
    </span>
  );
}
