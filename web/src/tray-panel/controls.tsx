// Small controls of the panel: delayed tooltips, thumbnails with the YouTube
// fallback, the play button and the volume pill.
import { Play, Square, Volume, Volume1, Volume2, VolumeX } from "lucide-react";
import {
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type ReactNode,
  type SyntheticEvent,
} from "react";

export const TOOLTIP_DELAY_MS = 700;

/** Shows its text after a delay while the child is hovered or focused. */
export function Tooltip({
  text,
  delay = TOOLTIP_DELAY_MS,
  forceOpen = false,
  children,
}: {
  text: string;
  delay?: number;
  forceOpen?: boolean;
  children: ReactNode;
}) {
  const [open, setOpen] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const stop = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => stop, []);
  const enter = () => {
    stop();
    if (delay <= 0) setOpen(true);
    else timer.current = setTimeout(() => setOpen(true), delay);
  };
  const leave = () => {
    stop();
    setOpen(false);
  };
  return (
    <span
      className="tp-tooltip-anchor"
      onPointerEnter={enter}
      onPointerLeave={leave}
      onFocus={enter}
      onBlur={leave}
    >
      {children}
      {open || forceOpen ? (
        <span role="tooltip" className="tp-tooltip">
          {text}
        </span>
      ) : null}
    </span>
  );
}

/**
 * YouTube's largest thumbnail is missing for some videos (it fails, or comes
 * back as a 120 px placeholder): the image is switched once to the smaller one.
 */
export function youtubeThumbnailFallback(event: SyntheticEvent<HTMLImageElement>): void {
  const img = event.currentTarget;
  const src = img.getAttribute("src") ?? "";
  if (!src.includes("/maxresdefault.jpg") || img.dataset.fallback) return;
  if (event.type === "load" && img.naturalWidth > 120) return;
  img.dataset.fallback = "1";
  img.src = src.replace("/maxresdefault.jpg", "/hqdefault.jpg");
}

export function Thumb({ url, className }: { url: string | null; className?: string }) {
  if (!url) return <span className={`tp-thumb tp-thumb--blank ${className ?? ""}`} />;
  return (
    <img
      className={`tp-thumb ${className ?? ""}`}
      src={url}
      alt=""
      draggable={false}
      onError={youtubeThumbnailFallback}
      onLoad={youtubeThumbnailFallback}
    />
  );
}

export function PlayButton({
  active,
  disabled,
  shortcutText,
  onPress,
}: {
  active: boolean;
  disabled: boolean;
  shortcutText: string;
  onPress: () => void;
}) {
  const label = active ? "Stop wallpaper" : "Apply wallpaper";
  const Icon = active ? Square : Play;
  return (
    <Tooltip text={shortcutText ? `${label}  ${shortcutText}` : label}>
      <button
        type="button"
        className="tp-play"
        aria-label={label}
        disabled={disabled}
        onClick={onPress}
      >
        <Icon size={22} aria-hidden fill="currentColor" />
      </button>
    </Tooltip>
  );
}

function VolumeIcon({ muted, volume }: { muted: boolean; volume: number }) {
  if (muted) return <VolumeX size={18} aria-hidden />;
  if (volume === 0) return <Volume size={18} aria-hidden />;
  return volume < 0.5 ? <Volume1 size={18} aria-hidden /> : <Volume2 size={18} aria-hidden />;
}

export function VolumeControl({
  enabled,
  muted,
  volume,
  opensRight,
  shortcutText,
  onToggleMute,
  onVolume,
}: {
  enabled: boolean;
  muted: boolean;
  volume: number;
  opensRight: boolean;
  shortcutText: string;
  onToggleMute: () => void;
  onVolume: (value: number) => void;
}) {
  const [shown, setShown] = useState(muted ? 0 : Math.round(volume * 100));
  const [hovered, setHovered] = useState(false);
  const [dragging, setDragging] = useState(false);
  const [silentHint, setSilentHint] = useState(false);
  const [bubbleLeft, setBubbleLeft] = useState(0);
  const controlRef = useRef<HTMLDivElement>(null);
  const sliderRef = useRef<HTMLInputElement>(null);

  // A new volume (or mute) in the state is what the control shows.
  useEffect(() => {
    setShown(muted ? 0 : Math.round(volume * 100));
  }, [muted, volume]);

  useEffect(() => {
    if (!dragging) return;
    const up = () => setDragging(false);
    window.addEventListener("pointerup", up);
    return () => window.removeEventListener("pointerup", up);
  }, [dragging]);

  const open = enabled && (hovered || dragging);
  useLayoutEffect(() => {
    const slider = sliderRef.current;
    const control = controlRef.current;
    if (!open || !slider || !control) return;
    const measure = () => {
      const s = slider.getBoundingClientRect();
      const c = control.getBoundingClientRect();
      setBubbleLeft(s.left - c.left + 6 + (shown / 100) * (s.width - 12));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(slider);
    return () => observer.disconnect();
  }, [open, shown]);

  if (!enabled) {
    return (
      <span
        className="tp-tooltip-anchor"
        onPointerEnter={() => setSilentHint(true)}
        onPointerLeave={() => setSilentHint(false)}
      >
        <button
          type="button"
          className="tp-round tp-volume--silent"
          aria-label="Silent"
          aria-disabled="true"
          onFocus={() => setSilentHint(true)}
          onBlur={() => setSilentHint(false)}
        >
          <VolumeIcon muted={muted} volume={volume} />
        </button>
        {silentHint ? (
          <span role="tooltip" className="tp-tooltip">
            Silent
          </span>
        ) : null}
      </span>
    );
  }

  const label = muted ? "Unmute" : "Mute";
  return (
    <div
      ref={controlRef}
      className="tp-volume"
      data-open={open ? "" : undefined}
      data-side={opensRight ? "right" : "left"}
      onPointerEnter={() => setHovered(true)}
      onPointerLeave={() => setHovered(false)}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
    >
      <Tooltip text={shortcutText ? `${label}  ${shortcutText}` : label}>
        <button type="button" className="tp-round" aria-label={label} onClick={onToggleMute}>
          <VolumeIcon muted={muted} volume={volume} />
        </button>
      </Tooltip>
      {open ? (
        <>
          <input
            ref={sliderRef}
            className="tp-volume__slider"
            type="range"
            role="slider"
            min={0}
            max={100}
            step={1}
            value={shown}
            aria-label="Volume"
            onPointerDown={() => setDragging(true)}
            onChange={(e) => {
              const value = Number(e.currentTarget.value);
              setShown(value);
              onVolume(value / 100);
            }}
          />
          <span className="tp-volume__bubble" style={{ left: bubbleLeft }}>
            {shown}
          </span>
        </>
      ) : null}
    </div>
  );
}
