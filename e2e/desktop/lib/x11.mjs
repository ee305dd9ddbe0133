// The application's windows as the X server shows them, through xdotool and xprop.
import { execFileSync } from "node:child_process";

// The shown top-level windows of the process titled "Tarnel", numbered in the
// order they were made, so main has the lowest number.
export function shownWindows(pid) {
  return execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(pid), "--name", "^Tarnel$"], { encoding: "utf8" })
    .trim().split("\n").map(Number).sort((a, b) => a - b);
}

// Gives the keyboard to the application's main window and presses keys there, as a user would.
export function pressInMainWindow(pid, keys) {
  execFileSync("xdotool", ["windowfocus", "--sync", String(shownWindows(pid)[0])], { timeout: 10000 });
  execFileSync("xdotool", ["key", keys], { timeout: 10000 });
}

// One property of a window as xprop prints it ("NAME(TYPE) = value", or "NAME:  not found.").
export function windowProperty(window, name) {
  return execFileSync("xprop", ["-id", String(window), name], { encoding: "utf8", timeout: 10000 }).trim();
}
