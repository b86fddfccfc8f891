// The Base editor and its dialog: every change is stored at once, there is
// no Save; the engine follows the stored Base.
import { useAtom } from "jotai";
import { X } from "lucide-react";
import { useState } from "react";
import {
  CIRCADIAN_ROTATION_MAX,
  circadianRotationPresets,
  type BaseConfig,
} from "../engine/records";
import { baseConfigAtom } from "../engine/state";
import { AppModal, ModalDescription, ModalTitle } from "../main/dialogs/AppModal";
import { useSharedControls } from "./controls";
import { baseModeOptions } from "./rules";
import { ModeSelect, PlaylistChoice, VideoChoice } from "./SourceChoice";
import "./schedule.css";

export function BaseEditor({
  onChoosePlaylist,
  onChooseVideo,
}: {
  onChoosePlaylist(): void;
  onChooseVideo(): void;
}) {
  const { PlayModeControl, RotationIntervalControl } = useSharedControls();
  const [base, setBase] = useAtom(baseConfigAtom);
  const store = (change: Partial<BaseConfig>) => setBase((b) => ({ ...b, ...change }));

  return (
    <div className="base-editor">
      <div className="editor-field">
        <span className="editor-field__label">Mode</span>
        <ModeSelect
          ariaLabel="Base mode"
          value={base.mode}
          options={baseModeOptions}
          onChange={(mode) => store({ mode })}
        />
      </div>
      {base.mode === "circadian" ? (
        <div className="editor-field">
          <span className="editor-field__label">Rotation</span>
          <RotationIntervalControl
            minutes={base.circadianRotationMinutes}
            onChange={(circadianRotationMinutes) => store({ circadianRotationMinutes })}
            presets={circadianRotationPresets}
            max={CIRCADIAN_ROTATION_MAX}
            units={["minutes", "hours"]}
          />
        </div>
      ) : null}
      {base.mode === "playlist" ? (
        <div className="editor-field">
          <span className="editor-field__label">Playlist</span>
          <PlaylistChoice playlistId={base.playlistId} filledIcon onChoose={onChoosePlaylist} />
          <PlayModeControl
            playMode={base.playlistPlayMode}
            rotationMinutes={base.playlistRotationMinutes}
            onPlayModeChange={(playlistPlayMode) => store({ playlistPlayMode })}
            onRotationMinutesChange={(playlistRotationMinutes) =>
              store({ playlistRotationMinutes })
            }
          />
        </div>
      ) : null}
      {base.mode === "single" ? (
        <div className="editor-field">
          <span className="editor-field__label">Pinned video</span>
          <VideoChoice videoId={base.singleVideoId} markYouTube onChoose={onChooseVideo} />
        </div>
      ) : null}
    </div>
  );
}

export interface EditBaseModalProps {
  open: boolean;
  onClose(): void;
}

export function EditBaseModal({ open, onClose }: EditBaseModalProps) {
  const { VideoPicker, PlaylistPicker } = useSharedControls();
  const [base, setBase] = useAtom(baseConfigAtom);
  const [picking, setPicking] = useState<"video" | "playlist" | null>(null);
  const videoPicker = open && picking === "video" && base.mode === "single";
  const playlistPicker = open && picking === "playlist" && base.mode === "playlist";
  return (
    <>
      <AppModal
        open={open && !videoPicker && !playlistPicker}
        onOpenChange={(next) => !next && onClose()}
        className="dialog edit-base"
      >
        <header className="dialog__header">
          <ModalTitle className="dialog__title">Edit Base</ModalTitle>
          <button type="button" className="edit-base__close" aria-label="Close" onClick={onClose}>
            <X size={16} aria-hidden />
          </button>
        </header>
        <ModalDescription className="sr-only">
          What the wallpaper shows when no schedule runs
        </ModalDescription>
        <div className="dialog__body">
          <BaseEditor
            onChoosePlaylist={() => setPicking("playlist")}
            onChooseVideo={() => setPicking("video")}
          />
        </div>
      </AppModal>
      {videoPicker ? (
        <VideoPicker
          heading="Select a Base video"
          selectedId={base.singleVideoId}
          onSelect={(video) => {
            setBase((b) => ({ ...b, singleVideoId: video.id }));
            setPicking(null);
          }}
          onClose={() => setPicking(null)}
        />
      ) : null}
      {playlistPicker ? (
        <PlaylistPicker
          selectedId={base.playlistId}
          onSelect={(playlistId) => setBase((b) => ({ ...b, playlistId }))}
          onClose={() => setPicking(null)}
        />
      ) : null}
    </>
  );
}
