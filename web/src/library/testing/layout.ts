// jsdom lays nothing out: a scrolling box and what lies in it get a size here.
import { vi } from "vitest";

/**
 * Every element is `width` x `height` (client size); the scrolling box sits at
 * the top of the viewport and every other element starts `contentTop` px into
 * the box's scrolled content.
 */
export function stubBoxLayout({
  width,
  height,
  contentTop,
  scroller,
}: {
  width: number;
  height: number;
  contentTop: number;
  scroller(): Element | null;
}) {
  vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(width);
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(height);
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (
    this: HTMLElement,
  ) {
    const box = scroller();
    const top = this === box ? 0 : contentTop - (box?.scrollTop ?? 0);
    return { top, left: 0, width, height: 0, bottom: top, right: width } as DOMRect;
  });
}
