// A VideoGrid that puts on the page only the rows near the visible part of
// its scrolling box; spacers above and below keep the full height, so the
// scroll bar and positions are those of the whole list.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { gridGeometry, rowsInView, GRID_GAP, type GridGeometry, type RowRange } from "./gridWindow";
import { VideoGrid } from "./VideoGrid";
import { ZONE_MARGIN_PX } from "./zone";

/** Items shown before the box has a size (and in a page without layout). */
const UNMEASURED_ITEMS = 48;

interface Layout {
  geometry: GridGeometry | null;
  range: RowRange;
}

const sameLayout = (a: Layout, b: Layout) =>
  a.geometry?.columns === b.geometry?.columns &&
  a.geometry?.rowPitch === b.geometry?.rowPitch &&
  a.range.first === b.range.first &&
  a.range.end === b.range.end;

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
  const [layout, setLayout] = useState<Layout>({ geometry: null, range: { first: 0, end: 0 } });
  const count = items.length;
  // A new list shows its visible band first and the rest of the preview zone
  // a frame later, so a filter change paints after a screen of cards.
  const [widened, setWidened] = useState<readonly T[] | null>(null);
  const margin = widened === items ? ZONE_MARGIN_PX : 0;
  useEffect(() => {
    const frame = requestAnimationFrame(() => setWidened(items));
    return () => cancelAnimationFrame(frame);
  }, [items]);

  const measure = useRef<() => void>(() => {});
  measure.current = () => {
    const outer = outerRef.current;
    if (!outer || !scroller) return;
    const geometry = gridGeometry(outer.clientWidth, minItemWidth);
    let range: RowRange = { first: 0, end: 0 };
    if (geometry) {
      const gridTop =
        outer.getBoundingClientRect().top -
        scroller.getBoundingClientRect().top +
        scroller.scrollTop;
      // Once widened, the whole preview zone is on the page, so cards in it can get ready.
      range = rowsInView(geometry, Math.ceil(count / geometry.columns), {
        scrollTop: scroller.scrollTop,
        height: scroller.clientHeight,
        gridTop,
        margin,
      });
    }
    const next = { geometry, range };
    setLayout((previous) => (sameLayout(previous, next) ? previous : next));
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

  const { geometry, range } = layout;
  if (!geometry) {
    return (
      <div ref={outerRef}>
        <VideoGrid minItemWidth={minItemWidth}>
          {items.slice(0, UNMEASURED_ITEMS).map((item, i) => render(item, i))}
        </VideoGrid>
      </div>
    );
  }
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
