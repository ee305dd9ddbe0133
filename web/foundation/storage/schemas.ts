import { z } from "zod/mini";
import { isPlainObject } from "./keys";
import { keepMembers } from "./kept-members";

// Schemas are made when first read: a window makes only those of the keys it reads.
function madeOnFirstRead<T extends Record<string, () => z.ZodMiniType>>(makers: T): { readonly [K in keyof T]: ReturnType<T[K]> } {
  const made = {} as { [K in keyof T]: ReturnType<T[K]> };
  for (const key of Object.keys(makers) as (keyof T)[]) {
    Object.defineProperty(made, key, {
      enumerable: true,
      configurable: true,
      get: () => {
        const schema = makers[key]!();
        Object.defineProperty(made, key, { enumerable: true, value: schema });
        return schema;
      },
    });
  }
  return made;
}

const text = () => z.string();
const textMap = <T extends z.ZodMiniType>(value: T) => z.record(z.string(), value);
// An older shape is read into the current one before the schema checks it.
const preprocess = <T extends z.ZodMiniType>(read: (value: unknown) => unknown, schema: T) => z.pipe(z.transform(read), schema);

const accessMode = () => z.enum(["readonly", "readwrite"]);

export const emulatorConnectionSchema = () => z.object({
  connectionId: text(),
  projectId: text(),
  kind: z.literal("emu"),
  ui: z.object({ host: text(), port: z.number() }),
  accessMode: z._default(accessMode(), "readwrite"),
});

export const liveConnectionSchema = () => z.object({
  connectionId: text(),
  projectId: text(),
  kind: z.literal("live"),
  accountEmail: text(),
  accessMode: z._default(accessMode(), "readonly"),
});

export const connectionSchema = () => z.discriminatedUnion("kind", [emulatorConnectionSchema(), liveConnectionSchema()]);
export type Connection = z.output<ReturnType<typeof connectionSchema>>;

export const FIRESTORE_FILTER_OPERATORS = [
  "==",
  "!=",
  ">",
  ">=",
  "<",
  "<=",
  "in",
  "not-in",
  "array-contains",
  "array-contains-any",
] as const;

const sortDirection = () => z.enum(["ascending", "descending"]);

/** The columns of the Storage files table that it can be sorted by. */
export const STORAGE_SORT_COLUMNS = ["name", "type", "size", "modified"] as const;

export const firestoreQueryStateSchema = () => z.object({
  filters: z.array(
    z.object({
      field: text(),
      op: z.enum(FIRESTORE_FILTER_OPERATORS),
      value: text(),
      type: z.enum(["string", "number", "boolean", "timestamp", "null", "reference"]),
    }),
  ),
  sorts: z.array(z.object({ field: text(), direction: sortDirection() })),
  limit: z.nullable(z.number()),
});
export type FirestoreQueryState = z.output<ReturnType<typeof firestoreQueryStateSchema>>;

const indexStatus = () => z.enum(["pending", "dismissed", "applied"]);

export const indexUsageHistorySchema = () => z.object({
  connectionId: text(),
  databaseId: text(),
  projectRoot: text(),
  indexesPath: text(),
  indexesByKey: textMap(
    z.object({
      index: z.object({
        collectionGroup: text(),
        queryScope: text(),
        fields: z.array(z.object({ fieldPath: text(), order: z.optional(text()), arrayConfig: z.optional(text()) })),
      }),
      firstSeenAt: z.number(),
      lastSeenAt: z.number(),
      status: indexStatus(),
    }),
  ),
});

// Older shapes that a read still accepts; each runs before the key's schema.

function readFirestoreColumnWidths(value: unknown): unknown {
  if (!isPlainObject(value)) return {};
  if (value.mode === "manual") return value.widths;
  if (value.mode === "ratio" || "right" in value) return {};
  return value;
}

function readLegacyQueryState(entry: unknown): unknown {
  if (!isPlainObject(entry) || "filters" in entry || !("sortField" in entry)) return entry;
  const { sortField, sortDirection: direction, filterOperator, filterValue } = entry;
  const hasField = typeof sortField === "string";
  const isOperator = (FIRESTORE_FILTER_OPERATORS as readonly unknown[]).includes(filterOperator);
  return {
    filters:
      hasField && isOperator
        ? [{ field: sortField, op: filterOperator, value: typeof filterValue === "string" ? filterValue : "", type: "string" }]
        : [],
    sorts: hasField ? [{ field: sortField, direction: direction === "descending" ? "descending" : "ascending" }] : [],
    limit: null,
  };
}

function readFirestoreCollectionFilters(value: unknown): unknown {
  if (!isPlainObject(value)) return {};
  return Object.fromEntries(Object.entries(value).map(([path, entry]) => [path, readLegacyQueryState(entry)]));
}

const OLD_OUTCOME_NAMES: Record<string, string> = { deny: "error", admin: "allow" };
function readOutcomeFilters(value: unknown): unknown {
  if (!isPlainObject(value)) return value;
  return Object.fromEntries(
    Object.entries(value).map(([id, outcome]) => [
      id,
      typeof outcome === "string" && outcome in OLD_OUTCOME_NAMES ? OLD_OUTCOME_NAMES[outcome] : outcome,
    ]),
  );
}

/**
 * One table's stored column widths: positive finite numbers, or texts of digits
 * with an optional decimal part, rounded to whole pixels; anything else is left out.
 */
export function cleanStoredWidths(raw: unknown): Record<string, number> {
  const widths: Record<string, number> = {};
  if (!isPlainObject(raw)) return widths;
  for (const [columnId, value] of Object.entries(raw)) {
    const width =
      typeof value === "number" ? value : typeof value === "string" && /^\d+(\.\d+)?$/.test(value.trim()) ? Number(value) : NaN;
    if (Number.isFinite(width) && width > 0) widths[columnId] = Math.round(width);
  }
  return widths;
}

