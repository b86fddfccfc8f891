// The Base as the Settings page shows it, with the way into its editor.
import { useAtomValue } from "jotai";
import { Layers, Pencil } from "lucide-react";
import { useState } from "react";
import { baseConfigAtom, playlistsAtom, youtubeItemsAtom } from "../engine/state";
import { catalogVideosAtom } from "../library/catalog/state";
import { Section } from "../settings/SettingsPage";
import { EditBaseModal } from "./EditBaseModal";
import { baseDetailLine, baseModeLabel } from "./rules";

export function BaseSummaryCard() {
  const base = useAtomValue(baseConfigAtom);
  const playlists = useAtomValue(playlistsAtom);
  const catalog = useAtomValue(catalogVideosAtom);
  const youtube = useAtomValue(youtubeItemsAtom);
  const [editing, setEditing] = useState(false);
  const detail = baseDetailLine(base, { playlists, catalog, youtube });
  return (
    <Section title="Base" icon={Layers}>
      <div className="base-summary">
        <span className="base-summary__text">
          <span className="base-summary__mode">{baseModeLabel(base)}</span>
          {detail ? <span className="base-summary__detail">{detail}</span> : null}
          {base.mode === "circadian" ? (
            <span className="base-summary__detail">Auto by time of day</span>
          ) : null}
        </span>
        <button
          type="button"
          className="btn btn--subdued btn--small"
          onClick={() => setEditing(true)}
        >
          <Pencil size={12} aria-hidden />
          Edit
        </button>
      </div>
      <EditBaseModal open={editing} onClose={() => setEditing(false)} />
    </Section>
  );
}
