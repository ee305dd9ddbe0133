import { renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { storageSearchScope } from "./items";
import { useStorageSearch, type StorageEntry } from "./storage-search";

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

describe("useStorageSearch", () => {
  it("lists the whole bucket or one folder, once per scope, and drops superseded results", async () => {
    const whole = deferred<StorageEntry[]>();
    const folder = deferred<StorageEntry[]>();
    const listWholeBucket = vi.fn(() => whole.promise);
    const listFolder = vi.fn(() => folder.promise);
    const { result, rerender } = renderHook((props: { query: string; key: string }) =>
      useStorageSearch({
        enabled: true,
        scopeKey: props.key,
        scope: storageSearchScope(props.query, "storage"),
        listWholeBucket,
        listFolder,
      }),
      { initialProps: { query: "notes", key: "emu:p:bk" } },
    );
    expect(result.current.searching).toBe(true);
    rerender({ query: "notes/2024/", key: "emu:p:bk" });
    rerender({ query: "notes/2024/jan", key: "emu:p:bk" }); // same scope: no second fetch
    expect(listFolder).toHaveBeenCalledTimes(1);
    expect(listFolder).toHaveBeenCalledWith("notes/2024");

    whole.resolve([{ path: "old.txt", isDirectory: false }]);
    folder.resolve([
      { path: "notes/2024/jan.md", isDirectory: false },
      { path: "notes/2024/sub/", isDirectory: true },
    ]);
    await waitFor(() => expect(result.current.files).toEqual(["notes/2024/jan.md"]));
    expect(result.current.searching).toBe(false);

    rerender({ query: "notes/2024/", key: "emu:p:other" }); // another bucket shows nothing of this one
    expect(result.current.files).toEqual([]);
  });
});
