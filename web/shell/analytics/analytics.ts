import type { createStore } from "jotai";
import { APP_VERSION } from "../../foundation/app";
import { isDesktopShell } from "../../foundation/desktop";
import { platform as osPlatform } from "../../foundation/plugins/os";
import { localeAtom } from "../../foundation/settings";
import { appStore } from "../../foundation/storage/appStore";
import { atomWithLocalStorage } from "../../foundation/storage/localStorageAtom";
import { endpoints, withoutTrailingSlash } from "../endpoints";
import type { EventProperties, UsageEventName } from "./events";
import { appLog } from "../../foundation/logging";

type AtomStore = ReturnType<typeof createStore>;

// Shared by every window through web local storage; set once, never changed.
export const anonIdAtom = atomWithLocalStorage("anonId", null);

export interface CaptureRequest {
  event: string;
  distinctId: string;
  properties: EventProperties;
}

export interface AnalyticsClient {
  capture(request: CaptureRequest): Promise<void>;
}

export interface AnalyticsClientConfig {
  projectKey: string;
  host: string;
  defaultProperties: EventProperties;
}

const CAPTURE_PATH = "/i/v0/e/";

/**
 * One request per capture, no queue and no retry. A beacon when the webview
 * offers one (it survives the page unloading), else a fetch with keepalive;
 * what the service answers is of no interest.
 */
export function createAnalyticsClient(config: AnalyticsClientConfig): AnalyticsClient {
  const url = withoutTrailingSlash(config.host) + CAPTURE_PATH;
  return {
    capture({ event, distinctId, properties }) {
      const body = JSON.stringify({
        api_key: config.projectKey,
        event,
        distinct_id: distinctId,
        properties: { ...config.defaultProperties, ...properties },
        timestamp: new Date().toISOString(),
      });
      if (typeof navigator !== "undefined" && typeof navigator.sendBeacon === "function" && typeof Blob !== "undefined") {
        navigator.sendBeacon(url, new Blob([body], { type: "application/json" }));
        return Promise.resolve();
      }
      return fetch(url, { method: "POST", headers: { "Content-Type": "application/json" }, body, keepalive: true }).then(
        () => undefined,
        () => undefined,
      );
    },
  };
}

let client: AnalyticsClient | null | undefined;

/** The window's client, made on first use; null while the build names no host or key. */
export function getAnalyticsClient(): AnalyticsClient | null {
  if (client !== undefined) return client;
  const { analyticsHost, analyticsProjectKey } = endpoints();
  client =
    analyticsHost && analyticsProjectKey
      ? createAnalyticsClient({
          projectKey: analyticsProjectKey,
          host: analyticsHost,
          defaultProperties: { $lib: "tarnel-app", app: "tarnel", app_version: APP_VERSION },
        })
      : null;
  return client;
}

function newAnonId(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return `${Date.now()}-${Math.random().toString(36).slice(2)}`;
}

export function getOrCreateAnonId(store: AtomStore): string {
  const existing = store.get(anonIdAtom);
  if (existing) return existing;
  const created = newAnonId();
  // A failed write throws here and loses this event; the atom already holds
  // the id, so the window's later events carry it.
  store.set(anonIdAtom, created);
  return created;
}

// The OS plug-in answers asynchronously; asked once per window, again after a failure.
let platformName: Promise<string> | undefined;

function desktopPlatform(): Promise<string> {
  const asked = (platformName ??= osPlatform());
  asked.catch(() => {
    if (platformName === asked) platformName = undefined;
  });
  return asked;
}

export function currentRoute(pathname: string = window.location.pathname): string {
  return pathname.split("/")[1] ?? "";
}

function commonProperties(store: AtomStore): EventProperties {
  return {
    app_version: APP_VERSION,
    app_lang: store.get(localeAtom),
    os_lang: navigator.language,
    route: currentRoute(),
  };
}

/**
 * The one way a usage event leaves the application. Returns at once and never
 * throws; a failure before the request leaves is a console warning only.
 */
export function trackEvent(name: UsageEventName, properties?: EventProperties): void {
  try {
    const analytics = getAnalyticsClient();
    if (!analytics) return;
    const distinctId = getOrCreateAnonId(appStore);
    // The route and language are those of the moment of the call, also when
    // the platform answer comes later.
    const common = commonProperties(appStore);
    const capture = (platform?: string) => {
      const merged: EventProperties = { ...common, ...(platform ? { platform } : {}), ...properties };
      void analytics.capture({ event: name, distinctId, properties: merged }).catch(() => undefined);
    };
    if (isDesktopShell()) {
      desktopPlatform()
        .then(capture)
        .catch((error: unknown) => appLog.warn("Analytics tracking failed:", error));
    } else {
      capture();
    }
  } catch (error) {
    appLog.warn("Analytics tracking failed:", error);
  }
}

/** Forgets the client and the platform answer (tests change the endpoints). */
export function resetAnalyticsClient(): void {
  client = undefined;
  platformName = undefined;
}
