import { Component, type ErrorInfo, type ReactNode } from "react";
import { errorDiagnostics, errorMessageOf } from "./diagnostics";
import "./errors.css";

export const COPIED_LABEL_MS = 2000;

interface State {
  error: unknown;
  failed: boolean;
  componentStack: string | null;
  copied: boolean;
}

interface Props {
  children: ReactNode;
  /** Where the diagnostics go; the system clipboard by default. */
  writeClipboard?: (text: string) => Promise<void>;
  reload?: () => void;
  now?: () => Date;
}

/** The last line of defence: a failure anywhere below shows this screen. */
export class ErrorBoundary extends Component<Props, State> {
  state: State = { error: null, failed: false, componentStack: null, copied: false };
  private readonly timers = new Set<ReturnType<typeof setTimeout>>();

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error, failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("[ErrorBoundary]", error, info.componentStack);
    this.setState({ componentStack: info.componentStack ?? null });
  }

  componentWillUnmount(): void {
    for (const t of this.timers) clearTimeout(t);
    this.timers.clear();
  }

  private copy = async () => {
    const write =
      this.props.writeClipboard ?? ((text: string) => navigator.clipboard.writeText(text));
    const now = this.props.now?.() ?? new Date();
    try {
      await write(errorDiagnostics(this.state.error, this.state.componentStack, now));
    } catch (error) {
      console.error("[ErrorBoundary] Failed to copy diagnostics:", error);
      return;
    }
    this.setState({ copied: true });
    // Each press has its own timer, so a second press does not stretch the first.
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      this.setState({ copied: false });
    }, COPIED_LABEL_MS);
    this.timers.add(timer);
  };

  private reload = () => {
    (this.props.reload ?? (() => window.location.reload()))();
  };

  render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="error-screen" role="alert">
        <h1 className="error-screen__title">Something went wrong</h1>
        <p className="error-screen__message">
          {errorMessageOf(this.state.error) ?? "An unexpected error occurred."}
        </p>
        <div className="error-screen__actions">
          <button type="button" className="btn btn--subdued" onClick={() => void this.copy()}>
            {this.state.copied ? "Copied!" : "Copy diagnostics"}
          </button>
          <button type="button" className="btn btn--primary" onClick={this.reload}>
            Reload
          </button>
        </div>
      </div>
    );
  }
}
