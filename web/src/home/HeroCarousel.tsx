// The Home page's hero: catalog videos stacked full-bleed, one shown at a
// time, moving on by itself unless the user rests on it.
import { ChevronRight } from "lucide-react";
import { useEffect, useRef, type ReactNode } from "react";
import { placeholderSunriseUrl } from "../assets/media";
import type { CatalogVideo } from "../library/catalog/types";
import { useReducedMotion } from "../library/preview/useReducedMotion";
import { usePageVisible } from "../shared/usePageVisible";
import { AUTO_ADVANCE_MS, nextSlideIndex, visibleSlideIndex } from "./model";

export function HeroCarousel({
  slides,
  index,
  onIndexChange,
  onPreview,
  aside,
}: {
  slides: readonly CatalogVideo[];
  index: number;
  onIndexChange(index: number): void;
  onPreview(index: number): void;
  aside: ReactNode;
}) {
  const reducedMotion = useReducedMotion();
  // Nobody sees a hidden window's slides change: the timer waits for it.
  const pageVisible = usePageVisible();
  const paused = useRef(false);
  const active = visibleSlideIndex(index, slides.length);
  const count = slides.length;

  // A fresh timer whenever the slide or the count changes, so a slide
  // picked by hand stays its full time.
  const advance = useRef(onIndexChange);
  advance.current = onIndexChange;
  useEffect(() => {
    if (reducedMotion || count <= 1 || !pageVisible) return;
    const timer = setInterval(() => {
      if (!paused.current) advance.current(nextSlideIndex(active, count));
    }, AUTO_ADVANCE_MS);
    return () => clearInterval(timer);
  }, [active, count, reducedMotion, pageVisible]);

  const slide = slides[active];
  if (!slide) return null;
  const pause = (on: boolean) => () => {
    paused.current = on;
  };
  return (
    <section
      className="hero"
      aria-label="Featured videos"
      data-reduced-motion={reducedMotion || undefined}
      onPointerEnter={pause(true)}
      onPointerLeave={pause(false)}
      onFocus={pause(true)}
      onBlur={pause(false)}
    >
      {slides.map((video, i) => (
        <div key={video.id} className="hero__slide" data-active={i === active || undefined}>
          <img
            className="hero__image"
            src={video.thumbnailPath || placeholderSunriseUrl}
            alt=""
            draggable={false}
          />
        </div>
      ))}
      <div className="hero__shade" />
      <div className="hero__content">
        <div className="hero__text">
          {slides.map((video, i) => (
            <div
              key={video.id}
              className="hero__caption"
              data-active={i === active || undefined}
              aria-hidden={i !== active}
            >
              <h2 className="hero__title">{video.title}</h2>
              <p className="hero__description">{video.description}</p>
            </div>
          ))}
          <button type="button" className="hero__preview" onClick={() => onPreview(active)}>
            Preview <ChevronRight size={14} aria-hidden />
          </button>
          {count > 1 ? (
            <div className="hero__dots">
              {slides.map((video, i) => (
                <button
                  key={video.id}
                  type="button"
                  className="hero__dot"
                  aria-label={`Show ${video.title}`}
                  aria-current={i === active || undefined}
                  data-active={i === active || undefined}
                  onClick={() => onIndexChange(i)}
                />
              ))}
            </div>
          ) : null}
        </div>
        <div className="hero__aside">{aside}</div>
      </div>
    </section>
  );
}
