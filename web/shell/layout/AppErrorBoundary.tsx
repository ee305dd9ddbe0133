import { Button } from "@heroui/react";
import { Component, type ErrorInfo, type ReactNode } from "react";
import { useTranslator } from "../../foundation/i18n";
import { appLog } from "../../foundation/logging";

export interface AppErrorBoundaryProps {
  scope: string;
  resetKeys?: readonly unknown[];
  children: ReactNode;
}

interface State {
  error: Error | null;
}

function sameKeys(a: readonly unknown[] = [], b: readonly unknown[] = []): boolean {
  return a.length === b.length && a.every((key, index) => Object.is(key, b[index]));
}

/**
 * Keeps a rendering failure inside its scope: the rest of the window goes on
 * working, and the children render again once a reset key changes.
 */
export class AppErrorBoundary extends Component<AppErrorBoundaryProps, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    appLog.error(`[AppErrorBoundary:${this.props.scope}]`, error, info.componentStack);
  }

  componentDidUpdate(previous: AppErrorBoundaryProps): void {
    if (this.state.error && !sameKeys(previous.resetKeys, this.props.resetKeys)) this.setState({ error: null });
  }

  render() {
    if (!this.state.error) return this.props.children;
    return <ErrorView scope={this.props.scope} onRetry={() => this.setState({ error: null })} />;
  }
}

function ErrorView({ scope, onRetry }: { scope: string; onRetry: () => void }) {
  const t = useTranslator();
  return (
    <div role="alert" data-testid={`error-view-${scope}`} className="flex h-full flex-col items-center justify-center gap-3 p-6 text-center">
      <h2 className="text-lg font-semibold">{t("errors.unexpectedCrashTitle")}</h2>
      <p className="max-w-md text-sm text-muted">{t("errors.unexpectedCrashMessage")}</p>
      <Button size="sm" variant="secondary" onPress={onRetry}>
        {t("errors.tryAgain")}
      </Button>
    </div>
  );
}
