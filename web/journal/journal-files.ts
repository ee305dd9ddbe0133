import { isDesktopShell } from "../foundation/desktop";
import { appLog } from "../foundation/logging";
import { exists, mkdir, readDir, readTextFile, remove, writeTextFile } from "../foundation/plugins/fs";
import { appDataDir, join } from "../foundation/plugins/path";
import type { JournalConnectionKind, JournalEntry } from "./journal-entry";

export const JOURNAL_KINDS: readonly JournalConnectionKind[] = ["emu", "live"];
export const JOURNAL_RETENTION_DAYS: Record<JournalConnectionKind, number> = { live: 30, emu: 30 };
export const JOURNAL_REQUIRES_DESKTOP = "Mutation journal requires the desktop app";
export const INVALID_JOURNAL_LINE = "Skipping invalid mutation journal line";

const DAY_FILE_NAME = /^(\d{4})-(\d{2})-(\d{2})\.jsonl$/;
// C0 and C1 control characters and DEL.
const CONTROL_CHARACTER = /[\u0000-\u001f\u007f-\u009f]/;

/** Why a project id cannot name a journal folder, or null when it can. */
export function unsafeProjectIdReason(projectId: unknown): string | null {
  if (typeof projectId !== "string" || projectId === "") return "it is empty";
  if (projectId === "." || projectId === "..") return `"${projectId}" is not a folder name`;
  if (projectId.includes("/") || projectId.includes("\\")) return "it contains a path separator";
  if (CONTROL_CHARACTER.test(projectId)) return "it contains a control character";
  return null;
}

// The kind and the project id become folder names; neither may lead out of `mutations`.
function checkFolderNames(kind: string, projectId: string): void {
  if (!JOURNAL_KINDS.includes(kind as JournalConnectionKind)) {
    throw new Error(`Unknown connection kind for the journal: ${JSON.stringify(kind)}`);
  }
  const reason = unsafeProjectIdReason(projectId);
  if (reason) throw new Error(`Project id ${JSON.stringify(projectId)} cannot name a journal folder: ${reason}`);
}

const twoDigits = (n: number) => String(n).padStart(2, "0");

/** The local calendar date as the day file names it: "2026-12-15". */
export function localDateName(date: Date): string {
  return `${String(date.getFullYear()).padStart(4, "0")}-${twoDigits(date.getMonth() + 1)}-${twoDigits(date.getDate())}`;
}

/** Local midnight of a day file's date, or null for any other name (also for dates that do not exist). */
export function dayFileDate(name: string): Date | null {
  const match = DAY_FILE_NAME.exec(name);
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const date = new Date(year, month - 1, day);
  date.setFullYear(year);
  return localDateName(date) === `${match[1]}-${match[2]}-${match[3]}` ? date : null;
}

/** The moment before which a day file is dropped: `days` calendar days back, same time of day. */
export function retentionCutoff(now: Date, days: number): Date {
  const cutoff = new Date(now);
  cutoff.setDate(cutoff.getDate() - days);
  return cutoff;
}

async function mutationsFolder(): Promise<string> {
  return join(await appDataDir(), "mutations");
}

export async function journalFolderPath(kind: JournalConnectionKind, projectId: string): Promise<string> {
  checkFolderNames(kind, projectId);
  return join(await mutationsFolder(), kind, projectId);
}

/** The file of the local date of `date` for one connection kind and project. */
export async function journalFilePath(kind: JournalConnectionKind, projectId: string, date: Date): Promise<string> {
  return join(await journalFolderPath(kind, projectId), `${localDateName(date)}.jsonl`);
}

/** Appends one stamped entry to the day's file, then prunes every project's old files. */
export async function appendJournalEntry(entry: JournalEntry): Promise<void> {
  if (!isDesktopShell()) throw new Error(JOURNAL_REQUIRES_DESKTOP);
  const now = new Date();
  const folder = await journalFolderPath(entry.connectionKind, entry.projectId);
  const file = await join(folder, `${localDateName(now)}.jsonl`);
  if (!(await exists(folder))) await mkdir(folder, { recursive: true });
  await writeTextFile(file, `${JSON.stringify(entry)}\n`, { append: true });
  await pruneAllJournals(now);
}

