import { APP_VERSION } from "../../foundation/app";
import { isDesktopShell } from "../../foundation/desktop";
import { invoke } from "../../foundation/native";
import { readFile } from "../../foundation/plugins/fs";
import { fetch as pluginFetch } from "../../foundation/plugins/http";
import { getScreenshotableWindows, getWindowScreenshot } from "../../foundation/plugins/screenshots";
import { endpoints, withoutTrailingSlash } from "../endpoints";
import { shellSlots } from "../slots";
import { appLog, redactSecrets } from "../../foundation/logging";

export const APP_WINDOW_TITLE = "Tarnel";
export const LOG_LINES_IN_REPORT = 50;
const TOOLS_VERSION_TIMEOUT_MS = 3000;
export const REPORT_REFUSED_DEFAULT = "Failed to create error report";

export interface Marker {
  x: number;
  y: number;
}

export interface BugReportMetadata {
  language: string;
  windowSize: { width: number; height: number };
  timestamp: string;
  userAgent: string;
  appVersion?: string;
  osPlatform?: string;
  osVersion?: string;
  firebaseToolsVersion?: string;
  nodeVersion?: string;
  firebaseFunctionsVersion?: string;
}

/** A PNG of the application's window; workspace windows share its title, so it may be another one. */
export async function captureAppWindowScreenshot(): Promise<Blob> {
  const windows = await getScreenshotableWindows();
  const target = windows.find((w) => w.title === APP_WINDOW_TITLE);
  if (!target) throw new Error(`Window with title "${APP_WINDOW_TITLE}" not found`);
  const path = await getWindowScreenshot(target.id);
  const bytes = await readFile(path);
  return new Blob([bytes as Uint8Array<ArrayBuffer>], { type: "image/png" });
}

export function baseSystemInfo(): BugReportMetadata {
  return {
    language: navigator.language,
    windowSize: { width: window.innerWidth, height: window.innerHeight },
    timestamp: new Date().toISOString(),
    userAgent: navigator.userAgent,
  };
}

export async function fetchToolsVersion(hubPort: number): Promise<string | undefined> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), TOOLS_VERSION_TIMEOUT_MS);
  try {
    const response = await window.fetch(`http://127.0.0.1:${hubPort}/`, { signal: controller.signal });
    if (!response.ok) return undefined;
    const version = ((await response.json()) as { version?: unknown }).version;
    return typeof version === "string" && version ? version : undefined;
  } catch (error) {
    console.debug("Failed to fetch firebase-tools version:", error);
    return undefined;
  } finally {
    clearTimeout(timer);
  }
}

function isNodeExecutable(path: string): boolean {
  const name = path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
  return name === "node" || name === "node.exe";
}

export async function readNodeVersion(uiPort: number): Promise<string | undefined> {
  if (!isDesktopShell()) return undefined;
  let exe: string;
  try {
    const pid = await invoke<number | null>("find_pid_on_port", { port: uiPort });
    if (pid == null) {
      console.debug("No process found on emulator port");
      return undefined;
    }
    const info = await invoke<{ exe?: string | null; cwd?: string | null }>("get_process_info", { pid });
    if (!info?.exe || !isNodeExecutable(info.exe) || !info.cwd) return undefined;
    exe = info.exe;
  } catch (error) {
    console.debug("Failed to collect node version:", error);
    return undefined;
  }
  try {
    const output = String(await invoke<string>("execute_command", { command: exe, args: ["--version"] })).trim();
    return (output.startsWith("v") ? output.slice(1) : output) || undefined;
  } catch (error) {
    console.debug("Failed to get node version:", error);
    return undefined;
  }
}

export async function collectToolVersions(hubPort: number | null, uiPort: number | null) {
  const [firebaseToolsVersion, nodeVersion] = await Promise.all([
    hubPort ? fetchToolsVersion(hubPort) : undefined,
    uiPort ? readNodeVersion(uiPort) : undefined,
  ]);
  return { firebaseToolsVersion, nodeVersion };
}

/** The system facts of a report; a fact that cannot be learnt is left out. */
export async function collectSystemInfo(): Promise<BugReportMetadata> {
  const info: BugReportMetadata = { ...baseSystemInfo(), appVersion: APP_VERSION };
  if (isDesktopShell()) {
    try {
      const os = await import("../../foundation/plugins/os");
      const [platform, version] = await Promise.all([os.platform(), os.version()]);
      info.osPlatform = platform;
      info.osVersion = version;
    } catch (error) {
      console.debug("Failed to get OS info:", error);
    }
  }
  const emulator = shellSlots.bugReportEmulator();
  try {
    const versions = await collectToolVersions(emulator?.hubPort ?? null, emulator?.uiPort ?? null);
    if (versions.firebaseToolsVersion) info.firebaseToolsVersion = versions.firebaseToolsVersion;
    if (versions.nodeVersion) info.nodeVersion = versions.nodeVersion;
  } catch (error) {
    console.debug("Failed to fetch system versions:", error);
  }
  if (emulator?.uiPort) {
    try {
      const version = await emulator.firebaseFunctionsVersion();
      if (version) info.firebaseFunctionsVersion = version;
    } catch (error) {
      console.debug("Failed to get firebase-functions version:", error);
    }
  }
  return info;
}

