// The overlay window's page: transparent over the native player's picture,
// with the spinner, the hints, the Escape hold bar and, for YouTube, the embed.
import { useEffect, useMemo, useRef, useSyncExternalStore, type CSSProperties } from "react";
import { useDetachedAudioCrossfade } from "../shared/audio/useDetachedAudioCrossfade";
import { readBypassShortcutText } from "../shared/bypassShortcut";
import { isInAppShell } from "../shared/settings/storage";
import { ESC_HOLD_MS, OverlayPage, stepOutHintText, type OverlayViewState } from "./OverlayPage";

const CONTENT_EASE = "cubic-bezier(0.22, 1, 0.36, 1)";

function prefersReducedMotion(): boolean {
  return (
    typeof window.matchMedia === "function" &&
    window.matchMedia("(prefers-reduced-motion: reduce)").matches
  );
}

const rootStyle = (bypass: boolean): CSSProperties => ({
  position: "fixed",
  inset: 0,
  background: "transparent",
  overflow: "hidden",
  userSelect: "none",
  outline: "none",
  cursor: bypass ? "default" : "none",
});

const contentStyle = (view: OverlayViewState): CSSProperties => {
  const ms = view.revealed ? view.enterMs : view.exitMs;
  return {
    position: "absolute",
    inset: 0,
    opacity: view.revealed ? 1 : 0,
    transform: view.revealed ? "scale(1)" : "scale(1.018)",
    transition: `opacity ${ms}ms linear, transform ${ms}ms ${CONTENT_EASE}`,
  };
};

const pillStyle: CSSProperties = {
  position: "absolute",
  left: "50%",
  top: "50%",
  transform: "translate(-50%, -50%)",
  pointerEvents: "none",
  display: "flex",
  alignItems: "center",
  gap: 10,
  padding: "12px 18px",
  borderRadius: 999,
  background: "rgba(6, 10, 18, 0.42)",
  backdropFilter: "blur(14px)",
  boxShadow: "0 12px 32px rgba(0,0,0,0.18)",
  color: "white",
  font: "12px system-ui",
};

const ringStyle: CSSProperties = {
  width: 16,
  height: 16,
  boxSizing: "border-box",
  borderRadius: "50%",
  border: "2px solid rgba(255,255,255,0.22)",
  borderTopColor: "rgba(255,255,255,0.92)",
  animation: "overlay-spin 780ms linear infinite",
};

const bottomStyle: CSSProperties = {
  position: "absolute",
  left: "50%",
  bottom: 40,
  transform: "translateX(-50%)",
  pointerEvents: "none",
  display: "flex",
  flexDirection: "column",
  alignItems: "center",
  font: "12px system-ui",
  color: "rgba(255,255,255,0.85)",
};

const hintStyle = (fadeInMs: number): CSSProperties => ({
  padding: "6px 14px",
  borderRadius: 8,
  background: "rgba(0,0,0,0.35)",
  backdropFilter: "blur(8px)",
  textAlign: "center",
  animation: `overlay-fade-in ${fadeInMs}ms ease-out`,
});

function Hint({
  fadeInMs,
  shortcut,
  fadeOut,
}: {
  fadeInMs: number;
  shortcut: string;
  fadeOut?: boolean;
}) {
  const style: CSSProperties = fadeOut
    ? {
        ...hintStyle(fadeInMs),
        animation: `overlay-fade-in ${fadeInMs}ms ease-out, overlay-fade-out 500ms ease-in 4500ms forwards`,
      }
    : hintStyle(fadeInMs);
  return (
    <div style={style} data-testid="overlay-hint">
      <div>Hold ESC to exit</div>
      <div style={{ opacity: 0.78 }}>{stepOutHintText(shortcut)}</div>
    </div>
  );
}

const KEYFRAMES = `
@keyframes overlay-spin { to { transform: rotate(360deg); } }
@keyframes overlay-fade-in { from { opacity: 0; } to { opacity: 1; } }
@keyframes overlay-fade-out { to { opacity: 0; } }
@keyframes overlay-hold { from { width: 0; } to { width: 100%; } }
`;

