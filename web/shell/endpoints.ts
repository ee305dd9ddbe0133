// Build settings of the web interface (see vite.config.ts); no control changes
// them. An empty value turns its feature off: nothing is requested and no error
// is shown.

function buildSetting(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

export interface Endpoints {
  analyticsHost: string;
  analyticsProjectKey: string;
  reportServiceBaseUrl: string;
  issueTrackerUrl: string;
}

const built: Endpoints = {
  analyticsHost: buildSetting(import.meta.env.VITE_ANALYTICS_HOST),
  analyticsProjectKey: buildSetting(import.meta.env.VITE_ANALYTICS_PROJECT_KEY),
  reportServiceBaseUrl: buildSetting(import.meta.env.VITE_REPORT_SERVICE_BASE_URL),
  issueTrackerUrl: buildSetting(import.meta.env.VITE_ISSUE_TRACKER_URL),
};

let current: Endpoints = { ...built };

export function endpoints(): Readonly<Endpoints> {
  return current;
}

/** Tests point the endpoints at servers of their own; `undefined` restores the built values. */
export function overrideEndpoints(values?: Partial<Endpoints>): void {
  current = values ? { ...current, ...values } : { ...built };
}

export function withoutTrailingSlash(address: string): string {
  return address.endsWith("/") ? address.slice(0, -1) : address;
}
