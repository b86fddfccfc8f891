// The settings section listing every shortcut with its recorder.
import { useAtom, useSetAtom } from "jotai";
import { Keyboard } from "lucide-react";
import { Fragment, useState } from "react";
import { AppModal, ModalDescription, ModalTitle } from "../dialogs/AppModal";
import { hasWindowFraming, useDisplayPlatform } from "./accelerator";
import { KeyRecorder } from "./KeyRecorder";
import {
  framingPaddingHAtom,
  framingPaddingVAtom,
  groupShortcuts,
  resetShortcutsAtom,
} from "./table";
import "./shortcuts.css";

function PaddingSlider({
  label,
  caption,
  value,
  onChange,
}: {
  label: string;
  caption: string;
  value: number;
  onChange(v: number): void;
}) {
  return (
    <label className="framing-popover__slider">
      <span>
        {caption} <span className="framing-popover__value">{value}%</span>
      </span>
      <input
        type="range"
        min={0}
        max={40}
        step={1}
        aria-label={label}
        value={value}
        onChange={(e) => onChange(Number(e.target.value))}
      />
    </label>
  );
}

function FramingSettings() {
  const [h, setH] = useAtom(framingPaddingHAtom);
  const [v, setV] = useAtom(framingPaddingVAtom);
  const [open, setOpen] = useState(false);
  return (
    <span className="framing-settings">
      <button
        type="button"
        className="framing-settings__button"
        aria-label="Window framing settings"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        {h}% × {v}%
      </button>
      {open ? (
        <div className="framing-popover">
          <PaddingSlider
            label="Horizontal padding"
            caption="Horizontal"
            value={h}
            onChange={setH}
          />
          <PaddingSlider label="Vertical padding" caption="Vertical" value={v} onChange={setV} />
        </div>
      ) : null}
    </span>
  );
}

export function KeyboardShortcutsSection() {
  const platform = useDisplayPlatform();
  const reset = useSetAtom(resetShortcutsAtom);
  const [confirming, setConfirming] = useState(false);
  return (
    <section className="settings-section">
      <h2 className="settings-section__heading">
        <Keyboard size={16} aria-hidden /> Keyboard Shortcuts
      </h2>
      <div className="settings-card shortcuts-card">
        {groupShortcuts().map((group) => (
          <Fragment key={group.id}>
            <h3 className="shortcuts-card__category">{group.label}</h3>
            {group.shortcuts.map((s) => (
              <div className="shortcut-row" key={s.id}>
                <span className="shortcut-row__label">
                  {s.label}
                  {s.id === "frameWindows" ? (
                    hasWindowFraming(platform) ? (
                      <FramingSettings />
                    ) : (
                      <span className="shortcut-row__tag">macOS only</span>
                    )
                  ) : null}
                </span>
                <KeyRecorder actionId={s.id} platform={platform} />
              </div>
            ))}
            {group.id === "mode" ? (
              <div className="shortcut-row" title="Only available while the overlay is active">
                <span className="shortcut-row__label">
                  Exit Overlay <span className="shortcut-row__tag">overlay only</span>
                </span>
                <span className="shortcut-row__fixed">Hold ESC (0.75s)</span>
              </div>
            ) : null}
          </Fragment>
        ))}
      </div>
      <div>
        <button type="button" className="btn btn--small" onClick={() => setConfirming(true)}>
          Reset to Defaults
        </button>
      </div>
      <AppModal open={confirming} onOpenChange={setConfirming} className="shortcuts-reset">
        <ModalTitle>Reset Shortcuts</ModalTitle>
        <ModalDescription>
          All keyboard shortcuts will be restored to their default settings. This cannot be undone.
        </ModalDescription>
        <div className="shortcuts-reset__buttons">
          <button type="button" className="btn btn--small" onClick={() => setConfirming(false)}>
            Cancel
          </button>
          <button
            type="button"
            className="btn btn--small btn--primary"
            onClick={() => {
              reset();
              setConfirming(false);
            }}
          >
            Reset
          </button>
        </div>
      </AppModal>
    </section>
  );
}
