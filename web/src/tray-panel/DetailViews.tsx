// The panel's detail views: the common frame around the Playlists, Base and
// Schedule views.
import { CalendarClock, ListMusic, Sparkles } from "lucide-react";
import type { ReactNode } from "react";
import type { TrayPanelState } from "../shared/trayPanelProtocol";
import type { TrayPanelActions } from "./panelShell";

export interface DetailViewsProps {
  view: "playlist" | "base" | "schedule";
  state: TrayPanelState;
  actions: TrayPanelActions;
  back(): void;
  /** The user chose a playlist item: the panel holds while it loads. */
  chooseItem(videoId: string): void;
}

export function DetailFrame({
  icon,
  title,
  onBack,
  onOpenInApp,
  children,
}: {
  icon: ReactNode;
  title: string;
  onBack(): void;
  onOpenInApp(): void;
  children: ReactNode;
}) {
  return (
    <div className="tp-detail">
      <header className="tp-card tp-detail__header">
        {icon}
        <h1 className="tp-detail__title">{title}</h1>
      </header>
      <div className="tp-detail__body">{children}</div>
      <footer className="tp-detail__footer">
        <button type="button" className="tp-button" onClick={onBack}>
          Back
        </button>
        <button type="button" className="tp-button" onClick={onOpenInApp}>
          Open In App
        </button>
      </footer>
    </div>
  );
}

export function EmptyCard({ title, text }: { title: string; text: string }) {
  return (
    <div className="tp-card tp-empty">
      <span className="tp-card__heading">{title}</span>
      <span className="tp-card__line">{text}</span>
    </div>
  );
}

export function DetailViews({ view, state, actions, back }: DetailViewsProps) {
  if (view === "playlist") {
    return (
      <DetailFrame
        icon={<ListMusic size={18} aria-hidden />}
        title="Playlists"
        onBack={back}
        onOpenInApp={() =>
          state.playlistId ? actions.openPlaylistApp(state.playlistId) : actions.openMain()
        }
      >
        {null}
      </DetailFrame>
    );
  }
  if (view === "base") {
    return (
      <DetailFrame
        icon={<Sparkles size={18} aria-hidden />}
        title="Base"
        onBack={back}
        onOpenInApp={actions.openBaseApp}
      >
        {null}
      </DetailFrame>
    );
  }
  return (
    <DetailFrame
      icon={<CalendarClock size={18} aria-hidden />}
      title="Schedule"
      onBack={back}
      onOpenInApp={actions.openScheduleApp}
    >
      {null}
    </DetailFrame>
  );
}
