// The two YouTube slots as the wallpaper page renders them: one slot object
// per page, its state read through React, and the layers that show it.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { youtubeThumbnailUrl } from "../../shared/youtube/hosts";
import {
  CROSSFADE_MS,
  YouTubeSlots,
  type SlotCallbacks,
  type SlotName,
  type YouTubeSlot,
} from "./YouTubeSlots";

/** One slot object for the page's life; the callbacks are always the latest given. */
export function useYouTubeSlots(callbacks: () => SlotCallbacks) {
  const latest = useRef(callbacks);
  latest.current = callbacks;
  const [slots] = useState(() => new YouTubeSlots(() => latest.current()));
  useEffect(() => () => slots.dispose(), [slots]);
  const view = useSyncExternalStore(slots.subscribe, slots.snapshot);
  return { slots, slotA: view.a, slotB: view.b };
}

const FADE = `opacity ${CROSSFADE_MS}ms ease-in-out`;
const COVER = { position: "fixed", inset: 0, width: "100%", height: "100%" } as const;

function SlotLayer({
  name,
  slot,
  slots,
}: {
  name: SlotName;
  slot: YouTubeSlot;
  slots: YouTubeSlots;
}) {
  return (
    <div
      data-youtube-slot={name}
      data-phase={slot.phase}
      style={{
        ...COVER,
        opacity: slot.opacity,
        transition: FADE,
        zIndex: 1,
        pointerEvents: "none",
      }}
    >
      {slot.videoId ? (
        <img
          alt=""
          src={youtubeThumbnailUrl(slot.videoId)}
          style={{
            ...COVER,
            objectFit: "cover",
            opacity: slot.phase === "thumbnail" ? 1 : 0,
            transition: FADE,
          }}
        />
      ) : null}
      {slot.embedUrl ? (
        <iframe
          ref={(frame) => slots.setFrame(name, frame)}
          src={slot.embedUrl}
          title={name === "a" ? "YouTube Wallpaper A" : "YouTube Wallpaper B"}
          allow="autoplay; encrypted-media; gyroscope; accelerometer; picture-in-picture"
          referrerPolicy="origin"
          tabIndex={-1}
          onLoad={(event) => {
            slots.handleIframeLoad(name);
            event.currentTarget.contentWindow?.postMessage(
              JSON.stringify({ event: "listening" }),
              "*",
            );
          }}
          style={{
            ...COVER,
            border: 0,
            pointerEvents: "none",
            opacity: slot.phase === "playing" ? 1 : 0,
            transition: FADE,
          }}
        />
      ) : null}
    </div>
  );
}

/** The slots that are not idle, above the page's video elements. */
export function YouTubeLayers({
  slots,
  slotA,
  slotB,
}: {
  slots: YouTubeSlots;
  slotA: YouTubeSlot;
  slotB: YouTubeSlot;
}) {
  return (
    <>
      {slotA.phase !== "idle" ? <SlotLayer name="a" slot={slotA} slots={slots} /> : null}
      {slotB.phase !== "idle" ? <SlotLayer name="b" slot={slotB} slots={slots} /> : null}
    </>
  );
}
