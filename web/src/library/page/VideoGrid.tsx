import type { CSSProperties, ReactNode } from "react";
import "./library.css";

/** A grid of cards whose columns fill the width, each at least minItemWidth wide (two at the least). */
export function VideoGrid({
  children,
  minItemWidth = 240,
  className,
  columnClassName,
}: {
  children: ReactNode;
  minItemWidth?: number;
  className?: string;
  columnClassName?: string;
}) {
  const style: CSSProperties | undefined = columnClassName
    ? undefined
    : {
        gridTemplateColumns: `repeat(auto-fill, minmax(min(${minItemWidth}px, calc(50% - 12px)), 1fr))`,
      };
  const classes = ["video-grid", columnClassName, className].filter(Boolean).join(" ");
  return (
    <div className={classes} style={style}>
      {children}
    </div>
  );
}
