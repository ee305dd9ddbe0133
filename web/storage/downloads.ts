// Saving a Storage object on the user's machine. Object names come from
// anybody's data: a name is reduced to a plain file name before it is joined
// to the Downloads folder, and the joined path is checked to lie directly in it.
import { isDesktopShell } from "../foundation/desktop";
import { exists, writeFile } from "../foundation/plugins/fs";
import { revealItemInDir } from "../foundation/plugins/opener";
import { downloadDir, join } from "../foundation/plugins/path";

const RESERVED_DEVICE = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\..*)?$/i;

/** A name that can only ever be one file directly inside a folder. */
export function plainDownloadName(objectName: string): string {
  let name = objectName.slice(Math.max(objectName.lastIndexOf("/"), objectName.lastIndexOf("\\")) + 1);
  // eslint-disable-next-line no-control-regex
  name = name.replace(/[<>:"|?*\u0000-\u001f\u007f]/g, "_");
  name = name.replace(/[. ]+$/, "");
  if (RESERVED_DEVICE.test(name)) name = `_${name}`;
  return name === "" || name === "." || name === ".." ? "download" : name;
}

/** The folder and a free name in it: the name itself, else "base (n).ext". */
export async function uniqueDownloadPath(
  folder: string,
  name: string,
  io: { join: (...parts: string[]) => Promise<string>; exists: (path: string) => Promise<boolean> } = { join, exists },
): Promise<string> {
  const first = await io.join(folder, name);
  if (!(await io.exists(first))) return first;
  const dot = name.lastIndexOf(".");
  const [base, extension] = dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ""];
  for (let n = 1; ; n++) {
    const candidate = await io.join(folder, `${base} (${n})${extension}`);
    if (!(await io.exists(candidate))) return candidate;
  }
}

const trimSeparators = (path: string) => path.replace(/[\\/]+$/, "");
const parentOf = (path: string) => path.slice(0, Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")));

export const DOWNLOAD_OUTSIDE_FOLDER = "The download would leave the Downloads folder";

// The free-name check and the write are one step: downloads run one at a time.
let queue: Promise<unknown> = Promise.resolve();

/** Writes the bytes under a free name in the Downloads folder; the browser's own download outside the desktop shell. */
export function saveToDownloads(blob: Blob, objectName: string): Promise<string | null> {
  const name = plainDownloadName(objectName);
  if (!isDesktopShell()) {
    const url = URL.createObjectURL(blob);
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    link.click();
    URL.revokeObjectURL(url);
    return Promise.resolve(null);
  }
  const run = queue.then(async () => {
    const folder = await downloadDir();
    const target = await uniqueDownloadPath(folder, name);
    if (trimSeparators(parentOf(target)) !== trimSeparators(folder)) throw new Error(DOWNLOAD_OUTSIDE_FOLDER);
    await writeFile(target, new Uint8Array(await blob.arrayBuffer()));
    return target;
  });
  queue = run.catch(() => undefined);
  // Showing the file is outside the one-at-a-time step: a slow file manager holds up no other download.
  return run.then((target) => {
    revealItemInDir(target).catch(() => undefined);
    return target;
  });
}
