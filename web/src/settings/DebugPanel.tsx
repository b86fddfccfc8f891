// A small floating dialog for diagnosing the wallpaper: build information and
// the stored debug switches. Radix gives the focus trap, Escape and the focus
// return to the opening button.
import * as Dialog from "@radix-ui/react-dialog";
import { useAtom } from "jotai";
import { Settings, X } from "lucide-react";
import { useState } from "react";
import {
  type BuildInfo,
  buildLabel,
  debugFlagRows,
  debugFlagsAtom,
  pageBuildInfo,
} from "./debugFlags";
import "./debugPanel.css";

export function DebugPanel({ info = pageBuildInfo() }: { info?: BuildInfo }) {
  const [open, setOpen] = useState(false);
  const [flags, setFlags] = useAtom(debugFlagsAtom);
  const label = buildLabel(info);
  const infoRows = (
    [
      ["Worktree", info.worktree],
      ["Branch", info.branch],
      ["Port", info.port],
    ] as const
  ).filter(([, value]) => value !== "");

  return (
    <Dialog.Root open={open} onOpenChange={setOpen}>
      <Dialog.Trigger className="debug-panel__button" title={label ? `Admin (${label})` : "Admin"}>
        <Settings size={14} aria-hidden />
        {label ? <span className="debug-panel__label">{label}</span> : null}
      </Dialog.Trigger>
      <Dialog.Portal>
        <Dialog.Overlay className="debug-panel__backdrop" />
        <Dialog.Content className="debug-panel__dialog" aria-describedby={undefined}>
          <div className="debug-panel__header">
            <Dialog.Title className="debug-panel__title">Admin</Dialog.Title>
            <Dialog.Close className="debug-panel__close" aria-label="Close dialog">
              <X size={14} aria-hidden />
            </Dialog.Close>
          </div>
          {infoRows.length > 0 ? (
            <dl className="debug-panel__info">
              {infoRows.map(([caption, value]) => (
                <div key={caption} className="debug-panel__info-row">
                  <dt>{caption}</dt>
                  <dd>{value}</dd>
                </div>
              ))}
            </dl>
          ) : null}
          <section className="debug-panel__section">
            <h3>Debug</h3>
            {debugFlagRows.map(({ key, label: rowLabel }) => (
              <div key={key} className="debug-panel__row">
                <span>{rowLabel}</span>
                <span className={flags[key] ? "debug-panel__on" : "debug-panel__off"}>
                  {flags[key] ? "ON" : "OFF"}
                </span>
                <button
                  type="button"
                  role="switch"
                  aria-checked={flags[key]}
                  aria-label={rowLabel}
                  className="debug-panel__switch"
                  onClick={() => setFlags({ ...flags, [key]: !flags[key] })}
                />
              </div>
            ))}
          </section>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
