// The Storage page's pure rules: order and tree of rows, sizes, test ids,
// relative paths of renames, drop targets and the optimistic view of a move.
import type { StorageFile } from "./storage-file";
import { folderPrefix, parentFolderPrefix } from "./storage-routes";
import type { StorageSortDescriptor } from "./storage-state";

/** A row of the table: a file and how deep it lies below the listed level (none: in that level). */
export type TreeItem = StorageFile & { depth?: number };

const timeOf = (text: string) => {
  const time = text ? Date.parse(text) : 0;
  return Number.isFinite(time) ? time : 0;
};
const typeLabelOf = (file: StorageFile) => (file.isFolder ? "Folder" : file.contentType || "File");
// One collator for every comparison: far quicker than localeCompare on each pair of a large folder.
const compareText = new Intl.Collator().compare;

/** Folders always first; within a kind the sort column decides. */
export function compareStorageFiles(a: StorageFile, b: StorageFile, sort: StorageSortDescriptor | undefined): number {
  if (a.isFolder !== b.isFolder) return a.isFolder ? -1 : 1;
  let order: number;
  switch (sort?.column) {
    case undefined:
    case "name":
      order = compareText(a.name, b.name);
      break;
    case "type":
      order = compareText(typeLabelOf(a), typeLabelOf(b));
      break;
    case "size":
      order = (a.isFolder ? 0 : a.size) - (b.isFolder ? 0 : b.size);
      break;
    case "modified":
      order = timeOf(a.updated) - timeOf(b.updated);
      break;
    default:
      return 0;
  }
  return sort?.column !== undefined && sort.direction === "descending" ? -order : order;
}

/** The entries of a folder's cached level that lie directly in it. */
function directChildren(folderPath: string, entries: readonly StorageFile[]): StorageFile[] {
  return entries.filter((entry) => {
    if (!entry.path.startsWith(folderPath)) return false;
    return entry.path.slice(folderPath.length).split("/").filter((s) => s !== "").length === 1;
  });
}

// A listing is sorted once per order: returning to a folder, or a change elsewhere in the tree, reuses it.
const sortCache = new WeakMap<readonly StorageFile[], { order: string; sorted: StorageFile[] }>();

function sortedOnce(entries: readonly StorageFile[], sort: StorageSortDescriptor | undefined): StorageFile[] {
  const order = `${sort?.column ?? ""}:${sort?.direction ?? ""}`;
  const cached = sortCache.get(entries);
  if (cached?.order === order) return cached.sorted;
  const sorted = [...entries].sort((a, b) => compareStorageFiles(a, b, sort));
  sortCache.set(entries, { order, sorted });
  return sorted;
}

/** The rows of the table: the current level sorted, each expanded folder's level under it. */
export function buildTreeItems(
  listing: readonly StorageFile[],
  folderContents: ReadonlyMap<string, StorageFile[]>,
  expanded: ReadonlySet<string>,
  sort: StorageSortDescriptor | undefined,
  searching: boolean,
): readonly TreeItem[] {
  // A search's files are its rows, flat: a keystroke makes no row of its own for each of thousands of files.
  if (searching) return listing;
  const rows: TreeItem[] = [];
  const sorted = (entries: readonly StorageFile[]) => sortedOnce(entries, sort);
  const emit = (entries: readonly StorageFile[], depth: number, seen: Set<string>) => {
    for (const entry of sorted(entries)) {
      rows.push({ ...entry, depth });
      if (entry.isFolder && expanded.has(entry.path) && !seen.has(entry.path)) {
        const contents = folderContents.get(entry.path);
        if (contents) emit(directChildren(entry.path, contents), depth + 1, new Set(seen).add(entry.path));
      }
    }
  };
  emit(listing, 0, new Set());
  return rows;
}

const SHORT_UNITS = ["B", "KB", "MB", "GB", "TB"];

export function formatSizeShort(size: number | undefined | null): string {
  if (typeof size !== "number" || !Number.isFinite(size) || size <= 0) return "0 B";
  const i = Math.min(4, Math.floor(Math.log(size) / Math.log(1024)));
  return `${Number((size / 1024 ** i).toFixed(2))} ${SHORT_UNITS[i]}`;
}

// The text of Date's toLocaleString(), from one formatter instead of a new one for each row drawn.
const dateTime = new Intl.DateTimeFormat(undefined, { year: "numeric", month: "numeric", day: "numeric", hour: "numeric", minute: "numeric", second: "numeric" });

/** An object's time of change as the table shows it: the local date and time, "-" without one. */
export function formatUpdated(text: string): string {
  if (!text) return "-";
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? "Invalid Date" : dateTime.format(date);
}

/** A path as it appears in element ids: every character but ASCII letters and digits becomes "-". */
export const testIdPath = (path: string) => path.replace(/[^A-Za-z0-9]/g, "-");