export async function readRecentLogLines(lines = LOG_LINES_IN_REPORT): Promise<Blob | undefined> {
  if (!isDesktopShell()) return undefined;
  try {
    const text = await invoke<string>("read_last_log_lines", { lines });
    if (!text || !text.trim()) return undefined;
    // The host's own lines and older ones are in the excerpt too: it is masked as a whole before it leaves.
    return new Blob([redactSecrets(text)], { type: "text/plain" });
  } catch (error) {
    appLog.error("Failed to read log file:", error);
    return undefined;
  }
}

function refusalMessage(text: string): string {
  try {
    const error = (JSON.parse(text) as { error?: unknown } | null)?.error;
    return typeof error === "string" && error ? error : REPORT_REFUSED_DEFAULT;
  } catch {
    return text || REPORT_REFUSED_DEFAULT;
  }
}

/** An accepted report must name where its picture goes; anything else is a refusal, not a PUT to nowhere. */
function uploadAddresses(text: string): { uploadUrl: string; logUploadUrl?: string } {
  let answer: unknown;
  try {
    answer = JSON.parse(text);
  } catch {
    throw new Error(REPORT_REFUSED_DEFAULT);
  }
  const { uploadUrl, logUploadUrl } = (answer ?? {}) as { uploadUrl?: unknown; logUploadUrl?: unknown };
  if (typeof uploadUrl !== "string" || !uploadUrl) throw new Error(REPORT_REFUSED_DEFAULT);
  return { uploadUrl, logUploadUrl: typeof logUploadUrl === "string" && logUploadUrl ? logUploadUrl : undefined };
}

export interface ErrorReport {
  screenshot: Blob;
  log?: Blob;
  description: string;
  markers: Marker[];
  metadata: BugReportMetadata;
}

/** Sends the report and its uploads; a failure's message is shown to the user as it is. */
export async function submitErrorReport({ screenshot, log, description, markers, metadata }: ErrorReport): Promise<void> {
  const base = endpoints().reportServiceBaseUrl;
  if (!base) throw new Error(REPORT_REFUSED_DEFAULT);
  const response = await pluginFetch(`${withoutTrailingSlash(base)}/api/beta-error-report`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ description, markers, metadata, hasLogFile: Boolean(log) }),
  });
  if (!response.ok) throw new Error(refusalMessage(await response.text()));
  const { uploadUrl, logUploadUrl } = uploadAddresses(await response.text());

  const upload = await pluginFetch(uploadUrl, {
    method: "PUT",
    headers: { "Content-Type": "image/png" },
    body: new Uint8Array(await screenshot.arrayBuffer()),
  });
  if (!upload.ok) throw new Error(`Failed to upload screenshot: ${upload.status} ${await upload.text()}`);

  if (log && logUploadUrl) {
    const logUpload = await pluginFetch(logUploadUrl, { method: "PUT", headers: { "Content-Type": "text/plain" }, body: await log.text() });
    if (!logUpload.ok) appLog.error(`Failed to upload log file: ${logUpload.status} ${await logUpload.text()}`);
  }
}

export function displayPlatform(platform: string): string {
  if (platform === "macos") return "macOS";
  return platform.charAt(0).toUpperCase() + platform.slice(1);
}

type Translate = (key: string) => string;

/** The facts as label and value, in the order the form shows them. */
export function systemInfoLines(info: BugReportMetadata, t: Translate): [string, string][] {
  const lines: [string, string][] = [];
  if (info.osPlatform && info.osVersion) lines.push([t("errorReport.systemInformationOs"), `${displayPlatform(info.osPlatform)} ${info.osVersion}`]);
  if (info.appVersion) lines.push([t("errorReport.systemInformationTarnel"), info.appVersion]);
  if (info.firebaseToolsVersion) lines.push([t("errorReport.systemInformationFirebaseTools"), info.firebaseToolsVersion]);
  if (info.nodeVersion) lines.push([t("errorReport.systemInformationNodeJs"), info.nodeVersion]);
  if (info.firebaseFunctionsVersion) lines.push([t("errorReport.systemInformationFirebaseFunctions"), info.firebaseFunctionsVersion]);
  return lines;
}

export function formatSystemInfo(info: BugReportMetadata, t: Translate): string {
  return [t("errorReport.systemInformation"), "", ...systemInfoLines(info, t).map(([label, value]) => `${label}: ${value}`)].join("\n");
}

/** A click on the displayed canvas, in pixels of the picture itself. */
export function markerAt(
  click: { clientX: number; clientY: number },
  canvas: { left: number; top: number; displayedWidth: number; displayedHeight: number; width: number; height: number },
): Marker {
  return {
    x: (click.clientX - canvas.left) * (canvas.width / canvas.displayedWidth),
    y: (click.clientY - canvas.top) * (canvas.height / canvas.displayedHeight),
  };
}
