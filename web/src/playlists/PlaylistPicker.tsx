// Choosing one playlist, for the Base and schedule editors.
import { useAtomValue } from "jotai";
import { ListVideo } from "lucide-react";
import { useNavigate } from "react-router";
import { playlistsAtom } from "../engine/state";
import { useModalStack } from "../library/detail/modalStack";
import { AppModal, ModalDescription, ModalTitle } from "../main/dialogs/AppModal";
import { sortPlaylists, videoCountText } from "./model";

export function PlaylistPicker({
  open,
  heading = "Select a playlist",
  selectedId,
  onSelect,
  onClose,
}: {
  open: boolean;
  heading?: string;
  selectedId: string | null;
  onSelect(id: string): void;
  onClose(): void;
}) {
  useModalStack(open);
  const playlists = sortPlaylists(useAtomValue(playlistsAtom));
  const navigate = useNavigate();
  const manage = () => {
    onClose();
    void navigate("/playlists");
  };
  return (
    <AppModal
      open={open}
      onOpenChange={(next) => {
        if (!next) onClose();
      }}
      className="dialog dialog--small playlist-picker"
    >
      <header className="dialog__header">
        <ModalTitle className="dialog__title">{heading}</ModalTitle>
      </header>
      <ModalDescription className="sr-only">Choose one of your playlists.</ModalDescription>
      {playlists.length === 0 ? (
        <div className="dialog__body playlist-picker__empty">
          <p>No playlists yet</p>
          <button type="button" className="btn btn--primary" onClick={manage}>
            New playlist
          </button>
        </div>
      ) : (
        <ul className="playlist-picker__list">
          {playlists.map((p) => {
            const selected = p.id === selectedId;
            return (
              <li key={p.id}>
                <button
                  type="button"
                  className="playlist-picker__item"
                  aria-pressed={selected}
                  onClick={() => {
                    onSelect(p.id);
                    onClose();
                  }}
                >
                  <ListVideo
                    size={18}
                    aria-hidden
                    className="playlist-picker__icon"
                    data-selected={selected || undefined}
                  />
                  <span className="playlist-picker__name">{p.name || "Untitled playlist"}</span>
                  <span className="playlist-picker__count">
                    {videoCountText(p.videoIds.length)}
                  </span>
                </button>
              </li>
            );
          })}
        </ul>
      )}
      <footer className="dialog__footer">
        <button type="button" className="btn btn--subdued" onClick={manage}>
          Manage playlists
        </button>
        <button type="button" className="btn btn--subdued" onClick={onClose}>
          Cancel
        </button>
      </footer>
    </AppModal>
  );
}
