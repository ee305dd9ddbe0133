// The tray icon of the application's process as a tray host sees it: the
// indicator's item and menu, exported on the session bus.
import { execFileSync } from "node:child_process";

export const TRAY_PATH = "/org/ayatana/NotificationItem/main_tray";

export function gdbus(...args) {
  return execFileSync("gdbus", ["call", "--session", ...args], { encoding: "utf8", timeout: 5000, stdio: ["ignore", "pipe", "ignore"] });
}

// The bus name of the newest connection of the application's process that exports the tray
// icon. Only the application's connections are asked: another client on the bus may never
// answer, and each question to it would wait out gdbus's time-out.
export function trayOwner(pid) {
  const bus = ["--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method"];
  const names = [...gdbus(...bus, "org.freedesktop.DBus.ListNames").matchAll(/'(:[0-9.]+)'/g)].map((m) => m[1]);
  const owners = names.filter((name) => {
    try {
      if (!gdbus(...bus, "org.freedesktop.DBus.GetConnectionUnixProcessID", name).includes(`uint32 ${pid},`)) return false;
      return gdbus("--dest", name, "--object-path", TRAY_PATH, "--method", "org.freedesktop.DBus.Properties.Get",
        "org.kde.StatusNotifierItem", "Status").includes("Active");
    } catch {
      return false;
    }
  });
  return owners.sort((a, b) => Number(b.split(".")[1]) - Number(a.split(".")[1]))[0];
}

// The tray menu's items as [dbusmenu id, label] pairs, and the icon's title.
export function trayModel(owner) {
  const layout = gdbus("--dest", owner, "--object-path", `${TRAY_PATH}/Menu`, "--method",
    "com.canonical.dbusmenu.GetLayout", "0", "int32 -1", "[]");
  const items = [...layout.matchAll(/<\((\d+), \{([^}]*)\}/g)].map(([, id, props]) => {
    const label = /'label': <'([^']*)'>/.exec(props);
    const separator = /'type': <'separator'>/.test(props);
    return [Number(id), separator ? "---" : label ? label[1] : ""];
  });
  const title = /<'([^']*)'>/.exec(gdbus("--dest", owner, "--object-path", TRAY_PATH, "--method",
    "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "Title"))[1];
  return { items, title };
}
