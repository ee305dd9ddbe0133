// The page side of the Storage search benchmark: the Storage client of the web
// interface against the stand-in whose address run.mjs hands over.
import { makeEmulatorConnection, saveConnection, setCurrentConnectionId } from "../../../web/connections/connections";
import { setEmulatorConfig } from "../../../web/connections/emulator-config-store";
import { bucketOperations } from "../../../web/storage/bucket-operations";
import { filterStorageFiles } from "../../../web/storage/search";
import { storageConnectionConfig } from "../../../web/storage/storage-client";
import type { StorageFile } from "../../../web/storage/storage-file";

interface BenchInput {
  host: string;
  port: number;
  projectId: string;
  bucket: string;
  folder: string;
  keystrokes: string[];
  repeats: number;
  refetches: number;
}

declare global {
  interface Window {
    runStorageBench: (input: BenchInput) => Promise<unknown>;
  }
}

window.runStorageBench = async ({ host, port, projectId, bucket, folder, keystrokes, repeats, refetches }) => {
  const connection = makeEmulatorConnection(projectId, { host: "127.0.0.1", port: 4000 });
  saveConnection(connection);
  setCurrentConnectionId(connection.connectionId);
  setEmulatorConfig(connection.connectionId, { storage: { host, port } });
  let listing: StorageFile[] = [];
  const ops = bucketOperations({
    connection,
    config: storageConnectionConfig(connection),
    bucket,
    path: folder,
    accessible: true,
    listing: { get: () => listing, set: (files) => (listing = files), refresh: async () => undefined },
    refreshBuckets: async () => undefined,
    track: () => undefined,
  });

  let start = performance.now();
  let firstPageMs = 0;
  listing = await ops.fetchFilesFromPath(folder, () => (firstPageMs = performance.now() - start));
  const levelMs = performance.now() - start;

  start = performance.now();
  const corpus = await ops.listFilesRecursively("");
  const corpusMs = performance.now() - start;

  // One keystroke: the corpus filtered by the text so far (the first also lower-cases the corpus once).
  const perKeystroke = keystrokes.map((text) => {
    const times: number[] = [];
    let found = 0;
    for (let i = 0; i < repeats; i++) {
      const t = performance.now();
      found = filterStorageFiles(listing, corpus, text).length;
      times.push(performance.now() - t);
    }
    return { text, found, first: times[0], worst: Math.max(...times), median: [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)] };
  });

  // The reference: the whole bucket listed again for every new text, then filtered.
  const refetchTimes: number[] = [];
  for (let i = 0; i < refetches; i++) {
    const t = performance.now();
    const again = await ops.listFilesRecursively("");
    filterStorageFiles(listing, again, keystrokes[i % keystrokes.length]);
    refetchTimes.push(performance.now() - t);
  }
  return { levelCount: listing.length, firstPageMs, levelMs, corpusCount: corpus.length, corpusMs, perKeystroke, refetchTimes };
};
document.title = "ready";
