import "../shared/base.css";
import { installGlobalErrorHandlers } from "../main/bootstrap";
import { mount } from "../shared/mount";
import { hydrateSettings } from "../shared/settings/storage";
import { Toaster } from "../shared/toast/Toaster";
import { TAG } from "./panelShell";
import { TrayPanelApp } from "./TrayPanelApp";

installGlobalErrorHandlers(window, console, TAG);

// The panel reads its settings before the first render, and starts anyway
// when they cannot be read.
void hydrateSettings()
  .catch((error: unknown) => console.error(TAG, error))
  .then(() => {
    mount(
      <>
        <TrayPanelApp />
        <Toaster />
      </>,
    );
  });