/** Removes the day files of one project folder that lie before the kind's retention cut-off. */
export async function pruneJournal(kind: JournalConnectionKind, projectId: string, now: Date = new Date()): Promise<void> {
  await pruneFolder(await journalFolderPath(kind, projectId), kind, now);
}

async function pruneFolder(folder: string, kind: JournalConnectionKind, now: Date): Promise<void> {
  if (!(await exists(folder))) return;
  const cutoff = retentionCutoff(now, JOURNAL_RETENTION_DAYS[kind]);
  for (const entry of await readDir(folder)) {
    if (!entry.isFile) continue;
    const date = dayFileDate(entry.name);
    if (date && date.getTime() < cutoff.getTime()) await remove(await join(folder, entry.name));
  }
}

/**
 * Prunes every project folder of both kinds, so that a project that gets no
 * more changes still loses its files after the retention period. One failing
 * folder does not keep the others from being pruned; the first failure is
 * thrown at the end.
 */
export async function pruneAllJournals(now: Date = new Date()): Promise<void> {
  const root = await mutationsFolder();
  let firstFailure: unknown = null;
  for (const kind of JOURNAL_KINDS) {
    try {
      const kindFolder = await join(root, kind);
      if (!(await exists(kindFolder))) continue;
      for (const project of await readDir(kindFolder)) {
        if (!project.isDirectory || project.isSymlink || unsafeProjectIdReason(project.name)) continue;
        try {
          await pruneFolder(await join(kindFolder, project.name), kind, now);
        } catch (error) {
          firstFailure ??= error;
        }
      }
    } catch (error) {
      firstFailure ??= error;
    }
  }
  if (firstFailure !== null) throw firstFailure;
}

function isNonEmptyText(value: unknown): value is string {
  return typeof value === "string" && value !== "";
}

/** One line as an entry; null for a line that is not a JSON object with a non-empty `id` and `timestamp`. */
export function parseJournalLine(line: string): JournalEntry | null {
  let value: unknown;
  try {
    value = JSON.parse(line);
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  if (!isNonEmptyText(record.id) || !isNonEmptyText(record.timestamp)) return null;
  return value as JournalEntry;
}

/** The entries of one file's text in file order; damaged lines are skipped with a warning. */
export function parseJournalText(text: string): JournalEntry[] {
  const entries: JournalEntry[] = [];
  for (const raw of text.split("\n")) {
    const line = raw.trim();
    if (line === "") continue;
    const entry = parseJournalLine(line);
    if (entry) entries.push(entry);
    else appLog.warn(`[mutations] ${INVALID_JOURNAL_LINE}`, line.length > 200 ? `${line.slice(0, 200)}…` : line);
  }
  return entries;
}

/** Newest first, by the `timestamp` texts. */
export function sortNewestFirst(entries: JournalEntry[]): JournalEntry[] {
  return entries.sort((a, b) => (a.timestamp < b.timestamp ? 1 : a.timestamp > b.timestamp ? -1 : 0));
}

// The day files of one kind's project folders; folders and files are listed side by side.
async function kindJournalFiles(root: string, kind: JournalConnectionKind): Promise<string[]> {
  const kindFolder = await join(root, kind);
  if (!(await exists(kindFolder))) return [];
  const projects = (await readDir(kindFolder)).filter((entry) => entry.isDirectory && entry.name);
  const perProject = await Promise.all(
    projects.map(async (project) => {
      const projectFolder = await join(kindFolder, project.name);
      const names = (await readDir(projectFolder)).filter((file) => file.name.endsWith(".jsonl")).map((file) => file.name);
      return Promise.all(names.map((name) => join(projectFolder, name)));
    }),
  );
  return perProject.flat();
}

/** Every entry of every journal file, newest first; empty outside the desktop shell. */
export async function readAllJournalEntries(): Promise<JournalEntry[]> {
  if (!isDesktopShell()) return [];
  const root = await mutationsFolder();
  if (!(await exists(root))) return [];
  const files: string[] = [];
  for (const kind of JOURNAL_KINDS) files.push(...(await kindJournalFiles(root, kind)));
  const texts = await Promise.all(files.map((file) => readTextFile(file)));
  return sortNewestFirst(texts.flatMap(parseJournalText));
}