// A width that cannot be used costs only itself, never the other columns and tables.
function readTableColumnWidths(value: unknown): unknown {
  if (!isPlainObject(value)) return value;
  return Object.fromEntries(Object.entries(value).map(([tableId, widths]) => [tableId, cleanStoredWidths(widths)]));
}

// Every web-local-storage key of the application and the shape it must have
// when read. The owning subsystem gives each key its meaning.
export const localStorageSchemas = madeOnFirstRead({
  currentConnectionId: () => z.nullable(text()),
  projects: () => z.array(connectionSchema()),
  theme: () => z.enum(["dark", "light"]),
  showBadgeForDeniedRequests: () => z.boolean(),
  showMenuBarIcon: () => z.boolean(),
  showMissingIndexNotifications: () => z.boolean(),
  hasShownHighErrorCountToast: () => z.boolean(),
  locale: () => z.enum(["en", "fr", "es", "de", "pt"]),
  sidebarWidth: () => z.number(),
  firestoreCurrentPathByDatabase: () => textMap(text()),
  firestoreSelectedDatabaseByProject: () => textMap(text()),
  firestoreConnectedDatabasesByProject: () => textMap(z.array(text())),
  firestoreViewMode: () => z.enum(["tree", "json", "table"]),
  firestoreDisplayPrefs: () => z.object({
    timestampFormat: z.enum(["local", "iso"]),
    timestampTimeZone: z.enum(["local", "utc"]),
    geopointFormat: z.enum(["degrees", "decimal"]),
    numberFormat: z.enum(["raw", "locale"]),
  }),
  firestoreColumnWidths: () => preprocess(
    readFirestoreColumnWidths,
    z.object({ left: z.optional(z.number()), middle: z.optional(z.number()) }),
  ),
  firestoreCollectionFilters: () => preprocess(readFirestoreCollectionFilters, textMap(firestoreQueryStateSchema())),
  firestoreRequestsSearchByProject: () => textMap(text()),
  firestoreRequestsOutcomeFilterByProject: () => preprocess(readOutcomeFilters, textMap(z.enum(["all", "allow", "error"]))),
  firestoreRequestsMethodFilterByProject: () => textMap(text()),
  firestoreIndexUsageHistory: () => textMap(indexUsageHistorySchema()),
  storageLastBucketByProject: () => textMap(z.nullable(text())),
  storageCurrentPathByBucket: () => textMap(text()),
  storageExpandedFoldersByBucket: () => textMap(z.array(text())),
  storageSortDescriptor: () => z.object({ column: z.optional(z.enum(STORAGE_SORT_COLUMNS)), direction: z.optional(sortDirection()) }),
  appTableColumnWidths: () => preprocess(readTableColumnWidths, textMap(textMap(z.number()))),
  appTableColumnLayouts: () => textMap(z.object({ order: z.array(text()), hidden: z.array(text()) })),
  commandMenuRecentItems: () => z.array(
    z.object({
      id: text(),
      category: z.enum(["auth", "firestore", "functions", "storage", "pubsub", "tasks"]),
      timestamp: z.number(),
    }),
  ),
  anonId: () => z.nullable(text()),
});

export type LocalStorageKey = keyof typeof localStorageSchemas;
export type LocalStorageValue<K extends LocalStorageKey> = z.output<(typeof localStorageSchemas)[K]>;

// Keys of the persisted-state layer itself, under the same prefix.
export const storageMetaSchemas = madeOnFirstRead({
  storageVersion: () => z.int().check(z.positive()),
  nativeStoreFallbackKey: () => z.record(z.string(), z.unknown()),
});

export type FirestoreDataTree = {
  [collectionId: string]: { [documentId: string]: { data: Record<string, unknown>; subCollections: FirestoreDataTree } };
};

// The tree's shape, checked in place: at 100,000 documents a schema that
// copies every node costs the start more than reading the file. Each
// collection keeps the ids and documents the check lists, so the views need
// not list them again.
function isDataTree(value: unknown): boolean {
  if (!isPlainObject(value)) return false;
  for (const collectionId of Object.keys(value)) {
    const collection = value[collectionId];
    if (!isPlainObject(collection)) return false;
    const keys = Object.keys(collection);
    const values = new Array<unknown>(keys.length);
    for (let i = 0; i < keys.length; i++) {
      const node = (values[i] = collection[keys[i]]);
      if (!isPlainObject(node) || !isPlainObject(node.data) || !isDataTree(node.subCollections)) return false;
    }
    keepMembers(collection, { keys, values });
  }
  return true;
}

/** Per database key, a cached tree; the stored objects themselves are kept. */
export const firestoreDataCacheSchema = z.custom<Record<string, FirestoreDataTree>>(
  (value) => isPlainObject(value) && Object.values(value).every(isDataTree),
);

// The Auth subsystem owns the user record's exact shape and sets it with
// `refineNativeStoreSchema`; until then any object is accepted as a user.
export const nativeStoreSchemas: { authUsersByProject: z.ZodMiniType; firestoreDataCache: z.ZodMiniType } = {
  authUsersByProject: textMap(z.array(z.looseObject({}))),
  firestoreDataCache: firestoreDataCacheSchema,
};

export type NativeStoreKey = keyof typeof nativeStoreSchemas;

export function refineNativeStoreSchema(key: NativeStoreKey, schema: z.ZodMiniType): void {
  nativeStoreSchemas[key] = schema;
}