/** Where a drop on a row lands: a folder row's own folder, else the file's parent folder. */
export function dropFolderFor(path: string): string {
  return path.endsWith("/") ? folderPrefix(path) : folderPrefix(parentFolderPrefix(path));
}

export type DropHighlight = "folder" | "child" | null;

export function dropHighlightOf(row: StorageFile, dropFolder: string | null, draggedPath: string | null): DropHighlight {
  if (dropFolder === null || row.path === draggedPath) return null;
  if (row.isFolder && folderPrefix(row.path) === dropFolder) return "folder";
  if (parentFolderPrefix(row.path) === dropFolder) return "child";
  return null;
}

const segmentsOf = (text: string) => text.split("/").filter((s) => s !== "");

/** A folder's segments with a typed relative path applied ("..", "." and names). */
export function resolveRelativePath(folder: string, text: string): string {
  const result = segmentsOf(folder);
  for (const segment of segmentsOf(text)) {
    if (segment === "..") result.pop();
    else if (segment !== ".") result.push(segment);
  }
  return result.join("/");
}

/** The path a rename leads to; a name holding "/" or ".." moves the entry elsewhere. */
export function renameTargetPath(entry: StorageFile, text: string): string {
  const typed = text.trim();
  const own = entry.isFolder ? entry.path.replace(/\/$/, "") : entry.path;
  const parent = segmentsOf(own).slice(0, -1).join("/");
  let target = resolveRelativePath(parent, typed);
  if (target === "") {
    const named = segmentsOf(typed).filter((s) => s !== "." && s !== "..");
    target = named[named.length - 1] ?? entry.name;
  }
  return entry.isFolder ? `${target}/` : target;
}

export function findConflictingSibling(entry: StorageFile, newPath: string, entries: readonly StorageFile[]): StorageFile | undefined {
  return entries.find((other) => {
    if (other.path === entry.path || other.isFolder !== entry.isFolder) return false;
    return other.isFolder ? folderPrefix(other.path) === newPath : other.path === newPath;
  });
}

const withoutTrailingSlash = (path: string) => path.replace(/\/$/, "");

/** Whether a move would put a folder into itself or one of its subfolders. */
export function isMoveIntoItself(file: StorageFile, targetPath: string): boolean {
  if (!file.isFolder) return false;
  const source = withoutTrailingSlash(file.path);
  const target = withoutTrailingSlash(targetPath);
  return target === source || target.startsWith(`${source}/`);
}

export type FolderContents = Map<string, StorageFile[]>;

/** The table as it will be once a move has gone through. */
export function applyOptimisticMove(
  file: StorageFile,
  newPath: string,
  source: string,
  target: string,
  currentPath: string,
  listing: readonly StorageFile[],
  folderContents: ReadonlyMap<string, StorageFile[]>,
  expanded: ReadonlySet<string>,
): { listing: StorageFile[]; folderContents: FolderContents } {
  const current = folderPrefix(currentPath);
  const name = segmentsOf(newPath).pop() ?? file.name;
  const moved: StorageFile = { ...file, path: newPath, name };
  if (!file.isFolder && file.contentType.startsWith("image/")) moved.pendingMediaPath = file.path;
  let nextListing = [...listing];
  if (source === current || target === current) nextListing = nextListing.filter((f) => f.path !== file.path);
  if (target === current) nextListing = [...nextListing.filter((f) => f.path !== newPath), moved];
  const contents: FolderContents = new Map(folderContents);
  if (expanded.has(source) && contents.has(source)) contents.set(source, contents.get(source)!.filter((f) => f.path !== file.path));
  if (expanded.has(target)) contents.set(target, [...(contents.get(target) ?? []).filter((f) => f.path !== newPath), moved]);
  if (file.isFolder) contents.delete(folderPrefix(file.path));
  return { listing: nextListing, folderContents: contents };
}

/** The entry at a path no longer shows its media from its old place. */
export function settlePendingMedia(entries: readonly StorageFile[], path: string): StorageFile[] {
  return entries.map((entry) => {
    if (entry.path !== path || entry.pendingMediaPath === undefined) return entry;
    const { pendingMediaPath: _settled, ...rest } = entry;
    return rest;
  });
}

export const AUTO_SCROLL_EDGE = 48;
export const AUTO_SCROLL_MAX_SPEED = 14;
const AUTO_SCROLL_MIN_SPEED = 2;

/** Pixels a frame to scroll while dragging at `y` within a box from `top` to `bottom`. */
export function autoScrollSpeed(y: number, top: number, bottom: number): number {
  const clamp = (distance: number) => Math.min(AUTO_SCROLL_MAX_SPEED, Math.max(AUTO_SCROLL_MIN_SPEED, distance / 4));
  if (y < top + AUTO_SCROLL_EDGE) return -clamp(top + AUTO_SCROLL_EDGE - y);
  if (y > bottom - AUTO_SCROLL_EDGE) return clamp(y - (bottom - AUTO_SCROLL_EDGE));
  return 0;
}
