import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { stubBoxLayout } from "../testing/layout";
import { WindowedGrid } from "./WindowedGrid";

// 3 columns of 320 x 180 px, rows every 200 px; the grid starts 40 px below
// the top of the box's content.
const WIDTH = 1000;
const HEIGHT = 600;
const items = Array.from({ length: 5000 }, (_, i) => `item ${i}`);

let scroller: HTMLDivElement;

beforeEach(() => {
  stubBoxLayout({ width: WIDTH, height: HEIGHT, contentTop: 40, scroller: () => scroller });
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((run) => {
    run(0);
    return 1;
  });
  scroller = document.createElement("div");
  document.body.append(scroller);
});

afterEach(() => {
  scroller.remove();
  vi.restoreAllMocks();
});

const grid = (list: readonly string[]) => (
  <WindowedGrid
    items={list}
    scroller={scroller}
    render={(item, index) => (
      <div key={item} className="cell" data-index={index}>
        {item}
      </div>
    )}
  />
);

function renderGrid(list: readonly string[]) {
  return render(grid(list), { container: scroller.appendChild(document.createElement("div")) });
}

const shownIndexes = () =>
  [...document.querySelectorAll(".cell")].map((cell) => Number(cell.getAttribute("data-index")));

describe("WindowedGrid", () => {
  it("puts only the rows near the visible band on the page, keeping the full height", () => {
    renderGrid(items);
    const shown = shownIndexes();
    // Rows down to 1200 px below the 600 px box, the grid 40 px down: 9 rows of 3.
    expect(shown).toEqual(Array.from({ length: 27 }, (_, i) => i));
    const spacer = scroller.firstElementChild!.firstElementChild as HTMLElement;
    expect(parseFloat(spacer.style.height)).toBe(1667 * 200 - 20);
  });

  it("follows the scrolling with the right items in the right rows", () => {
    renderGrid(items);
    act(() => {
      scroller.scrollTop = 200 * 1000;
      scroller.dispatchEvent(new Event("scroll"));
    });
    const shown = shownIndexes();
    const spacer = scroller.firstElementChild!.firstElementChild as HTMLElement;
    const firstRow = shown[0] / 3;
    expect(Number.isInteger(firstRow)).toBe(true);
    expect(parseFloat(spacer.style.paddingTop)).toBe(firstRow * 200);
    // The band (rows 999.8 to 1002.8) and 1200 px on both sides.
    expect(firstRow).toBe(993);
    expect(shown[shown.length - 1]).toBe(1008 * 3 + 2);
    expect(screen.getByText("item 3000")).toHaveAttribute("data-index", "3000");
  });

  it("paints a new list's visible band first and the rest of the zone a row per frame", () => {
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((run) => frames.push(run));
    const runFrame = () => act(() => frames.splice(0).forEach((run) => run(0)));
    const { rerender } = renderGrid(items);
    // 600 px box, grid 40 px down: rows 0 to 2.
    const counts = [shownIndexes().length];
    while (frames.length > 0) {
      runFrame();
      counts.push(shownIndexes().length);
    }
    // One row of 3 more per frame until the zone's 1200 px are on the page.
    expect(counts).toEqual([9, 12, 15, 18, 21, 24, 27]);

    // A filter's new list starts again from its visible band.
    rerender(grid(items.slice(1)));
    expect(shownIndexes()).toHaveLength(9);
    while (frames.length > 0) runFrame();
    expect(shownIndexes()).toHaveLength(27);
  });

  it("shows a short list whole and a list that shrinks from the start", () => {
    const { rerender } = renderGrid(items);
    act(() => {
      scroller.scrollTop = 200 * 1000;
      scroller.dispatchEvent(new Event("scroll"));
    });
    // A filter leaves four items; the box's scroll position falls back to the top.
    scroller.scrollTop = 0;
    rerender(grid(items.slice(0, 4)));
    expect(shownIndexes()).toEqual([0, 1, 2, 3]);
  });
});
