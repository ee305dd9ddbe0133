import { findEmulatorProcess } from "../../connections/project-info";
import { invoke } from "../../foundation/native";
import {
  addIndexesToFile,
  indexesPathFromFirebaseJson,
  parseIndexesFileForUpdate,
  serializeIndexesFile,
  type FirestoreIndex,
} from "./index-model";

// The project's files, read and written whole through the host, which keeps
// every path inside the project folder.

export function readProjectFileText(projectRoot: string, relativePath: string): Promise<string> {
  return invoke<string>("read_project_file", { projectRoot, relativePath });
}

export async function writeProjectFileText(projectRoot: string, relativePath: string, content: string): Promise<void> {
  await invoke("write_project_file", { projectRoot, relativePath, content });
}

/**
 * Reads the index file afresh, adds the index and writes the whole file back.
 * A file whose top level or lists are not what the file should hold is
 * refused and left as it is; so is one that cannot be read or parsed.
 */
export async function applyIndexToProjectFile(projectRoot: string, indexesPath: string, index: FirestoreIndex): Promise<void> {
  const file = parseIndexesFileForUpdate(await readProjectFileText(projectRoot, indexesPath));
  await writeProjectFileText(projectRoot, indexesPath, serializeIndexesFile(addIndexesToFile(file, [index])));
}

export const NO_EMULATOR_FOLDER = "No running emulator answers on this connection's Emulator UI port, so its project folder is unknown.";

export interface IndexApplyTarget {
  uiPort: number;
  databaseId: string;
  index: FirestoreIndex;
}

/**
 * Adds one index to the index file of the emulator that runs now: its folder is
 * the working folder of the process on the UI port, the file's path is what
 * that folder's firebase.json names for the database. Nothing stored in the page
 * decides where the write goes.
 */
export async function applyIndexToRunningEmulator({ uiPort, databaseId, index }: IndexApplyTarget): Promise<void> {
  const { projectRoot } = await findEmulatorProcess(uiPort);
  if (!projectRoot) throw new Error(NO_EMULATOR_FOLDER);
  const indexesPath = indexesPathFromFirebaseJson(await readProjectFileText(projectRoot, "firebase.json"), databaseId);
  await applyIndexToProjectFile(projectRoot, indexesPath, index);
}

let running: Promise<unknown> = Promise.resolve();

/** One Apply at a time: each waits for the one before it, whatever became of that one. */
export function applyIndexInTurn(target: IndexApplyTarget): Promise<void> {
  const next = running.then(
    () => applyIndexToRunningEmulator(target),
    () => applyIndexToRunningEmulator(target),
  );
  running = next.catch(() => {});
  return next;
}
