import { useEffect, useRef, useState } from "react";

export interface StorageEntry {
  path: string;
  isDirectory: boolean;
}

export interface StorageSearchOptions {
  // Only with a Storage client and a non-empty, searchable query.
  enabled: boolean;
  // The connection id, a colon and the bucket: results of another bucket are never shown.
  scopeKey: string;
  // The folder to list; empty for the whole bucket.
  scope: readonly string[];
  listWholeBucket: () => Promise<StorageEntry[]>;
  listFolder: (path: string) => Promise<StorageEntry[]>;
}

interface SearchResult {
  id: string;
  files: string[];
}

const searchId = (scopeKey: string, scope: readonly string[]) => `${scopeKey}\u0000${scope.join("/")}`;

// The files that the command menu's Storage search finds for the current scope.
// A scope already searched or in flight is not fetched again; a search that a
// newer one has superseded stores nothing.
export function useStorageSearch({ enabled, scopeKey, scope, listWholeBucket, listFolder }: StorageSearchOptions) {
  const [result, setResult] = useState<SearchResult | null>(null);
  const [searching, setSearching] = useState(false);
  const inFlight = useRef<string | null>(null);
  const completed = useRef<string | null>(null);
  const id = searchId(scopeKey, scope);
  const latest = useRef({ listWholeBucket, listFolder, scope });
  latest.current = { listWholeBucket, listFolder, scope };

  useEffect(() => {
    if (!enabled || id === completed.current || id === inFlight.current) return;
    inFlight.current = id;
    setSearching(true);
    const { listWholeBucket: all, listFolder: folder, scope: folderScope } = latest.current;
    const listing = folderScope.length === 0 ? all() : folder(folderScope.join("/"));
    listing
      .catch(() => [] as StorageEntry[])
      .then((entries) => {
        if (inFlight.current !== id) return;
        completed.current = id;
        inFlight.current = null;
        setResult({ id, files: entries.filter((e) => !e.isDirectory).map((e) => e.path) });
        setSearching(false);
      });
  }, [enabled, id]);

  return { files: enabled && result?.id === id ? result.files : [], searching: enabled && searching };
}
