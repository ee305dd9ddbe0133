// Moves and renames with the table updated at once and put back when the move fails.
import { useCallback, useRef } from "react";
import { appLog } from "../foundation/logging";
import { applyOptimisticMove, type FolderContents, settlePendingMedia } from "./browser-logic";
import type { BucketOperations } from "./bucket-operations";
import type { StorageFile } from "./storage-file";
import { folderPrefix } from "./storage-routes";

export interface StorageMoveRequest {
  file: StorageFile;
  /** The new object path; a folder's ends in "/". */
  newPath: string;
  sourceFolderPath: string;
  targetFolderPath: string;
  overwrite?: boolean;
  /** The translated prefix of the failure message. */
  errorMessage?: string;
}

export interface StorageMoveContext {
  storageFiles: BucketOperations & { files: StorageFile[]; mutate: (files?: StorageFile[], options?: { revalidate: boolean }) => Promise<unknown> };
  /** The unfiltered listing of the current folder. */
  listing: StorageFile[];
  currentPath: string;
  folderContents: FolderContents;
  setFolderContents: (contents: FolderContents) => void;
  refreshFolder: (path: string) => Promise<void>;
  expandedFolders: ReadonlySet<string>;
  showFailure: (prefix: string, error: unknown) => void;
}

export function useStorageMove(context: StorageMoveContext) {
  const latest = useRef(context);
  latest.current = context;

  const getCachedFolderListing = useCallback((path: string): StorageFile[] | undefined => {
    const { currentPath, listing, folderContents } = latest.current;
    const prefix = folderPrefix(path);
    if (prefix === folderPrefix(currentPath)) return listing;
    return folderContents.get(prefix);
  }, []);

  const executeMove = useCallback(async (request: StorageMoveRequest): Promise<void> => {
    const { storageFiles, listing, currentPath, folderContents, setFolderContents, refreshFolder, expandedFolders, showFailure } = latest.current;
    const { file, newPath, overwrite } = request;
    const source = folderPrefix(request.sourceFolderPath);
    const target = folderPrefix(request.targetFolderPath);
    const current = folderPrefix(currentPath);
    const listingAffected = source === current || target === current;
    const optimistic = applyOptimisticMove(file, newPath, source, target, currentPath, listing, folderContents, expandedFolders);
    setFolderContents(optimistic.folderContents);
    if (listingAffected) void storageFiles.mutate(optimistic.listing, { revalidate: false });
    const touched = [source, target].filter((folder, i, all) => expandedFolders.has(folder) && all.indexOf(folder) === i);
    try {
      // An overwrite never deletes the target first: a file is replaced by the copy itself, and a
      // folder's other objects go only once every copy has arrived.
      if (file.isFolder) await storageFiles.moveFolder(file.path, newPath, { revalidate: false, replace: overwrite === true });
      else await storageFiles.moveFile(file.path, newPath.replace(/\/$/, ""), { revalidate: false });
      if (file.isFolder) {
        for (const folder of touched) await refreshFolder(folder);
        if (listingAffected) void storageFiles.mutate();
      } else if (touched.length > 0) {
        const settled = new Map(latest.current.folderContents);
        for (const folder of touched) if (settled.has(folder)) settled.set(folder, settlePendingMedia(settled.get(folder)!, newPath));
        setFolderContents(settled);
        if (listingAffected) void storageFiles.mutate(settlePendingMedia(latest.current.listing, newPath), { revalidate: true });
      } else if (listingAffected) {
        void storageFiles.mutate();
      }
    } catch (error) {
      setFolderContents(folderContents);
      if (listingAffected) void storageFiles.mutate(listing, { revalidate: false });
      appLog.error("Failed to move:", error);
      showFailure(request.errorMessage ?? "", error);
    }
  }, []);

  return { executeMove, getCachedFolderListing };
}
