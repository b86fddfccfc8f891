// The bypass-hint window's page: a countdown pill while the overlay lets the
// mouse through, nothing otherwise. The window itself never takes a click.
import { useEffect, useState, type CSSProperties } from "react";
import { readBypassShortcutText } from "../shared/bypassShortcut";
import { Events } from "../shared/events";
import { getCurrentWindow } from "../shared/ipc/window";
import type { BypassTick } from "../shared/overlayProtocol";
import { useEvent } from "../shared/useEvent";

const BYPASS_SECONDS = 30;

const frameStyle: CSSProperties = {
  width: "100vw",
  height: "100vh",
  display: "flex",
  alignItems: "center",
  justifyContent: "center",
  background: "transparent",
};

const pillStyle: CSSProperties = {
  display: "inline-flex",
  alignItems: "center",
  gap: 10,
  padding: "6px 14px",
  borderRadius: 999,
  background: "rgba(10, 14, 22, 0.62)",
  backdropFilter: "blur(12px)",
  color: "rgba(255,255,255,0.92)",
  font: "12px system-ui",
  letterSpacing: "0.01em",
  boxShadow: "0 4px 20px rgba(0,0,0,0.28)",
  userSelect: "none",
};

export function BypassHintWindow() {
  const [active, setActive] = useState(false);
  const [remaining, setRemaining] = useState(BYPASS_SECONDS);
  const [shortcut, setShortcut] = useState("");

  useEffect(() => {
    getCurrentWindow()
      .setIgnoreCursorEvents(true)
      .catch((error) => console.warn("[BypassHintWindow] setIgnoreCursorEvents failed:", error));
  }, []);

  useEvent(Events.overlayBypassEntered, () => {
    setActive(true);
    setRemaining(BYPASS_SECONDS);
    // The user may have changed the chord since the last bypass.
    void readBypassShortcutText().then(setShortcut);
  });
  useEvent(Events.overlayBypassExited, () => setActive(false));
  useEvent<BypassTick>(Events.overlayBypassTick, (e) => setRemaining(e.payload.remainingSec));

  return (
    <div style={frameStyle}>
      {active ? (
        <div style={pillStyle} role="timer">
          <span style={{ fontVariantNumeric: "tabular-nums", fontWeight: 600 }}>{remaining}s</span>
          <span style={{ opacity: 0.6 }}>·</span>
          <span style={{ opacity: 0.78 }}>{shortcut} for +30s</span>
        </div>
      ) : null}
    </div>
  );
}
