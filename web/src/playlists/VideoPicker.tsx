// Choosing videos: the catalog by popularity (the period's videos first when
// a recommendation time is given), then the saved YouTube items.
import { useAtomValue } from "jotai";
import { Check, CloudSun, Moon, Sun, Sunrise, type LucideIcon } from "lucide-react";
import { useMemo } from "react";
import { youtubeItemsAtom } from "../engine/state";
import { periodAtTime, periodLabels, type Period } from "../engine/timeOfDay";
import { locationSource } from "../engine/hooks";
import { catalogVideosAtom } from "../library/catalog/state";
import { AppModal, ModalDescription, ModalTitle } from "../main/dialogs/AppModal";
import { useModalStack } from "../library/detail/modalStack";
import { allSelected, pickerSections, selectAllTarget, type PickerSection } from "./model";
import { thumbnailOf } from "./PlaylistCover";

const periodIcons: Record<Period, LucideIcon> = {
  morning: Sunrise,
  day: Sun,
  evening: CloudSun,
  night: Moon,
};

export type VideoPickerSelection =
  | { mode: "single"; selectedId: string | null; onSelect(id: string): void }
  | {
      mode: "multiple";
      selectedIds: readonly string[];
      onToggle(id: string): void;
      onSetSelection(ids: string[]): void;
    };

export function VideoPicker({
  open,
  heading = "Select a video",
  selection,
  recommendationTime,
  onClose,
}: {
  open: boolean;
  heading?: string;
  selection: VideoPickerSelection;
  /** A clock time whose period's videos are recommended. */
  recommendationTime?: string;
  onClose(): void;
}) {
  useModalStack(open);
  const catalog = useAtomValue(catalogVideosAtom);
  const youtube = useAtomValue(youtubeItemsAtom);
  const period =
    recommendationTime === undefined
      ? null
      : periodAtTime(locationSource.location(), recommendationTime);
  const sections = useMemo(
    () => pickerSections(catalog, youtube, period),
    [catalog, youtube, period],
  );
  const chosen = new Set(
    selection.mode === "single"
      ? selection.selectedId === null
        ? []
        : [selection.selectedId]
      : selection.selectedIds,
  );
  const total = catalog.length + youtube.length;
  const selectedCount = selection.mode === "multiple" ? selection.selectedIds.length : 0;

  const title = (section: PickerSection) => {
    if (section.key === "recommended" && period) {
      const Icon = periodIcons[period];
      return (
        <>
          <Icon size={14} aria-hidden /> Recommended for {periodLabels[period]}
        </>
      );
    }
    return section.key === "youtube" ? "YouTube" : "All videos";
  };
  const choose = (id: string) =>
    selection.mode === "single" ? selection.onSelect(id) : selection.onToggle(id);

  return (
    <AppModal
      open={open}
      onOpenChange={(next) => {
        if (!next) onClose();
      }}
      className="dialog video-picker"
    >
      <header className="dialog__header">
        <ModalTitle className="dialog__title">{heading}</ModalTitle>
      </header>
      <ModalDescription className="sr-only">
        Choose videos from the library and your saved YouTube videos.
      </ModalDescription>
      <div className="video-picker__body">
        {sections.map((section) => (
          <section key={section.key} className="video-picker__section">
            <h3 className="video-picker__heading">{title(section)}</h3>
            <div className="video-picker__grid">
              {section.videos.map((video) => {
                const selected = chosen.has(video.id);
                return (
                  <button
                    key={video.id}
                    type="button"
                    className="video-picker__tile"
                    aria-pressed={selected}
                    data-selected={selected || undefined}
                    onClick={() => choose(video.id)}
                  >
                    <img src={thumbnailOf(video)} alt="" draggable={false} />
                    <span className="video-picker__title">{video.title}</span>
                    {selected ? (
                      <Check className="video-picker__check" size={16} aria-hidden />
                    ) : null}
                  </button>
                );
              })}
            </div>
          </section>
        ))}
      </div>
      <footer className="dialog__footer">
        {selection.mode === "multiple" ? (
          <>
            <button
              type="button"
              className="btn btn--subdued"
              onClick={() =>
                selection.onSetSelection(selectAllTarget(selectedCount, catalog, youtube))
              }
            >
              {allSelected(selectedCount, total) ? "Deselect all" : "Select all"}
            </button>
            <span className="video-picker__count">{selectedCount} selected</span>
            <button type="button" className="btn btn--primary" onClick={onClose}>
              Done
            </button>
          </>
        ) : (
          <button type="button" className="btn btn--subdued" onClick={onClose}>
            Cancel
          </button>
        )}
      </footer>
    </AppModal>
  );
}
