import { readdirSync } from "node:fs";
import { dirname, join, relative, sep } from "node:path";
import { fileURLToPath } from "node:url";

/** The web/ folder, absolute. */
export const WEB_ROOT = join(dirname(fileURLToPath(import.meta.url)), "..", "..");

/** Every TypeScript source file under `dir` (web/ by default), tests included, declaration files not. */
export function webSourceFiles(dir = WEB_ROOT): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return entry.name === "node_modules" ? [] : webSourceFiles(path);
    return /\.tsx?$/.test(entry.name) && !entry.name.endsWith(".d.ts") ? [path] : [];
  });
}

/** A path of web/, "/"-separated and relative to it ("../package.json" for one beside it). */
export function webPath(absolute: string): string {
  return relative(WEB_ROOT, absolute).split(sep).join("/");
}
