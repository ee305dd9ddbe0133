import { registerCommandSource } from "../shell/command-menu/environment";
import { fillShellSlots, lazyPage } from "../shell/slots";
import { useStorageEntryBucket } from "./entry-bucket";

export function wireStorageIntoShell(): void {
  fillShellSlots({
    pages: {
      storageIndexRedirect: lazyPage(async () => (await import("./components/StorageIndexRedirect")).StorageIndexRedirect),
      storageBrowser: lazyPage(async () => (await import("./components/StorageBrowserPage")).StorageBrowserPage),
    },
    useStorageEntryBucket,
  });
  registerCommandSource(async () => (await import("./command-source")).useStorageCommandSource);
}