export function OverlayWindow() {
  const root = useRef<HTMLDivElement>(null);
  const frame = useRef<HTMLIFrameElement>(null);
  const first = useRef<HTMLAudioElement>(null);
  const second = useRef<HTMLAudioElement>(null);
  const audio = useDetachedAudioCrossfade(first, second);

  const page = useMemo(
    () =>
      new OverlayPage({
        audio,
        inShell: isInAppShell,
        reducedMotion: prefersReducedMotion,
        bypassShortcutText: readBypassShortcutText,
        focusPage: () => {
          try {
            window.focus();
            document.body?.focus({ preventScroll: true });
            root.current?.focus({ preventScroll: true });
          } catch {
            // Focus is a courtesy; the key window step does the rest.
          }
        },
      }),
    [audio],
  );
  const view = useSyncExternalStore(page.subscribe, page.snapshot);

  useEffect(() => {
    void page.start();
    const keyDown = (e: KeyboardEvent) => page.onKeyDown(e);
    const keyUp = (e: KeyboardEvent) => page.onKeyUp(e);
    const move = () => page.onMouseMove();
    const menu = (e: Event) => e.preventDefault();
    const message = (e: MessageEvent) => {
      if (frame.current && e.source === frame.current.contentWindow) page.onEmbedMessage(e.data);
    };
    const focus = () =>
      console.info("[OverlayWindow] focus changed", { focused: document.hasFocus() });
    const visibility = () =>
      console.info("[OverlayWindow] document visibility changed", document.visibilityState);
    const listeners: [EventTarget, string, (e: never) => void, boolean][] = [
      [window, "keydown", keyDown, true],
      [window, "keyup", keyUp, true],
      [window, "mousemove", move, false],
      [window, "contextmenu", menu, false],
      [window, "message", message, false],
      [window, "focus", focus, false],
      [window, "blur", focus, false],
      [document, "visibilitychange", visibility, false],
    ];
    for (const [target, name, handler, capture] of listeners)
      target.addEventListener(name, handler as EventListener, capture);
    return () => {
      for (const [target, name, handler, capture] of listeners)
        target.removeEventListener(name, handler as EventListener, capture);
      void page.stop();
    };
  }, [page]);

  const onFrameLoad = () => {
    const target = frame.current?.contentWindow;
    if (!target || !view.embedUrl) return;
    const url = new URL(view.embedUrl);
    page.onEmbedLoaded((text) => target.postMessage(text, url.origin));
  };

  return (
    <div ref={root} tabIndex={-1} style={rootStyle(view.bypassActive)} data-testid="overlay-root">
      <style>{KEYFRAMES}</style>
      <audio ref={first} preload="auto" hidden />
      <audio ref={second} preload="auto" hidden />
      <div style={contentStyle(view)} data-testid="overlay-content" data-revealed={view.revealed}>
        {view.embedUrl ? (
          <iframe
            ref={frame}
            src={view.embedUrl}
            title="YouTube Overlay"
            allow="autoplay; encrypted-media"
            referrerPolicy="strict-origin-when-cross-origin"
            sandbox="allow-scripts allow-same-origin allow-presentation"
            onLoad={onFrameLoad}
            style={{
              position: "absolute",
              inset: 0,
              width: "100%",
              height: "100%",
              border: 0,
              pointerEvents: "none",
            }}
          />
        ) : null}
      </div>
      {view.spinner ? (
        <div style={pillStyle} role="status">
          <span style={ringStyle} />
          <span>Preparing video...</span>
        </div>
      ) : null}
      <div style={bottomStyle}>
        {view.escHolding ? (
          <div data-testid="overlay-hold">
            <div
              style={{
                width: 200,
                height: 4,
                borderRadius: 2,
                background: "rgba(255,255,255,0.2)",
                overflow: "hidden",
              }}
            >
              <div
                style={{
                  height: "100%",
                  borderRadius: 2,
                  background: "rgba(255,255,255,0.8)",
                  animation: `overlay-hold ${ESC_HOLD_MS}ms linear forwards`,
                }}
              />
            </div>
            <div style={{ marginTop: 8, textAlign: "center" }}>Release to cancel</div>
          </div>
        ) : view.startHint ? (
          <Hint fadeInMs={220} shortcut={view.bypassShortcut} fadeOut />
        ) : view.mouseHint ? (
          <Hint key={view.mouseHintKey} fadeInMs={180} shortcut={view.bypassShortcut} />
        ) : null}
      </div>
    </div>
  );
}
