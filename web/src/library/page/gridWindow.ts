// Which rows of a long card grid are on the page: those near the visible
// part of its scrolling box. The geometry follows the grid's own column rule,
// so the rows put in place are the rows the browser would have laid out.

export const GRID_GAP = 20;
/** Cards are 16:9 tiles. */
const ASPECT = 9 / 16;

export interface GridGeometry {
  columns: number;
  /** Card height plus the gap: the distance from one row's top to the next. */
  rowPitch: number;
}

/** Columns of "repeat(auto-fill, minmax(min(Wpx, calc(50% - 12px)), 1fr))" at this width. */
export function gridGeometry(width: number, minItemWidth: number): GridGeometry | null {
  if (!(width > 0)) return null;
  const track = Math.min(minItemWidth, width / 2 - 12);
  const columns = track > 0 ? Math.max(1, Math.floor((width + GRID_GAP) / (track + GRID_GAP))) : 1;
  const columnWidth = (width - GRID_GAP * (columns - 1)) / columns;
  return { columns, rowPitch: columnWidth * ASPECT + GRID_GAP };
}

export interface RowRange {
  /** First row on the page. */
  first: number;
  /** One past the last row on the page. */
  end: number;
}

/**
 * Rows that touch the visible band of the scrolling box widened by the margin
 * on both sides. gridTop is the grid's top edge in the box's scrolled content.
 */
export function rowsInView(
  geometry: GridGeometry,
  rows: number,
  view: { scrollTop: number; height: number; gridTop: number; margin: number },
): RowRange {
  const top = view.scrollTop - view.gridTop - view.margin;
  const bottom = view.scrollTop - view.gridTop + view.height + view.margin;
  const first = Math.min(rows, Math.max(0, Math.floor(top / geometry.rowPitch)));
  const end = Math.min(rows, Math.max(first, Math.ceil(bottom / geometry.rowPitch)));
  return { first, end };
}
