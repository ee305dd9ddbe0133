import { type ComponentType, type ReactNode, StrictMode, useLayoutEffect } from "react";
import { createRoot } from "react-dom/client";
import { isDesktopShell } from "./desktop";
import { skipMissingLeadingFonts } from "./fonts";

type FocusTarget = HTMLElement | SVGElement;

/**
 * Steps of a window's start-up, marked in the page's performance timeline
 * (the start-up benchmark reads them): the entry script runs, the first
 * screen's modules are in, the first render is asked for, and its first
 * commit is in the document.
 */
export const STARTUP_MARKS = {
  entry: "tarnel:startup:entry",
  modulesIn: "tarnel:startup:modules-in",
  render: "tarnel:startup:render",
  firstCommit: "tarnel:startup:first-commit",
} as const;

// Its layout effect runs after every one of the tree's own; once, though
// development runs each effect twice.
function MarkFirstCommit({ children }: { children: ReactNode }) {
  useLayoutEffect(() => {
    if (performance.getEntriesByName(STARTUP_MARKS.firstCommit).length === 0) performance.mark(STARTUP_MARKS.firstCommit);
  }, []);
  return children;
}

/** Focusing an element never scrolls its container unless the caller asks for it. */
export function installFocusScrollPatch(): void {
  for (const proto of [HTMLElement.prototype, SVGElement.prototype] as FocusTarget[]) {
    const original = proto.focus;
    proto.focus = function focus(this: FocusTarget, options?: FocusOptions) {
      if (options?.preventScroll === false) return original.call(this, options);
      return original.call(this, { ...options, preventScroll: true });
    };
  }
}

export interface StartupModules {
  App: ComponentType;
  Providers: ComponentType<{ children: ReactNode }>;
  ErrorBoundary?: ComponentType<{ scope: string; children: ReactNode }>;
}

/**
 * Renders a window's interface. The modules and the chosen language's texts
 * are passed as loaders so that nothing that declares a persisted atom is
 * evaluated before the web storage migrations have run; the store.json
 * migration starts first and holds every other use of that file while they
 * load.
 */
export async function bootstrap(options: {
  migrated: boolean;
  runNativeStoreMigrations: () => Promise<void>;
  loadErrorBoundary?: () => Promise<StartupModules["ErrorBoundary"]>;
  loadApp: () => Promise<StartupModules["App"]>;
  loadProviders: () => Promise<StartupModules["Providers"]>;
  loadDictionary: () => Promise<void>;
  container?: HTMLElement | null;
}): Promise<void> {
  if (options.migrated) void options.runNativeStoreMigrations();
  // The first render's style passes look up the window's fonts; the list is settled while the modules load.
  if (isDesktopShell()) void skipMissingLeadingFonts().catch(() => undefined);
  const [ErrorBoundary, logging, App, Providers] = await Promise.all([
    options.loadErrorBoundary?.(),
    import("./logging"),
    options.loadApp(),
    options.loadProviders(),
    options.loadDictionary(),
  ]);
  performance.mark(STARTUP_MARKS.modulesIn);

  if (isDesktopShell()) {
    logging.setupGlobalErrorHandlers();
  } else {
    const icon = document.createElement("link");
    icon.rel = "icon";
    icon.type = "image/png";
    icon.href = "/favicon.png";
    document.head.appendChild(icon);
  }

  const container = options.container ?? document.getElementById("root");
  if (!container) throw new Error("The page has no #root element");
  const root = createRoot(container, {
    onCaughtError: (error, info) => logging.logReactRootError("caught", error, info),
    onRecoverableError: (error, info) => logging.logReactRootError("recoverable", error, info),
    onUncaughtError: (error, info) => logging.logReactRootError("uncaught", error, info),
  });
  const app = ErrorBoundary ? (
    <ErrorBoundary scope="window-main">
      <App />
    </ErrorBoundary>
  ) : (
    <App />
  );
  root.render(
    <StrictMode>
      <MarkFirstCommit>
        <Providers>{app}</Providers>
      </MarkFirstCommit>
    </StrictMode>,
  );
  performance.mark(STARTUP_MARKS.render);
}
