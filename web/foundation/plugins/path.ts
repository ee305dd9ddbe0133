import { invoke } from "../native";

// Folder codes of the framework's path resolution.
export const BaseDirectory = { Download: 7, AppData: 14, AppLocalData: 15, AppLog: 17, Home: 21 } as const;
export type BaseDirectory = (typeof BaseDirectory)[keyof typeof BaseDirectory];

export function resolveDirectory(directory: BaseDirectory, path?: string): Promise<string> {
  return invoke<string>("plugin:path|resolve_directory", { directory, path });
}

export const appDataDir = () => resolveDirectory(BaseDirectory.AppData);
export const downloadDir = () => resolveDirectory(BaseDirectory.Download);

export function join(...paths: string[]): Promise<string> {
  return invoke<string>("plugin:path|join", { paths });
}
