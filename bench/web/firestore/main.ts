// Runs in Chromium: 100,000 generated documents in one cached collection, the
// page's search filter and a local query (filter and sort), timed from a
// change of input to the first visible page of 50 rows.
import { filteredTreeFor } from "../../../web/firestore/cache/cache-atoms";
import { serializeFirestoreDataCache, filterFirestoreTree, setDocumentData, warmSearchTexts, type FirestoreDataTree } from "../../../web/firestore/cache/tree-logic";
import { localQueryFor, prepareQueryColumns } from "../../../web/firestore/query/query-atoms";
import { applyQueryLocally, type FirestoreQueryState } from "../../../web/firestore/query/query-logic";
import { firestoreDataCacheSchema } from "../../../web/foundation/storage/schemas";
import { parseSearchTerm } from "../../../web/ui/helpers/search-term";

const COUNT = 100_000;
const PAGE = 50;
const CITIES = ["Berlin", "Lisbon", "Madrid", "Paris", "Rome", "Oslo", "Vienna", "Prague", "Dublin", "Athens"];
const NAMES = ["Ada", "Émile", "bob", "Zoë", "carla", "Dmitri", "eve", "Fatima", "Gus", "hana", "Ivo", "Jun"];

function generate(seed: number): FirestoreDataTree {
  let state = seed;
  const next = () => ((state = (state * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff);
  const people: FirestoreDataTree[string] = {};
  for (let i = 0; i < COUNT; i++) {
    const id = `p${((i * 48271) % COUNT).toString(36)}-${i}`;
    people[id] = {
      data: {
        name: `${NAMES[Math.floor(next() * NAMES.length)]} ${Math.floor(next() * 1e6).toString(36)}`,
        age: Math.floor(next() * 90),
        score: next() < 0.1 ? null : Math.round(next() * 1000) / 10,
        address: { city: CITIES[Math.floor(next() * CITIES.length)], zip: String(10000 + Math.floor(next() * 89999)) },
        createdAt: { type: "firestore/timestamp/1.0", seconds: 1_600_000_000 + Math.floor(next() * 1e8), nanoseconds: 0 },
        tags: next() < 0.5 ? ["a", "b"] : [],
      },
      subCollections: {},
    };
  }
  // As the page gets it: the stored cache's check (like the mirror's read)
  // keeps each collection's ids while it walks them.
  const tree = { people };
  firestoreDataCacheSchema.parse({ "emu:bench:(default)": tree });
  return tree;
}

const QUERY: FirestoreQueryState = {
  filters: [{ field: "age", op: ">=", value: "30", type: "number" }],
  sorts: [{ field: "name", direction: "ascending" }],
  limit: null,
};
const SEARCH = parseSearchTerm("berlin");

const now = () => performance.now();
// Median and best of the runs: on a busy machine the best shows the work itself.
const median = (xs: number[]) => ({ median: [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)], best: Math.min(...xs) });

// The visible page as the views get it: search filter, then the cached local query.
function visiblePage(tree: FirestoreDataTree, search = SEARCH): string[] {
  const filtered = filteredTreeFor(tree, search);
  return localQueryFor("people", filtered.people ?? {}, QUERY).idsInRange(0, PAGE);
}

// The same page by sorting the whole filtered list.
function fullSortPage(tree: FirestoreDataTree): string[] {
  const filtered = filterFirestoreTree(tree, SEARCH);
  const collection = filtered.people ?? {};
  const documents = Object.keys(collection).map((id) => ({ id, data: collection[id].data }));
  return applyQueryLocally(documents, QUERY).slice(0, PAGE);
}

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

async function run(): Promise<Record<string, { median: number; best: number } | number | string>> {
  const runs = 5;
  const cold: number[] = [];
  const prepare: number[] = [];
  const shown: number[] = [];
  const prepared: number[] = [];
  const preparedNotShown: number[] = [];
  const full: number[] = [];
  const warm: number[] = [];
  const afterChange: number[] = [];
  const edit: number[] = [];
  const saveCold: number[] = [];
  const saveAfterChange: number[] = [];
  const stringify: number[] = [];
  const nextTerm: number[] = [];
  const noSearch: number[] = [];
  const prepareColumns: number[] = [];
  const noSearchPrepared: number[] = [];
  const longestWarmStep: number[] = [];
  let same = "yes";
  for (let r = 0; r < runs; r++) {
    // Fresh objects each run, so that no memo of an earlier run helps.
    const treeA = generate(r + 1);
    let t = now();
    const page = visiblePage(treeA);
    cold.push(now() - t);

    t = now();
    visiblePage(treeA);
    warm.push(now() - t);

    const treeC = generate(r + 100);
    t = now();
    visiblePage(treeC, parseSearchTerm(""));
    noSearch.push(now() - t);

    // The same, after the page has shown the collection and, while idle, laid
    // it out and made the columns of its likely query fields.
    const treeR = generate(r + 300);
    warmSearchTexts(treeR, (step) => step(), Infinity);
    t = now();
    prepareQueryColumns(treeR.people, (step) => step());
    prepareColumns.push(now() - t);
    await pause(300);
    t = now();
    visiblePage(treeR, parseSearchTerm(""));
    noSearchPrepared.push(now() - t);

    const treeB = generate(r + 1);
    t = now();
    const reference = fullSortPage(treeB);
    full.push(now() - t);
    if (JSON.stringify(page) !== JSON.stringify(reference)) same = "NO";

    t = now();
    const saved = serializeFirestoreDataCache({ "emu:bench:(default)": treeA });
    saveCold.push(now() - t);
    t = now();
    JSON.stringify(saved);
    stringify.push(now() - t);
    const savedId = Object.keys(treeA.people)[COUNT >> 1];
    const changedA = setDocumentData(treeA, ["people", savedId], { ...treeA.people[savedId].data, name: "Aaron Berlin" });
    t = now();
    serializeFirestoreDataCache({ "emu:bench:(default)": changedA });
    saveAfterChange.push(now() - t);

    // What the page does while idle once a tree arrives: search texts and
    // collection layouts. It shows the collection with its query; the user
    // types the first term a moment later.
    const treeP = generate(r + 1);
    t = now();
    warmSearchTexts(treeP, (step) => step(), Infinity);
    prepare.push(now() - t);
    await pause(300);
    t = now();
    visiblePage(treeP, parseSearchTerm(""));
    shown.push(now() - t);
    await pause(300);
    t = now();
    const preparedPage = visiblePage(treeP);
    prepared.push(now() - t);
    if (JSON.stringify(preparedPage) !== JSON.stringify(page)) same = "NO";

    // The user types on: a new term over the same documents.
    t = now();
    visiblePage(treeP, parseSearchTerm("lisbo"));
    nextTerm.push(now() - t);

    // A document changes while the first term is shown.
    visiblePage(treeP);
    const changedId = Object.keys(treeP.people)[COUNT >> 1];
    t = now();
    const changed = setDocumentData(treeP, ["people", changedId], { ...treeP.people[changedId].data, name: "Aaron Berlin" });
    edit.push(now() - t);
    await pause(300);
    t = now();
    const changedPage = visiblePage(changed);
    afterChange.push(now() - t);
    if (!changedPage.includes(changedId) && (treeP.people[changedId].data.age as number) >= 30) same = "NO";

    // The same preparation as the page runs it, in slices of 8 ms: how long the longest slice holds the page.
    const treeS = generate(r + 400);
    const steps: (() => void)[] = [];
    let longest = 0;
    warmSearchTexts(treeS, (step) => steps.push(step));
    for (let step = steps.shift(); step; step = steps.shift()) {
      t = now();
      step();
      longest = Math.max(longest, now() - t);
    }
    longestWarmStep.push(longest);

    // The first term over a prepared tree whose query has not run yet.
    const treeQ = generate(r + 200);
    warmSearchTexts(treeQ, (step) => step(), Infinity);
    await pause(300);
    t = now();
    visiblePage(treeQ);
    preparedNotShown.push(now() - t);
  }
  return {
    documents: COUNT,
    visibleCold: median(cold),
    prepareIdle: median(prepare),
    longestWarmStep: median(longestWarmStep),
    visibleShown: median(shown),
    visiblePrepared: median(prepared),
    visiblePreparedNotShown: median(preparedNotShown),
    visibleWarm: median(warm),
    visibleNextTerm: median(nextTerm),
    visibleNoSearch: median(noSearch),
    prepareColumns: median(prepareColumns),
    visibleNoSearchPrepared: median(noSearchPrepared),
    visibleAfterOneChange: median(afterChange),
    editTree: median(edit),
    fullSortPage: median(full),
    samePage: same,
    saveCold: median(saveCold),
    saveAfterOneChange: median(saveAfterChange),
    jsonOfSavedCache: median(stringify),
  };
}

(window as unknown as { benchRun: typeof run }).benchRun = run;
document.getElementById("status")!.textContent = "ready";
