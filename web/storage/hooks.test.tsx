import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { SWRConfig } from "swr";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { makeLiveConnection, saveConnection, setCurrentConnectionId } from "../connections/connections";
import { appStore } from "../foundation/storage/appStore";
import { useSetPageFilterText } from "../shell/tabs/tab-hooks";
import { useStorageBuckets, useStorageFiles, useStorageFilesWithSearch } from "./hooks";
import { connectToStandIn, type StandInConnection } from "./stand-in-connection.test-support";
import { lastBucketAtom, storageBucketsAtom } from "./storage-state";

let env: StandInConnection;
beforeAll(async () => {
  env = await connectToStandIn("demo-hooks");
});
afterAll(() => env.standIn.close());
beforeEach(() => {
  env.standIn.reset();
  setCurrentConnectionId(env.connection.connectionId);
});

// Each test gets a cache of its own.
const wrapper = ({ children }: { children: ReactNode }) => (
  <SWRConfig value={{ provider: () => new Map(), dedupingInterval: 0, refreshInterval: 0 }}>{children}</SWRConfig>
);

const paths = (files: { path: string }[]) => files.map((f) => f.path);
const isWholeBucketListing = (r: { route: string; query: URLSearchParams }) => r.route === "list" && !r.query.has("delimiter");

describe("useStorageFiles", () => {
  it("lists the default bucket's root once the buckets are known, and remembers the bucket", async () => {
    const { result } = renderHook(() => useStorageFiles({ path: "" }), { wrapper });
    await waitFor(() => expect(result.current.files.length).toBeGreaterThan(0));
    expect(result.current.bucket).toBe(env.bucket);
    expect(result.current.canAccessBucket).toBe(true);
    expect(paths(result.current.files)).toEqual(["docs/", "empty-folder/", "images/", "reports/", "notes.txt"]);
    expect(appStore.get(lastBucketAtom)).toBe(env.bucket);
    expect(appStore.get(storageBucketsAtom)).toContain("tarnel-archive");
  });

  it("shows a large folder's first page while the rest is read", async () => {
    env.standIn.addObjects(env.bucket, "big/", 2500);
    const held = env.standIn.delayRequests({ route: "list", test: (r) => r.query.has("pageToken") }, 60_000);
    const { result } = renderHook(() => useStorageFiles({ path: "big" }), { wrapper });
    // A loaded machine can take a while over thousands of objects.
    await waitFor(() => expect(result.current.files).toHaveLength(1000), { timeout: 10_000 });
    expect(result.current.loading).toBe(true);
    held.cancel();
    await waitFor(() => expect(result.current.files).toHaveLength(2500), { timeout: 10_000 });
    expect(result.current.loading).toBe(false);
  });

  it("a bucket that is not listed is not read", async () => {
    const { result } = renderHook(() => useStorageFiles({ bucket: "never-made", path: "" }), { wrapper });
    await waitFor(() => expect(result.current.bucketsResolved).toBe(true));
    expect(result.current.canAccessBucket).toBe(false);
    expect(result.current.files).toEqual([]);
    expect(env.standIn.bucketNames()).not.toContain("never-made");
  });

  it("a live connection has no bucket list and no listing", async () => {
    const live = makeLiveConnection("demo-hooks-live", "someone@example.com");
    saveConnection(live);
    setCurrentConnectionId(live.connectionId);
    env.standIn.resetStats();
    const { result } = renderHook(() => ({ buckets: useStorageBuckets(), files: useStorageFiles({ path: "" }) }), { wrapper });
    expect(result.current.buckets.bucketsResolved).toBe(false);
    expect(result.current.buckets.buckets).toEqual([]);
    expect(result.current.files.files).toEqual([]);
    expect(env.standIn.stats.requests).toBe(0);
  });
});

describe("useStorageFilesWithSearch", () => {
  function renderSearch() {
    return renderHook(() => ({ search: useStorageFilesWithSearch({ path: "" }), setText: useSetPageFilterText() }), { wrapper });
  }

  it("lists the bucket once, filters per keystroke, and lists again when the folder's listing changes", async () => {
    const listings = env.standIn.delayRequests({ test: isWholeBucketListing }, 0);
    const { result } = renderSearch();
    await waitFor(() => expect(result.current.search.files.length).toBe(5));

    act(() => result.current.setText("  README "));
    await waitFor(() => expect(paths(result.current.search.files)).toEqual(["docs/readme.txt"]));
    for (const text of ["rEport", "report 100% #", "svg"]) act(() => result.current.setText(text));
    expect(paths(result.current.search.files)).toEqual(["images/diagram.svg", "images/icons/star.svg"]);
    expect(listings.count).toBe(1);

    env.standIn.putObject(env.bucket, "new-star.svg", "<svg/>", { contentType: "image/svg+xml" });
    await act(() => result.current.search.fetchFiles());
    await waitFor(() => expect(paths(result.current.search.files)).toContain("new-star.svg"));
    expect(listings.count).toBe(2);

    act(() => result.current.setText("   "));
    expect(paths(result.current.search.files)).toEqual(["docs/", "empty-folder/", "images/", "reports/", "new-star.svg", "notes.txt"]);
    act(() => result.current.setText(""));
  });

  it("an older listing of the bucket never replaces a newer one", async () => {
    const discarded: string[] = [];
    const first = env.standIn.delayRequests({ test: isWholeBucketListing }, 60_000, 1);
    const { result } = renderHook(() => ({ search: useStorageFilesWithSearch({ path: "" }), setText: useSetPageFilterText() }), {
      wrapper: ({ children }) => (
        <SWRConfig value={{ provider: () => new Map(), dedupingInterval: 0, refreshInterval: 0, onDiscarded: (key) => discarded.push(key) }}>
          {children}
        </SWRConfig>
      ),
    });
    await waitFor(() => expect(result.current.search.files.length).toBe(5));
    act(() => result.current.setText("fresh"));
    await waitFor(() => expect(first.count).toBe(1));

    env.standIn.putObject(env.bucket, "fresh.txt", "new");
    await act(() => result.current.search.fetchFiles());
    await waitFor(() => expect(paths(result.current.search.files)).toEqual(["fresh.txt"]));

    // The first listing, made before fresh.txt existed, arrives last.
    first.cancel();
    await waitFor(() => expect(discarded.some((key) => key.startsWith("storage-search/"))).toBe(true));
    expect(paths(result.current.search.files)).toEqual(["fresh.txt"]);
    act(() => result.current.setText(""));
  });
});
