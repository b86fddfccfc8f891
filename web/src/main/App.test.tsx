import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { createMemoryRouter, RouterProvider, type RouteObject } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../shared/ipc/fakeBridge";
import { App } from "./App";
import { ConfirmDialog } from "./dialogs/ConfirmDialog";
import { ErrorBoundary } from "./errors/ErrorBoundary";
import { catalogVideo } from "../test/catalogVideo";
import { RethrowRouteError, routes } from "./routes";
import { currentVideoAtom } from "./wallpaper/state";

function renderAt(path: string, table: RouteObject[] = routes) {
  const router = createMemoryRouter(table, { initialEntries: [path] });
  const view = render(
    <Provider store={createStore()}>
      <ErrorBoundary>
        <RouterProvider router={router} />
      </ErrorBoundary>
    </Provider>,
  );
  return { router, view };
}

function currentEntries() {
  const nav = screen.getByRole("navigation", { name: "Main" });
  return [...nav.querySelectorAll('[aria-current="page"]')].map((a) => a.textContent);
}

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("main window routes", () => {
  it.each([
    // path, heading, entry marked current, content layout
    ["/", "Home", "Home", "flush"],
    ["/library", "Library", "Library", "fixed"],
    ["/youtube", "YouTube", "YouTube", "fixed"],
    ["/playlists", "Playlists", "Playlists", "scroll"],
    ["/schedule", "Schedule", "Schedule", "scroll"],
    ["/settings", "Settings", "Settings", "scroll"],
    ["/index.html", "Home", "Home", "flush"],
    ["/no-such-page", null, null, "scroll"],
    ["/Settings", null, null, "scroll"],
  ])("%s", async (path, heading, current, layout) => {
    renderAt(path);
    const main = await screen.findByRole("main");
    // The page's own top heading; blocks inside it (an error block) may add their own.
    expect(
      within(main)
        .queryAllByRole("heading", { level: 1 })
        .map((h) => h.textContent),
    ).toEqual(heading ? [heading] : []);
    if (!heading) expect(main).toBeEmptyDOMElement();
    expect(currentEntries()).toEqual(current ? [current] : []);
    expect(main).toHaveAttribute("data-layout", layout);
  });

  it("lists the six entries in order and navigates on activation", async () => {
    const { router } = renderAt("/");
    const nav = await screen.findByRole("navigation", { name: "Main" });
    expect(
      within(nav)
        .getAllByRole("link")
        .map((a) => a.textContent),
    ).toEqual(["Home", "Library", "YouTube", "Playlists", "Schedule", "Settings"]);
    fireEvent.click(within(nav).getByRole("link", { name: "Playlists" }));
    expect(router.state.location.pathname).toBe("/playlists");
    expect(currentEntries()).toEqual(["Playlists"]);
  });
});

describe("offline banner", () => {
  it("shows at once when starting offline and goes when the network returns", async () => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    renderAt("/");
    const banner = await screen.findByRole("status");
    expect(banner).toHaveTextContent("No internet connection");
    expect(banner).toHaveAttribute("aria-live", "polite");

    act(() => void window.dispatchEvent(new Event("online")));
    expect(screen.queryByText("No internet connection")).toBeNull();
    act(() => void window.dispatchEvent(new Event("offline")));
    expect(screen.getByText("No internet connection")).toBeInTheDocument();
  });
});

describe("drag region", () => {
  it.each([
    ["a primary press", 1, { button: 0, detail: 1 }],
    ["a double click", 0, { button: 0, detail: 2 }],
    ["a secondary press", 0, { button: 2, detail: 1 }],
  ])("%s starts %d window moves", async (_n, moves, press) => {
    const ipc = installFakeBridge().answer("plugin:window|start_dragging", null);
    const { view } = renderAt("/");
    await screen.findByRole("main");
    const strip = view.container.querySelector("[data-nolu-drag-region]")!;
    fireEvent.mouseDown(strip, press);
    expect(ipc.argsOf("plugin:window|start_dragging")).toHaveLength(moves);
  });
});

describe("failures", () => {
  function Bomb(): never {
    throw new Error("page failed");
  }

  it("a failing page shows the in-layout screen while the root stays mounted", async () => {
    renderAt("/", [
      {
        element: <App />,
        errorElement: <RethrowRouteError />,
        children: [{ path: "/", element: <Bomb /> }],
      },
    ]);
    expect(await screen.findByText("予期しないエラーが発生しました")).toBeInTheDocument();
    expect(screen.queryByText("Something went wrong")).toBeNull();
    expect(screen.getByRole("region", { name: "Notifications" })).toBeInTheDocument();
  });

  it("a failure above the layout reaches the outer screen, not the router's", async () => {
    renderAt("/", [{ path: "/", element: <Bomb />, errorElement: <RethrowRouteError /> }]);
    expect(await screen.findByText("Something went wrong")).toBeInTheDocument();
    expect(screen.getByText("page failed")).toBeInTheDocument();
  });
});

describe("ConfirmDialog", () => {
  function show(tone: "default" | "danger" = "default", barShown = false) {
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    const store = createStore();
    // The bar shows while something is chosen to play.
    if (barShown) store.set(currentVideoAtom, catalogVideo("lake"));
    render(
      <Provider store={store}>
        <ConfirmDialog
          open
          title="Delete playlist?"
          message={"Morning mix will be removed.\nThis cannot be undone."}
          confirmLabel="Delete"
          tone={tone}
          onConfirm={onConfirm}
          onCancel={onCancel}
        />
      </Provider>,
    );
    return {
      onConfirm,
      onCancel,
      dialog: screen.getByRole("dialog", { name: "Delete playlist?" }),
    };
  }

  it.each([
    ["Escape", "cancel", () => fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" })],
    [
      "the cancel button",
      "cancel",
      () => fireEvent.click(screen.getByRole("button", { name: "Cancel" })),
    ],
    [
      "the confirm button",
      "confirm",
      () => fireEvent.click(screen.getByRole("button", { name: "Delete" })),
    ],
  ])("%s reports %s and leaves closing to the owner", (_n, outcome, press) => {
    const { onConfirm, onCancel } = show();
    press();
    expect([onConfirm.mock.calls.length, onCancel.mock.calls.length]).toEqual(
      outcome === "confirm" ? [1, 0] : [0, 1],
    );
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });

  it.each([
    ["default", false, 0, "btn--primary"],
    ["danger", true, 1, "btn--danger"],
  ] as const)("tone %s", (tone, barShown, icons, confirmClass) => {
    const { dialog } = show(tone, barShown);
    expect(dialog.querySelectorAll("header svg")).toHaveLength(icons);
    expect(within(dialog).getByRole("button", { name: "Delete" })).toHaveClass(confirmClass);
    expect(within(dialog).getByText(/Morning mix/).textContent).toBe(
      "Morning mix will be removed.\nThis cannot be undone.",
    );
    expect(dialog.parentElement!.hasAttribute("data-above-bar")).toBe(barShown);
  });
});
