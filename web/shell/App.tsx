import { isDesktopShell } from "../foundation/desktop";

// Until the shell's layout and routes arrive, the window shows the product's
// name and where it runs.
export function App() {
  return (
    <main className="flex h-full flex-col items-center justify-center gap-2" data-testid="app-root">
      <h1 className="text-2xl font-semibold">Tarnel</h1>
      <p className="text-sm opacity-70" data-testid="runtime">
        {isDesktopShell() ? "Desktop" : "Browser"}
      </p>
    </main>
  );
}
