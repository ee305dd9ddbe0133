import { invoke } from "../native";
import { base64ToBytes, bytesToBase64 } from "./bytes";

// The file-system plug-in. Every path is absolute and must lie inside the
// scopes that the window's grants reach; otherwise the call fails with
// "forbidden path: <path>".

export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

export function exists(path: string): Promise<boolean> {
  return invoke<boolean>("plugin:fs|exists", { path });
}

export async function mkdir(path: string, options: { recursive?: boolean } = {}): Promise<void> {
  await invoke("plugin:fs|mkdir", { path, options });
}

export function readDir(path: string): Promise<DirEntry[]> {
  return invoke<DirEntry[]>("plugin:fs|read_dir", { path });
}

export function readTextFile(path: string): Promise<string> {
  return invoke<string>("plugin:fs|read_text_file", { path });
}

export async function writeTextFile(path: string, data: string, options: { append?: boolean } = {}): Promise<void> {
  await invoke("plugin:fs|write_text_file", { path, data, options });
}

export async function readFile(path: string): Promise<Uint8Array> {
  return base64ToBytes(await invoke<string>("plugin:fs|read_file", { path }));
}

export async function writeFile(path: string, data: Uint8Array): Promise<void> {
  await invoke("plugin:fs|write_file", { path, data: bytesToBase64(data) });
}

export async function remove(path: string, options: { recursive?: boolean } = {}): Promise<void> {
  await invoke("plugin:fs|remove", { path, options });
}
