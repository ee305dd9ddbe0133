import { Component, type ErrorInfo, type ReactNode } from "react";
import { ErrorFallback } from "./ErrorFallback";

export interface AppErrorBoundaryProps {
  scope: string;
  resetKeys?: readonly unknown[];
  children: ReactNode;
}

interface State {
  error: Error | null;
  componentStack: string | null;
}

function sameKeys(a: readonly unknown[] = [], b: readonly unknown[] = []): boolean {
  return a.length === b.length && a.every((key, index) => Object.is(key, b[index]));
}

/**
 * Keeps a rendering failure inside its scope: the rest of the window goes on
 * working, and the children render again once a reset key changes.
 */
export class AppErrorBoundary extends Component<AppErrorBoundaryProps, State> {
  state: State = { error: null, componentStack: null };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    // The window's root error callbacks also put it into the application log.
    console.error(`[AppErrorBoundary${this.props.scope ? `:${this.props.scope}` : ""}]`, error, info);
    this.setState({ componentStack: info.componentStack ?? null });
  }

  componentDidUpdate(previous: AppErrorBoundaryProps): void {
    if (this.state.error && !sameKeys(previous.resetKeys, this.props.resetKeys)) this.reset();
  }

  private reset = () => this.setState({ error: null, componentStack: null });

  render() {
    if (!this.state.error) return this.props.children;
    return (
      <div className="contents" data-testid={`error-view-${this.props.scope}`}>
        <ErrorFallback error={this.state.error} componentStack={this.state.componentStack} onTryAgain={this.reset} />
      </div>
    );
  }
}
