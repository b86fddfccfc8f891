// The main window's root: the long-lived hooks of the page, then the layout.
import { useAtomValue } from "jotai";
import { Outlet, useLocation } from "react-router";
import {
  useAmbientPauseTracking,
  useBaseMigrationNotices,
  useLocationRequest,
  useRecordsAtStart,
} from "../engine/hooks";
import { usePlaybackEngine } from "../engine/usePlaybackEngine";
import { useCatalogLoader } from "../library/catalog/state";
import { useDownloadReconcile } from "../library/downloads/useDownload";
import { DebugPanel } from "../settings/DebugPanel";
import { Toaster } from "../shared/toast/Toaster";
import { useAccentColor } from "./accent";
import { useBatteryBehavior } from "./battery/useBatteryBehavior";
import { AppErrorBoundary } from "./errors/AppErrorBoundary";
import { onlineFlagAtom, useOnlineTracking } from "./online";
import { useBypassController } from "./overlay/useBypassController";
import { usePlaybackWindowEffects } from "./overlay/useOverlay";
import { NowPlayingBar } from "./playback/NowPlayingBar";
import { DragRegion } from "./shell/DragRegion";
import { contentLayoutFor } from "./shell/layout";
import { NavRail } from "./shell/navigation";
import { OfflineBanner } from "./shell/OfflineBanner";
import { useGlobalShortcuts } from "./shortcuts/useGlobalShortcuts";
import { useMenuBar } from "./trayPanel/useMenuBar";
import { UpdateDialog } from "./update/UpdateDialog";
import { useStartupUpdateCheck } from "./update/useUpdateCheck";
import { useDesktopIconsNotice } from "./wallpaper/desktopIconsNotice";
import { useWallpaper } from "./wallpaper/useWallpaper";
import { YouTubeAuthDialog } from "./wallpaper/youtube/YouTubeAuthDialog";
import "./app.css";

/** Height of the now-playing bar: toasts stay above it. */
const TOAST_BOTTOM_OFFSET = 65;

// Only this part follows the location: a page change does not render the
// window's long-lived parts (rail, bar, dialogs) again.
function PageContent() {
  const { pathname } = useLocation();
  return (
    <main className="app-content" data-layout={contentLayoutFor(pathname)}>
      <Outlet />
    </main>
  );
}

export function App() {
  useRecordsAtStart();
  const wallpaper = useWallpaper();
  usePlaybackWindowEffects();
  useBypassController();
  useDesktopIconsNotice();
  useCatalogLoader();
  useLocationRequest();
  useBaseMigrationNotices();
  useDownloadReconcile();
  useOnlineTracking();
  useStartupUpdateCheck();
  useAccentColor();
  useGlobalShortcuts();
  useAmbientPauseTracking();
  usePlaybackEngine();
  useBatteryBehavior();
  useMenuBar(wallpaper);

  const online = useAtomValue(onlineFlagAtom);

  return (
    <>
      <Toaster bottomOffset={TOAST_BOTTOM_OFFSET} />
      <AppErrorBoundary>
        <div className="app-column">
          <DragRegion />
          {online ? null : <OfflineBanner />}
          <div className="app-grid">
            <div className="app-row">
              <NavRail />
              <PageContent />
            </div>
            <div className="app-bar-row">
              <NowPlayingBar />
            </div>
          </div>
          <UpdateDialog />
          <YouTubeAuthDialog />
          {__NOLU_DEBUG_PANEL__ ? <DebugPanel /> : null}
        </div>
      </AppErrorBoundary>
    </>
  );
}
