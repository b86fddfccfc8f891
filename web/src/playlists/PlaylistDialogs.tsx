// The editor's two questions: how to play a playlist as the Base, and
// whether to delete it (clearing what pointed at it).
import { useAtomValue, useSetAtom, useStore } from "jotai";
import { useState } from "react";
import {
  baseConfigAtom,
  manualOverrideAtom,
  playlistsAtom,
  scheduleConfigAtom,
} from "../engine/state";
import type { PlayMode, Playlist } from "../engine/records";
import { AppModal, ModalDescription, ModalTitle } from "../main/dialogs/AppModal";
import { ConfirmDialog } from "../main/dialogs/ConfirmDialog";
import { useModalStack } from "../library/detail/modalStack";
import { deletePlaylist, deletePlaylistMessage, playAsBase, playlistReferences } from "./model";
import { PlayModeControl } from "./PlayModeControl";

export function PlayAsBaseDialog({
  playlist,
  open,
  onClose,
}: {
  playlist: Playlist;
  open: boolean;
  onClose(): void;
}) {
  useModalStack(open);
  return (
    <AppModal
      open={open}
      onOpenChange={(next) => {
        if (!next) onClose();
      }}
      className="dialog dialog--small"
    >
      {open ? <PlayAsBaseBody playlist={playlist} onClose={onClose} /> : null}
    </AppModal>
  );
}

function PlayAsBaseBody({ playlist, onClose }: { playlist: Playlist; onClose(): void }) {
  const base = useAtomValue(baseConfigAtom);
  const setBase = useSetAtom(baseConfigAtom);
  const setManualOverride = useSetAtom(manualOverrideAtom);
  const [playMode, setPlayMode] = useState<PlayMode>(base.playlistPlayMode);
  const [minutes, setMinutes] = useState(base.playlistRotationMinutes);
  const play = () => {
    setBase((current) => playAsBase(current, playlist.id, playMode, minutes));
    setManualOverride(false);
    onClose();
  };
  return (
    <>
      <header className="dialog__header">
        <ModalTitle className="dialog__title">
          {playlist.name ? `Play "${playlist.name}" as Base` : "Play as Base"}
        </ModalTitle>
      </header>
      <ModalDescription className="sr-only">
        Choose the order and how often the video changes.
      </ModalDescription>
      <div className="dialog__body">
        <PlayModeControl
          playMode={playMode}
          rotationMinutes={minutes}
          onPlayModeChange={setPlayMode}
          onRotationMinutesChange={setMinutes}
        />
      </div>
      <footer className="dialog__footer">
        <button type="button" className="btn btn--subdued" onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="btn btn--primary" onClick={play}>
          Play
        </button>
      </footer>
    </>
  );
}

export function DeletePlaylistDialog({
  playlist,
  open,
  onCancel,
  onDeleted,
}: {
  playlist: Playlist;
  open: boolean;
  onCancel(): void;
  onDeleted(): void;
}) {
  useModalStack(open);
  const store = useStore();
  const base = useAtomValue(baseConfigAtom);
  const schedule = useAtomValue(scheduleConfigAtom);
  const message = deletePlaylistMessage(playlistReferences(playlist.id, base, schedule));
  const confirm = () => {
    const next = deletePlaylist(
      {
        playlists: store.get(playlistsAtom),
        base: store.get(baseConfigAtom),
        schedule: store.get(scheduleConfigAtom),
      },
      playlist.id,
    );
    if (next.schedule !== store.get(scheduleConfigAtom))
      store.set(scheduleConfigAtom, next.schedule);
    if (next.base !== store.get(baseConfigAtom)) store.set(baseConfigAtom, next.base);
    store.set(playlistsAtom, next.playlists);
    onDeleted();
  };
  return (
    <ConfirmDialog
      open={open}
      tone="danger"
      title="Delete playlist?"
      message={message}
      confirmLabel="Delete"
      cancelLabel="Cancel"
      onConfirm={confirm}
      onCancel={onCancel}
    />
  );
}
