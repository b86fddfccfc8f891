// The Base editor and its dialog: every change is stored at once, there is
// no Save; the engine follows the stored Base.
import { useAtom, useAtomValue } from "jotai";
import { ListVideo, X } from "lucide-react";
import { useState } from "react";
import {
  CIRCADIAN_ROTATION_MAX,
  circadianRotationPresets,
  type BaseConfig,
} from "../engine/records";
import { isYouTubeId, resolveVideoById } from "../engine/rotation";
import { baseConfigAtom, playlistsAtom, youtubeItemsAtom } from "../engine/state";
import { catalogVideosAtom } from "../library/catalog/state";
import { AppModal, ModalDescription, ModalTitle } from "../main/dialogs/AppModal";
import { OptionSelect } from "../settings/OptionSelect";
import { useSharedControls } from "./controls";
import { modeIcons, YouTubeMark } from "./icons";
import { baseModeOptions, thumbnailOf, videoCountLabel } from "./rules";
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
  const playlists = useAtomValue(playlistsAtom);
  const catalog = useAtomValue(catalogVideosAtom);
  const youtube = useAtomValue(youtubeItemsAtom);
  const store = (change: Partial<BaseConfig>) => setBase((b) => ({ ...b, ...change }));
  const playlist = playlists.find((p) => p.id === base.playlistId);
  const video = base.singleVideoId ? resolveVideoById(base.singleVideoId, catalog, youtube) : null;

  return (
    <div className="base-editor">
      <div className="editor-field">
        <span className="editor-field__label">Mode</span>
        <OptionSelect
          ariaLabel="Base mode"
          value={base.mode}
          placeholder="Mode"
          minWidthRem={14}
          options={baseModeOptions.map((o) => {
            const Icon = modeIcons[o.icon];
            return {
              value: o.mode,
              label: o.label,
              description: o.description,
              icon: <Icon size={14} aria-hidden />,
            };
          })}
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
          {base.playlistId !== null ? (
            <button type="button" className="source-choice" onClick={onChoosePlaylist}>
              <ListVideo size={18} aria-hidden fill="currentColor" />
              <span className="source-choice__text">
                <span className="source-choice__title">
                  {playlist?.name || "Untitled playlist"}
                </span>
                <span className="source-choice__hint">
                  {videoCountLabel(playlist?.videoIds.length ?? 0)}
                </span>
              </span>
            </button>
          ) : (
            <button type="button" className="source-empty" onClick={onChoosePlaylist}>
              Choose a playlist
            </button>
          )}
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
          {base.singleVideoId !== null ? (
            <button type="button" className="source-choice" onClick={onChooseVideo}>
              {video ? (
                <img src={thumbnailOf(video)} alt="" className="source-choice__thumb" />
              ) : null}
              <span className="source-choice__text">
                <span className="source-choice__title">{video?.title ?? "Video missing"}</span>
                {isYouTubeId(base.singleVideoId) ? (
                  <span className="source-choice__hint">
                    <YouTubeMark /> YouTube · Click to change
                  </span>
                ) : (
                  <span className="source-choice__hint">Click to change</span>
                )}
              </span>
            </button>
          ) : (
            <button type="button" className="source-empty" onClick={onChooseVideo}>
              Choose a video
            </button>
          )}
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
