import { useSetAtom } from "jotai";
import { useMemo } from "react";
import { useTranslator } from "../foundation/i18n";
import type { CommandSourceContext, CommandSourceResult } from "../shell/command-menu/environment";
import { commandActions, storageFileItems, storageFolderItems, storageSearchScope } from "../shell/command-menu/items";
import { type StorageEntry, useStorageSearch } from "../shell/command-menu/storage-search";
import { useStorageEntryBucket } from "./entry-bucket";
import { useStorageConnection, useStorageFiles } from "./hooks";
import type { StorageFile } from "./storage-file";
import { parseStorageRoute } from "./storage-routes";
import { storageCreateFolderRequestAtom, storageUploadRequestAtom } from "./storage-state";

const toEntries = (files: StorageFile[]): StorageEntry[] => files.map((f) => ({ path: f.path, isDirectory: f.isFolder }));

/** The command menu's Storage folders, files and actions for the bucket of the active tab (else the entry bucket). */
export function useStorageCommandSource({ isOpen, query, category, isSearchable, environment }: CommandSourceContext): CommandSourceResult {
  const t = useTranslator();
  const route = parseStorageRoute(environment.activeTabPath);
  const entryBucket = useStorageEntryBucket(route.bucket);
  const storage = useStorageFiles({ bucket: entryBucket, path: "" });
  const { config } = useStorageConnection();
  const hasStorage = config !== null;
  const requestUpload = useSetAtom(storageUploadRequestAtom);
  const requestCreateFolder = useSetAtom(storageCreateFolderRequestAtom);
  const { bucket, files, canAccessBucket, fetchAllFilesRecursively, fetchFilesFromPath } = storage;

  const search = useStorageSearch({
    enabled: isOpen && hasStorage && canAccessBucket && query.trim() !== "" && isSearchable,
    scopeKey: `${environment.connectionId}:${bucket}`,
    scope: storageSearchScope(query, category),
    listWholeBucket: async () => toEntries(await fetchAllFilesRecursively("")),
    listFolder: async (path) => toEntries(await fetchFilesFromPath(path)),
  });

  const folderPaths = useMemo(() => files.filter((f) => f.isFolder).map((f) => f.path), [files]);
  const folderOnScreen = route.bucket === bucket ? route.pathParts : [];
  return useMemo(
    () => ({
      storageFolders: hasStorage && canAccessBucket ? storageFolderItems(folderPaths, bucket) : [],
      storageFiles: hasStorage ? storageFileItems(search.files, bucket) : [],
      actions: commandActions({
        labels: { addUser: "", addDocument: "", uploadFile: t("storage.uploadFile"), newFolder: t("storage.newFolder") },
        canAdministerAuth: false,
        isReadWrite: false,
        hasFirestore: false,
        hasStorage: hasStorage && canAccessBucket,
        activeTabPath: environment.activeTabPath,
        databaseId: "",
        storageBucket: bucket,
        storageFolder: folderOnScreen,
        requestUpload,
        requestCreateFolder,
      }),
      searching: search.searching,
    }),
    // The folder on screen is keyed by its text: the route is parsed afresh on every render.
    [hasStorage, canAccessBucket, folderPaths, bucket, search.files, search.searching, t, environment.activeTabPath, folderOnScreen.join("/"), requestUpload, requestCreateFolder],
  );
}
