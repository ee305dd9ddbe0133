import { isDesktopShell } from "../desktop";
import { invoke } from "../native";

type Permission = "granted" | "denied" | "default";

function webviewPermission(): Permission {
  return typeof Notification === "undefined" ? "denied" : Notification.permission;
}

// While the webview's own permission is undecided, the notification plug-in
// answers; otherwise the webview's permission decides.
export async function isPermissionGranted(): Promise<boolean> {
  const own = webviewPermission();
  if (own === "default" && isDesktopShell()) return Boolean(await invoke<boolean>("plugin:notification|is_permission_granted"));
  return own === "granted";
}

export async function requestPermission(): Promise<Permission> {
  if (typeof Notification === "undefined") return "denied";
  return Notification.requestPermission();
}
