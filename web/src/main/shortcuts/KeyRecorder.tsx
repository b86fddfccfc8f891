// The button that records a new chord for one action.
import { useAtom, useSetAtom } from "jotai";
import { X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import {
  acceleratorFromKeyEvent,
  findShortcutConflict,
  formatAccelerator,
  type DisplayPlatform,
} from "./accelerator";
import {
  shortcutLabel,
  shortcutMapAtom,
  shortcutRecordingAtom,
  type ShortcutActionId,
} from "./table";

export function KeyRecorder({
  actionId,
  platform,
}: {
  actionId: ShortcutActionId;
  platform: DisplayPlatform;
}) {
  const [map, setMap] = useAtom(shortcutMapAtom);
  const setRecordingCount = useSetAtom(shortcutRecordingAtom);
  const [recording, setRecording] = useState(false);
  const [conflict, setConflict] = useState<string | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const accelerator = map[actionId] ?? "";

  const assign = (value: string) => setMap((previous) => ({ ...previous, [actionId]: value }));

  // Registered chords rest while recording, so the keys reach this page.
  useEffect(() => {
    if (!recording) return;
    setRecordingCount((n) => n + 1);
    return () => setRecordingCount((n) => n - 1);
  }, [recording, setRecordingCount]);

  useEffect(() => {
    if (!recording) return;
    const onKey = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopPropagation();
      if (event.key === "Escape") return setRecording(false);
      if (event.key === "Backspace") {
        assign("");
        return setRecording(false);
      }
      const next = acceleratorFromKeyEvent(event, platform);
      if (!next) return;
      const other = findShortcutConflict(map, actionId, next, platform);
      if (other) {
        setConflict(`Conflicts with ${shortcutLabel(other)}`);
        return;
      }
      setConflict(null);
      assign(next);
      setRecording(false);
    };
    const onMouseDown = (event: MouseEvent) => {
      if (!button.current?.contains(event.target as Node)) setRecording(false);
    };
    window.addEventListener("keydown", onKey, true);
    document.addEventListener("mousedown", onMouseDown, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      document.removeEventListener("mousedown", onMouseDown, true);
    };
  });

  const text = recording
    ? "Press keys..."
    : accelerator
      ? formatAccelerator(accelerator, platform)
      : "Not set";
  const style = recording ? "key-recorder--recording" : accelerator ? "" : "key-recorder--unset";
  return (
    <div className="key-recorder-cell">
      <div className="key-recorder-line">
        {accelerator && !recording ? (
          <button
            type="button"
            className="key-recorder__clear"
            aria-label="Clear shortcut"
            onClick={() => assign("")}
          >
            <X size={12} aria-hidden />
          </button>
        ) : null}
        <button
          ref={button}
          type="button"
          className={`key-recorder ${style}`}
          data-action={actionId}
          onClick={() => {
            setConflict(null);
            setRecording(true);
          }}
        >
          {text}
        </button>
      </div>
      {conflict ? <span className="key-recorder__conflict">{conflict}</span> : null}
    </div>
  );
}
