// The whole database of an emulator in memory: read in bounded pages of one
// root query over every collection at any depth, ordered by document name,
// then kept in step by scans of names and update times that fetch only what
// changed. No query listener is held: the emulator charges every listener on
// every write, and pushes large result sets through its channel badly.
import type { FirestoreClientMeta } from "../../connections/firestore-clients";
import { inKeyOrder, keepMembers } from "../../foundation/storage/kept-members";
import { type DocumentData, type FirestoreDataTree, pathKey } from "../cache/tree-logic";
import { type QueryPageOptions, type RestDocument, batchGetDocuments, decodeRestFields, pathKeyOfName, readQueryPage, resourceName, segmentsOfName } from "../rest/firestore-rest";

export const MIRROR_PAGE_SIZE = 20000;
export const SCAN_PAGE_SIZE = 50000;
const BATCH_GET_SIZE = 500;

/** Per document path key: the update time the mirror holds. */
export type UpdateTimes = Map<string, string>;

export interface Mirror {
  tree: FirestoreDataTree;
  updateTimes: UpdateTimes;
  documentCount: number;
}

type DocumentNode = FirestoreDataTree[string][string];
/** Per collection of a tree under construction: its ids and documents in the order they were added. */
export type AddedMembers = Map<object, { keys: string[]; values: DocumentNode[] }>;

/**
 * Adds a document to a tree under construction (mutated in place). The
 * collections on the way are made; a document below one that does not exist is
 * left out (as a collection read leaves it out), and false answered. With
 * `added`, each collection's members are listed there as they come.
 */
export function addToTree(tree: FirestoreDataTree, segments: readonly string[], data: DocumentData, added?: AddedMembers): boolean {
  let level = tree;
  for (let i = 0; i + 1 < segments.length; i += 2) {
    let collection = level[segments[i]];
    if (collection === undefined) {
      collection = {};
      level[segments[i]] = collection;
      added?.set(collection, { keys: [], values: [] });
    }
    if (i + 2 === segments.length) {
      const id = segments[i + 1];
      const existing = collection[id];
      const node = { data, subCollections: existing?.subCollections ?? {} };
      collection[id] = node;
      const members = added?.get(collection);
      if (members && existing === undefined) {
        members.keys.push(id);
        members.values.push(node);
      } else if (members) members.values[members.keys.indexOf(id)] = node;
      return true;
    }
    const node = collection[segments[i + 1]];
    if (node === undefined) return false;
    level = node.subCollections;
  }
  return false;
}

/** Once the tree is whole: its collections keep the members listed while it was made. */
export function keepAddedMembers(added: AddedMembers): void {
  for (const [collection, { keys, values }] of added) keepMembers(collection as Record<string, DocumentNode>, inKeyOrder(keys, values));
}

export const MIRROR_CANCELLED = "The mirror's read was stopped";

/**
 * Reads the pages of a name-ordered query as they arrive, each handed to `take` a run of documents
 * at a time (a page is megabytes of text, never parsed in one piece), until a short page or until
 * stopped. The scans, with names only, read in the background.
 */
async function eachPage(
  meta: FirestoreClientMeta,
  options: Pick<QueryPageOptions, "parent" | "namesOnly">,
  pageSize: number,
  take: (documents: RestDocument[]) => void,
  isStopped: () => boolean = () => false,
): Promise<void> {
  for (let afterName: string | undefined; ; ) {
    const page = await readQueryPage(meta, { ...options, limit: pageSize, afterName }, take, options.namesOnly === true);
    // A stopped read asks the emulator for nothing more.
    if (isStopped()) throw new Error(MIRROR_CANCELLED);
    if (page.count < pageSize) return;
    afterName = page.lastName;
  }
}

/** Every document of the database, with its update time; `isStopped` ends the read between pages. */
export async function mirrorDatabase(meta: FirestoreClientMeta, pageSize = MIRROR_PAGE_SIZE, isStopped?: () => boolean): Promise<Mirror> {
  const tree: FirestoreDataTree = {};
  const updateTimes: UpdateTimes = new Map();
  const added: AddedMembers = new Map();
  let documentCount = 0;
  await eachPage(
    meta,
    { parent: [] },
    pageSize,
    (documents) => {
      for (const document of documents) {
        const segments = segmentsOfName(document.name);
        updateTimes.set(segments.join("/"), document.updateTime ?? "");
        if (addToTree(tree, segments, decodeRestFields(document.fields), added)) documentCount++;
      }
    },
    isStopped,
  );
  keepAddedMembers(added);
  return { tree, updateTimes, documentCount };
}

export interface ScanResult {
  /** Documents new or changed since the times given, in wire form. */
  changed: { path: string[]; data: DocumentData }[];
  /** Documents gone. */
  removed: string[][];
  updateTimes: UpdateTimes;
}

/** What changed since `known`: a scan of names and update times, then the changed documents read. */
export async function scanDatabase(meta: FirestoreClientMeta, known: UpdateTimes, pageSize = SCAN_PAGE_SIZE): Promise<ScanResult> {
  const updateTimes: UpdateTimes = new Map();
  const stale: string[] = [];
  await eachPage(meta, { parent: [], namesOnly: true }, pageSize, (documents) => {
    for (const document of documents) {
      const key = pathKeyOfName(document.name) ?? "";
      const time = document.updateTime ?? "";
      updateTimes.set(key, time);
      if (known.get(key) !== time) stale.push(key);
    }
  });
  const removed: string[][] = [];
  for (const key of known.keys()) if (!updateTimes.has(key)) removed.push(key.split("/"));
  const changed: ScanResult["changed"] = [];
  for (let i = 0; i < stale.length; i += BATCH_GET_SIZE) {
    const names = stale.slice(i, i + BATCH_GET_SIZE).map((key) => resourceName(meta, key.split("/")));
    const found = await batchGetDocuments(meta, names);
    const seen = new Set<string>();
    for (const document of found) {
      const path = segmentsOfName(document.name);
      seen.add(pathKey(path));
      changed.push({ path, data: decodeRestFields(document.fields) });
      if (document.updateTime) updateTimes.set(pathKey(path), document.updateTime);
    }
    // Deleted between the scan and the read: gone.
    for (const name of names) {
      const key = pathKeyOfName(name) ?? "";
      if (!seen.has(key)) {
        updateTimes.delete(key);
        if (known.has(key)) removed.push(key.split("/"));
      }
    }
  }
  return { changed, removed, updateTimes };
}
