// The zone around the visible part of a scrolling list in which cards get
// ready: one observer for all cards of the list.
import { createContext, useContext, useMemo, type ReactNode } from "react";

/** Tells a card when it enters (with its top edge in the viewport) or leaves the zone. */
export type ZoneWatch = (
  element: Element,
  onChange: (inZone: boolean, top: number) => void,
) => () => void;

/** How far above and below the visible area the zone reaches. */
export const ZONE_MARGIN_PX = 1200;
export const ZONE_MARGIN = `${ZONE_MARGIN_PX}px 0px`;

const noZone: ZoneWatch = () => () => {};

const ZoneContext = createContext<ZoneWatch>(noZone);

export function useZoneWatch(): ZoneWatch {
  return useContext(ZoneContext);
}

function observerZone(root: Element | null): ZoneWatch {
  if (typeof IntersectionObserver === "undefined") return noZone;
  const handlers = new Map<Element, (inZone: boolean, top: number) => void>();
  const observer = new IntersectionObserver(
    (entries) => {
      for (const entry of entries)
        handlers.get(entry.target)?.(entry.isIntersecting, entry.boundingClientRect.top);
    },
    { root, rootMargin: ZONE_MARGIN },
  );
  return (element, onChange) => {
    handlers.set(element, onChange);
    observer.observe(element);
    return () => {
      observer.unobserve(element);
      handlers.delete(element);
    };
  };
}

/** Cards below get the zone of this scrolling element (the viewport while it is null). */
export function ZoneProvider({
  root,
  watch,
  children,
}: {
  root: Element | null;
  watch?: ZoneWatch;
  children: ReactNode;
}) {
  // Made during the render, so the first cards already watch the right zone
  // instead of being rendered again when it comes.
  const made = useMemo(() => (watch ? noZone : observerZone(root)), [root, watch]);
  return <ZoneContext.Provider value={watch ?? made}>{children}</ZoneContext.Provider>;
}
