import { posix } from "node:path";
import type { FakeBridge } from "./fakeBridge";

/**
 * The path and file-system plug-ins on the fake bridge, over an in-memory tree:
 * the application data folder is `appData`, joins normalise as the host's do,
 * and every path outside the data folder is refused as the host's scopes refuse it.
 */
export function installFsPluginDouble(bridge: FakeBridge, options: { appData?: string } = {}) {
  const appData = options.appData ?? "/data/app.dunmark.tarnel";
  const files = new Map<string, string>();
  const folders = new Set<string>([appData]);
  const failures = new Map<string, string>();

  const inScope = (path: string) => path === appData || path.startsWith(`${appData}/`);
  const target = (command: string, args: Record<string, unknown>) => {
    const path = String(args.path);
    if (!inScope(path)) throw `forbidden path: ${path}`;
    const failure = failures.get(`${command} ${path}`) ?? failures.get(command);
    if (failure) throw failure;
    return path;
  };
  const parentOf = (path: string) => posix.dirname(path);

  bridge.handle("plugin:path|resolve_directory", ({ directory }) => {
    if (directory !== 14) throw "unknown path";
    return appData;
  });
  bridge.handle("plugin:path|join", ({ paths }) => {
    let joined = "";
    for (const part of paths as string[]) joined = part.startsWith("/") ? part : posix.join(joined, part);
    return posix.normalize(joined);
  });
  bridge.handle("plugin:fs|exists", (args) => {
    const path = target("exists", args);
    return files.has(path) || folders.has(path);
  });
  bridge.handle("plugin:fs|mkdir", (args) => {
    const path = target("mkdir", args);
    const recursive = Boolean((args.options as { recursive?: boolean } | undefined)?.recursive);
    if (!recursive && !folders.has(parentOf(path))) throw `failed to create ${path}: No such file or directory (os error 2)`;
    for (let p = path; inScope(p) && !folders.has(p); p = parentOf(p)) folders.add(p);
    return null;
  });
  bridge.handle("plugin:fs|write_text_file", (args) => {
    const path = target("write_text_file", args);
    if (!folders.has(parentOf(path))) throw `failed to open ${path}: No such file or directory (os error 2)`;
    const append = Boolean((args.options as { append?: boolean } | undefined)?.append);
    files.set(path, (append ? (files.get(path) ?? "") : "") + String(args.data));
    return null;
  });
  bridge.handle("plugin:fs|read_text_file", (args) => {
    const path = target("read_text_file", args);
    const text = files.get(path);
    if (text === undefined) throw `failed to open ${path}: No such file or directory (os error 2)`;
    return text;
  });
  bridge.handle("plugin:fs|read_dir", (args) => {
    const path = target("read_dir", args);
    if (!folders.has(path)) throw `failed to read ${path}: No such file or directory (os error 2)`;
    const below = (p: string) => parentOf(p) === path && p !== path;
    return [
      ...[...folders].filter(below).map((p) => ({ name: posix.basename(p), isDirectory: true, isFile: false, isSymlink: false })),
      ...[...files.keys()].filter(below).map((p) => ({ name: posix.basename(p), isDirectory: false, isFile: true, isSymlink: false })),
    ];
  });
  bridge.handle("plugin:fs|remove", (args) => {
    const path = target("remove", args);
    if (files.delete(path)) return null;
    if (folders.has(path) && ![...files.keys(), ...folders].some((p) => p.startsWith(`${path}/`))) {
      folders.delete(path);
      return null;
    }
    throw `failed to remove ${path}: No such file or directory (os error 2)`;
  });

  return {
    appData,
    files,
    folders,
    /** Puts a file (and its folders) in place. */
    writeFile(path: string, text: string) {
      for (let p = parentOf(path); inScope(p) && !folders.has(p); p = parentOf(p)) folders.add(p);
      files.set(path, text);
    },
    /** Makes one command fail with the text, for every path or for one path. */
    failWith(command: string, text: string, path?: string) {
      failures.set(path ? `${command} ${path}` : command, text);
    },
  };
}

export type FsPluginDouble = ReturnType<typeof installFsPluginDouble>;
