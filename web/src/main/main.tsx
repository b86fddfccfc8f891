import "../shared/base.css";
import { createBrowserRouter, RouterProvider } from "react-router";
import { mount } from "../shared/mount";
import { hydrateSettings } from "../shared/settings/storage";
import { installGlobalErrorHandlers } from "./bootstrap";
import { ErrorBoundary } from "./errors/ErrorBoundary";
import { routes } from "./routes";
import { installTestHooks } from "./testHooks";

installGlobalErrorHandlers();
if (__NOLU_TEST_HOOKS__) installTestHooks();

void hydrateSettings().then(() => {
  const router = createBrowserRouter(routes);
  mount(
    <ErrorBoundary>
      <RouterProvider router={router} />
    </ErrorBoundary>,
  );
});
