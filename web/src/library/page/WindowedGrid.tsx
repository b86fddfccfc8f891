// A VideoGrid that puts on the page only the rows near the visible part of
// its scrolling box; spacers above and below keep the full height, so the
// scroll bar and positions are those of the whole list.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { gridGeometry, rowsInView, GRID_GAP, type GridGeometry, type RowRange } from "./gridWindow";
import { VideoGrid } from "./VideoGrid";
import { ZONE_MARGIN_PX } from "./zone";

/** Items shown before the box has a size (in a page without layout). */
const UNMEASURED_ITEMS = 48;

/** Where the grid lies in its scrolling box, as last measured. */
interface Layout {
  geometry: GridGeometry | null;
  scrollTop: number;
  height: number;
  /** The grid's top edge in the box's scrolled content. */
  gridTop: number;
}

const NO_RANGE: RowRange = { first: 0, end: 0 };
const sameRange = (a: RowRange, b: RowRange) => a.first === b.first && a.end === b.end;

function rangeOf(layout: Layout, count: number, margin: number): RowRange {
  const { geometry } = layout;
  if (!geometry) return NO_RANGE;
  return rowsInView(geometry, Math.ceil(count / geometry.columns), { ...layout, margin });
}

export function WindowedGrid<T>({
  items,
  scroller,
  minItemWidth = 240,
  render,
}: {
  items: readonly T[];
  /** The scrolling box the grid lies in. */
  scroller: HTMLElement | null;
  minItemWidth?: number;
  render(item: T, index: number): ReactNode;
}) {
  const outerRef = useRef<HTMLDivElement>(null);
  const [layout, setLayout] = useState<Layout | null>(null);
  const count = items.length;
  // A new list shows its visible band first; the rest of the preview zone
  // follows a row per frame, so no frame waits for a whole zone of new cards.
  const [widening, setWidening] = useState<{ items: readonly T[]; margin: number } | null>(null);
  const margin = widening?.items === items ? widening.margin : 0;
  const step = layout?.geometry?.rowPitch ?? 0;
  useEffect(() => {
    if (step <= 0 || margin >= ZONE_MARGIN_PX) return;
    const frame = requestAnimationFrame(() =>
      setWidening({ items, margin: Math.min(ZONE_MARGIN_PX, margin + step) }),
    );
    return () => cancelAnimationFrame(frame);
  }, [items, margin, step]);

  const measure = useRef<() => void>(() => {});
  measure.current = () => {
    const outer = outerRef.current;
    if (!outer || !scroller) return;
    const next: Layout = {
      geometry: gridGeometry(outer.clientWidth, minItemWidth),
      scrollTop: scroller.scrollTop,
      height: scroller.clientHeight,
      gridTop:
        outer.getBoundingClientRect().top -
        scroller.getBoundingClientRect().top +
        scroller.scrollTop,
    };
    // A scroll that keeps the same rows on the page renders nothing.
    setLayout((previous) =>
      previous !== null &&
      previous.geometry?.columns === next.geometry?.columns &&
      previous.geometry?.rowPitch === next.geometry?.rowPitch &&
      sameRange(rangeOf(previous, count, margin), rangeOf(next, count, margin))
        ? previous
        : next,
    );
  };

  // Before paint, so the first screen shows its cards in their places.
  useLayoutEffect(() => measure.current(), [count, scroller, minItemWidth, margin]);

  useEffect(() => {
    const outer = outerRef.current;
    if (!scroller || !outer) return;
    let frame: number | null = null;
    const onScroll = () => {
      if (frame !== null) return;
      frame = requestAnimationFrame(() => {
        frame = null;
        measure.current();
      });
    };
    scroller.addEventListener("scroll", onScroll, { passive: true });
    const resize =
      typeof ResizeObserver === "undefined" ? null : new ResizeObserver(() => measure.current());
    resize?.observe(scroller);
    resize?.observe(outer);
    return () => {
      scroller.removeEventListener("scroll", onScroll);
      resize?.disconnect();
      if (frame !== null) cancelAnimationFrame(frame);
    };
  }, [scroller]);

  // The scrolling box comes with the first commit: nothing to show before it.
  if (!layout) return <div ref={outerRef} />;
  const { geometry } = layout;
  if (!geometry) {
    return (
      <div ref={outerRef}>
        <VideoGrid minItemWidth={minItemWidth}>
          {items.slice(0, UNMEASURED_ITEMS).map((item, i) => render(item, i))}
        </VideoGrid>
      </div>
    );
  }
  // The rows follow the list and margin of this render, not those of the last measure.
  const range = rangeOf(layout, count, margin);
  const rows = Math.ceil(count / geometry.columns);
  const firstIndex = range.first * geometry.columns;
  const endIndex = Math.min(count, range.end * geometry.columns);
  const height = Math.max(0, rows * geometry.rowPitch - GRID_GAP);
  return (
    <div
      ref={outerRef}
      style={{ boxSizing: "border-box", height, paddingTop: range.first * geometry.rowPitch }}
    >
      <VideoGrid minItemWidth={minItemWidth}>
        {items.slice(firstIndex, endIndex).map((item, i) => render(item, firstIndex + i))}
      </VideoGrid>
    </div>
  );
}
