import "../shared/base.css";
import { mount } from "../shared/mount";
import { PageLabel } from "../shared/PageLabel";
import { hydrateSettings } from "../shared/settings/storage";
import { Toaster } from "../shared/toast/Toaster";

// The panel draws from the settings, so they are read before the first render.
void hydrateSettings().then(() => {
  mount(
    <>
      <PageLabel name="Nolu Panel" visible />
      <Toaster />
    </>,
  );
});
