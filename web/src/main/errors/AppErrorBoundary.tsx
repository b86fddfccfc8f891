import { Component, type ErrorInfo, type ReactNode } from "react";
import "./errors.css";

interface State {
  failed: boolean;
}

/** Around the layout: a failed view shows this, while the app's hooks run on. */
export class AppErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("[AppErrorBoundary] caught:", error, info.componentStack);
  }

  render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="app-error-screen" role="alert">
        <h1 className="app-error-screen__title">予期しないエラーが発生しました</h1>
        <p className="app-error-screen__line">アプリを再起動してください。</p>
        <button
          type="button"
          className="btn btn--subdued"
          onClick={() => this.setState({ failed: false })}
        >
          Dismiss
        </button>
      </div>
    );
  }
}
