import { isDesktopShell } from "../foundation/desktop";
import { invoke } from "../foundation/native";
import { DEFAULT_DATABASE_ID } from "./firestore-clients";

export interface EmulatorProjectInfo {
  projectRoot: string | null;
  nodeBinary: string | null;
  defaultDatabaseId: string;
}

export function isNodeProgram(path: string): boolean {
  const name = path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
  return name === "node" || name === "node.exe";
}

const READ_FIREBASE_JSON =
  "(function(){try{return require('fs').readFileSync('firebase.json','utf8');}catch(e){return '';}})()";

// Resolves firebase-functions from the project folder and prints the version of
// the package folder it resolved to.
const READ_FUNCTIONS_SDK_VERSION =
  "(function(){try{var p=require.resolve('firebase-functions',{paths:[process.cwd()]});var s=p.split(/[\\\\/]/);var i=s.lastIndexOf('firebase-functions');if(i<0)return '';var d=s.slice(0,i+1).join(require('path').sep);return require(require('path').join(d,'package.json')).version||'';}catch(e){return '';}})()";

async function runNode(nodeBinary: string, script: string, cwd: string): Promise<string> {
  const output = await invoke<string>("execute_command", { command: nodeBinary, args: ["-p", script], cwd });
  return output.trim();
}

/** The database `firebase.json` names under `firestore.database`, else "(default)". */
export function defaultDatabaseFromFirebaseJson(text: string): string {
  if (!text) return DEFAULT_DATABASE_ID;
  try {
    const firestore = (JSON.parse(text) as { firestore?: unknown }).firestore;
    if (typeof firestore !== "object" || firestore === null || Array.isArray(firestore)) return DEFAULT_DATABASE_ID;
    const database = (firestore as { database?: unknown }).database;
    return typeof database === "string" && database.trim() ? database.trim() : DEFAULT_DATABASE_ID;
  } catch {
    return DEFAULT_DATABASE_ID;
  }
}

/** The folder and node program of the process listening on the Emulator UI port now; nulls when none answers. */
export async function findEmulatorProcess(uiPort: number): Promise<Pick<EmulatorProjectInfo, "projectRoot" | "nodeBinary">> {
  const none = { projectRoot: null, nodeBinary: null };
  if (!isDesktopShell()) return none;
  try {
    const pid = await invoke<number | null>("find_pid_on_port", { port: uiPort });
    if (!pid) return none;
    const info = await invoke<{ cwd: string | null; exe: string | null }>("get_process_info", { pid });
    return { projectRoot: info.cwd || null, nodeBinary: info.exe && isNodeProgram(info.exe) ? info.exe : null };
  } catch {
    return none;
  }
}

// Per window and never cleared: a look-up made while nothing ran is not repeated.
const cache = new Map<string, Promise<EmulatorProjectInfo>>();

async function lookUp(uiPort: number): Promise<EmulatorProjectInfo> {
  const { projectRoot, nodeBinary } = await findEmulatorProcess(uiPort);
  let defaultDatabaseId = DEFAULT_DATABASE_ID;
  if (projectRoot && nodeBinary) {
    try {
      defaultDatabaseId = defaultDatabaseFromFirebaseJson(await runNode(nodeBinary, READ_FIREBASE_JSON, projectRoot));
    } catch {
      defaultDatabaseId = DEFAULT_DATABASE_ID;
    }
  }
  return { projectRoot, nodeBinary, defaultDatabaseId };
}

export function getEmulatorProjectInfo(projectId: string, uiPort: number): Promise<EmulatorProjectInfo> {
  const key = `${projectId}:${uiPort}`;
  let entry = cache.get(key);
  if (!entry) {
    entry = lookUp(uiPort);
    cache.set(key, entry);
  }
  return entry;
}

export async function readFunctionsSdkVersion(projectRoot: string, nodeBinary: string): Promise<string | undefined> {
  if (!isDesktopShell() || !isNodeProgram(nodeBinary)) return undefined;
  try {
    return (await runNode(nodeBinary, READ_FUNCTIONS_SDK_VERSION, projectRoot)) || undefined;
  } catch {
    return undefined;
  }
}
