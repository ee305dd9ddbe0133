// What the window's first frame needs, as one module graph: the entry loads it
// with a single dynamic import, so the bundle keeps it in a chunk or two
// instead of one per loader and per piece those loaders share, which the
// engine fetched, parsed and linked one by one.
export { AppErrorBoundary } from "./shell/bug-report/AppErrorBoundary";
export { App } from "./shell/App";
export { Providers } from "./foundation/Providers";
export { loadChosenDictionary } from "./foundation/i18n";
export { wireSubsystems } from "./wiring";
