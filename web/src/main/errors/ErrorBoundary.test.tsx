import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { AppErrorBoundary } from "./AppErrorBoundary";
import { errorDiagnostics } from "./diagnostics";
import { COPIED_LABEL_MS, ErrorBoundary } from "./ErrorBoundary";

function Thrower({ error }: { error: unknown }): never {
  throw error;
}

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("error diagnostics", () => {
  const at = new Date(Date.UTC(2025, 0, 2, 3, 4, 5, 6));
  const withStack = Object.assign(new TypeError("x is undefined"), {
    stack: "TypeError: x\n  at f (a.js:1)",
  });
  it.each([
    [
      "an Error with a stack",
      withStack,
      "\n    at Page\n    at App",
      [
        "Error: TypeError: x is undefined",
        "TypeError: x\n  at f (a.js:1)",
        "\n    at Page\n    at App",
      ],
    ],
    [
      "a thrown string",
      "broken",
      null,
      ["Error: Unknown: broken", "(no stack)", "(no component stack)"],
    ],
    [
      "nothing useful",
      { name: "", message: "" },
      "",
      ["Error: Unknown: No message", "(no stack)", "(no component stack)"],
    ],
  ])("for %s", (_n, error, componentStack, [errorLine, stack, components]) => {
    expect(errorDiagnostics(error, componentStack, at).split("\n")).toEqual(
      [
        "=== Nolu Error Diagnostics ===",
        "Time: 2025-01-02T03:04:05.006Z",
        errorLine,
        "",
        "Stack:",
        stack,
        "",
        "Component Stack:",
        components,
      ]
        .join("\n")
        .split("\n"),
    );
  });
});

describe("ErrorBoundary", () => {
  it.each([
    [new Error("catalog exploded"), "catalog exploded"],
    [new Error(""), "An unexpected error occurred."],
  ])("shows the screen for %s and logs it", (error, shown) => {
    render(
      <ErrorBoundary>
        <Thrower error={error} />
      </ErrorBoundary>,
    );
    expect(screen.getByRole("heading")).toHaveTextContent("Something went wrong");
    expect(screen.getByText(shown)).toBeInTheDocument();
    expect(console.error).toHaveBeenCalledWith(
      "[ErrorBoundary]",
      error,
      expect.stringContaining("Thrower"),
    );
  });

  it("copies the diagnostics; each press shows Copied! for two seconds from that press", async () => {
    vi.useFakeTimers();
    try {
      const written: string[] = [];
      const error = new Error("boom");
      render(
        <ErrorBoundary writeClipboard={async (t) => void written.push(t)} now={() => new Date(0)}>
          <Thrower error={error} />
        </ErrorBoundary>,
      );
      await act(async () =>
        fireEvent.click(screen.getByRole("button", { name: "Copy diagnostics" })),
      );
      expect(written).toHaveLength(1);
      expect(written[0]).toContain("Error: Error: boom");
      expect(written[0]).toContain("Time: 1970-01-01T00:00:00.000Z");

      await act(() => vi.advanceTimersByTimeAsync(1500));
      await act(async () => fireEvent.click(screen.getByRole("button", { name: "Copied!" })));
      expect(written).toHaveLength(2);
      await act(() => vi.advanceTimersByTimeAsync(COPIED_LABEL_MS - 1500));
      expect(screen.getByRole("button", { name: "Copy diagnostics" })).toBeInTheDocument();
    } finally {
      vi.useRealTimers();
    }
  });

  it("logs a clipboard failure and changes nothing else", async () => {
    const refused = new Error("not allowed");
    render(
      <ErrorBoundary writeClipboard={() => Promise.reject(refused)}>
        <Thrower error={new Error("boom")} />
      </ErrorBoundary>,
    );
    await act(async () =>
      fireEvent.click(screen.getByRole("button", { name: "Copy diagnostics" })),
    );
    expect(console.error).toHaveBeenCalledWith(
      "[ErrorBoundary] Failed to copy diagnostics:",
      refused,
    );
    expect(screen.getByRole("button", { name: "Copy diagnostics" })).toBeInTheDocument();
  });

  it("reloads the page", () => {
    const reload = vi.fn();
    render(
      <ErrorBoundary reload={reload}>
        <Thrower error={new Error("boom")} />
      </ErrorBoundary>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Reload" }));
    expect(reload).toHaveBeenCalledOnce();
  });
});

describe("AppErrorBoundary", () => {
  it("shows its screen and renders the views again on Dismiss", () => {
    let broken = true;
    function View() {
      if (broken) throw new Error("view failed");
      return <p>view is back</p>;
    }
    render(
      <AppErrorBoundary>
        <View />
      </AppErrorBoundary>,
    );
    expect(screen.getByRole("heading")).toHaveTextContent("予期しないエラーが発生しました");
    expect(screen.getByText("アプリを再起動してください。")).toBeInTheDocument();
    expect(console.error).toHaveBeenCalledWith(
      "[AppErrorBoundary] caught:",
      expect.objectContaining({ message: "view failed" }),
      expect.stringContaining("View"),
    );

    broken = false;
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(screen.getByText("view is back")).toBeInTheDocument();
  });
});
