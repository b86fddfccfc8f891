// A thin seek bar whose thumb moves smoothly between progress reports.
import { useAtomValue } from "jotai";
import { type PointerEvent as ReactPointerEvent, useEffect, useRef, useState } from "react";
import { wallpaperActiveAtom } from "../wallpaper/state";
import { ProgressClock } from "./progressClock";
import { playbackCurrentTimeAtom, playbackDurationAtom } from "./state";
import "./progressBar.css";

export interface ProgressBarProps {
  onSeek: (seconds: number) => void;
  seekGracePeriod?: number;
  currentTime?: number;
  duration?: number;
  isPlaying?: boolean;
  layout?: "edge" | "inline";
}

const clamp01 = (value: number) => Math.min(1, Math.max(0, value));

export function ProgressBar({
  onSeek,
  seekGracePeriod = 500,
  currentTime,
  duration,
  isPlaying,
  layout = "edge",
}: ProgressBarProps) {
  const sharedTime = useAtomValue(playbackCurrentTimeAtom);
  const sharedDuration = useAtomValue(playbackDurationAtom);
  const wallpaperActive = useAtomValue(wallpaperActiveAtom);
  const time = currentTime ?? sharedTime;
  const total = duration ?? sharedDuration;
  const playing = isPlaying ?? wallpaperActive;

  const [clock] = useState(() => new ProgressClock(performance.now(), playing, seekGracePeriod));
  const [dragging, setDragging] = useState(false);
  const [hovering, setHovering] = useState(false);
  const barRef = useRef<HTMLDivElement>(null);
  const fillRef = useRef<HTMLDivElement>(null);
  const thumbRef = useRef<HTMLDivElement>(null);

  useEffect(() => clock.setPlaying(playing, performance.now()), [clock, playing]);
  useEffect(() => clock.report(time, performance.now()), [clock, time]);

  const paint = (fraction: number) => {
    const percent = `${fraction * 100}%`;
    if (fillRef.current) fillRef.current.style.width = percent;
    if (thumbRef.current) thumbRef.current.style.left = percent;
  };

  useEffect(() => {
    if (dragging) return;
    let frame = requestAnimationFrame(function step() {
      paint(clock.fraction(total, performance.now()));
      frame = requestAnimationFrame(step);
    });
    return () => cancelAnimationFrame(frame);
  }, [clock, total, dragging]);

  const fractionAt = (clientX: number) => {
    const rect = barRef.current?.getBoundingClientRect();
    if (!rect || rect.width <= 0) return 0;
    return clamp01((clientX - rect.left) / rect.width);
  };

  const seekTo = (seconds: number) => {
    clock.seek(seconds, performance.now());
    onSeek(seconds);
  };

  const onPointerDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (!(total > 0)) return;
    event.preventDefault();
    setDragging(true);
    paint(fractionAt(event.clientX));
    const move = (e: PointerEvent) => paint(fractionAt(e.clientX));
    const up = (e: PointerEvent) => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      seekTo(fractionAt(e.clientX) * total);
      setDragging(false);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  return (
    <div
      ref={barRef}
      className="progress-bar-container"
      data-layout={layout}
      data-hovering={hovering || dragging ? "" : undefined}
      onPointerEnter={() => setHovering(true)}
      onPointerLeave={() => setHovering(false)}
      onPointerDown={onPointerDown}
      onClick={(event) => {
        if (total > 0) seekTo(fractionAt(event.clientX) * total);
      }}
    >
      <div className="progress-bar-track">
        <div ref={fillRef} className="progress-bar-fill" />
      </div>
      <div ref={thumbRef} className="progress-bar-thumb" />
    </div>
  );
}
