export type ContentLayout = "flush" | "fixed" | "scroll";

/**
 * How the content area treats a page: Home fills it edge to edge, the two
 * media grids scroll themselves, every other page scrolls in padding.
 */
export function contentLayoutFor(pathname: string): ContentLayout {
  if (pathname === "/") return "flush";
  if (pathname === "/library" || pathname === "/youtube") return "fixed";
  return "scroll";
}
