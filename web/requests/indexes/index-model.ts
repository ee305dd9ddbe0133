// The project's index file and the indexes the emulator says its queries
// needed: normalised forms, identity, the missing ones and the file's rewrite.

export const DEFAULT_INDEXES_FILE = "firestore.indexes.json";

export interface IndexField {
  fieldPath: string;
  order?: string;
  arrayConfig?: string;
}

export interface FirestoreIndex {
  collectionGroup: string;
  queryScope: string;
  fields: IndexField[];
}

export interface SingleFieldConfig {
  queryScope?: string;
  order?: string;
  arrayConfig?: string;
}

/** The parsed index file with every member it had; both lists are lists. */
export interface IndexesFile {
  indexes: unknown[];
  fieldOverrides: unknown[];
  [member: string]: unknown;
}

/** What a new override starts from, members in this order. */
export const DEFAULT_SINGLE_FIELD_CONFIGS: readonly SingleFieldConfig[] = [
  { order: "ASCENDING", queryScope: "COLLECTION" },
  { order: "DESCENDING", queryScope: "COLLECTION" },
  { arrayConfig: "CONTAINS", queryScope: "COLLECTION" },
];

type Loose = Record<string, unknown>;

function isRecord(value: unknown): value is Loose {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function upper(value: unknown): string {
  return text(value).toUpperCase();
}

function scopeOf(value: unknown): string {
  return upper(value) || "COLLECTION";
}

/** `order` and `arrayConfig` of `source` in upper case, each only when non-empty. */
function withOrderAndConfig<T extends { order?: string; arrayConfig?: string }>(result: T, source: Loose): T {
  const order = upper(source.order);
  const arrayConfig = upper(source.arrayConfig);
  if (order) result.order = order;
  if (arrayConfig) result.arrayConfig = arrayConfig;
  return result;
}

function normalizeField(field: unknown): IndexField {
  const source = isRecord(field) ? field : {};
  return withOrderAndConfig<IndexField>({ fieldPath: text(source.fieldPath) }, source);
}

function normalizeFields(fields: unknown): IndexField[] {
  if (!Array.isArray(fields)) return [];
  return fields.map(normalizeField).filter((field) => field.fieldPath !== "__name__");
}

export function normalizeIndex(index: unknown): FirestoreIndex {
  const source = isRecord(index) ? index : {};
  return {
    collectionGroup: text(source.collectionGroup),
    queryScope: scopeOf(source.queryScope),
    fields: normalizeFields(source.fields),
  };
}

/** Equal keys mean the same index: orders, array configs and scopes ignore case. */
export function indexKey(index: unknown): string {
  return JSON.stringify(normalizeIndex(index));
}

export function isSingleFieldIndex(index: FirestoreIndex): boolean {
  return index.fields.length === 1;
}

function normalizeSingleFieldConfig(config: unknown): SingleFieldConfig {
  const source = isRecord(config) ? config : {};
  return withOrderAndConfig<SingleFieldConfig>({ queryScope: scopeOf(source.queryScope) }, source);
}

export function singleFieldConfigKey(config: unknown): string {
  return JSON.stringify(normalizeSingleFieldConfig(config));
}

/**
 * The index file's path relative to the project folder. With several
 * databases declared, the entry of `databaseId` is taken, else the first, so
 * advice for one database never lands in another's file.
 */
export function indexesPathFromFirebaseJson(firebaseJson: string, databaseId?: string): string {
  const parsed: unknown = JSON.parse(firebaseJson);
  let firestore = isRecord(parsed) ? parsed.firestore : undefined;
  if (Array.isArray(firestore)) {
    const own = databaseId === undefined ? undefined : firestore.find((entry) => isRecord(entry) && entry.database === databaseId);
    firestore = own ?? firestore[0];
  }
  const path = isRecord(firestore) ? firestore.indexes : undefined;
  return typeof path === "string" && path.trim() !== "" ? path.trim() : DEFAULT_INDEXES_FILE;
}

/** Reads an index file for comparing: a missing or malformed list reads as empty. */
export function parseIndexesFile(content: string): IndexesFile {
  const parsed: unknown = JSON.parse(content);
  const source = isRecord(parsed) ? parsed : {};
  return {
    ...source,
    indexes: Array.isArray(source.indexes) ? source.indexes : [],
    fieldOverrides: Array.isArray(source.fieldOverrides) ? source.fieldOverrides : [],
  };
}

/**
 * Reads an index file that is about to be rewritten. Unlike reading for
 * comparison, a top level that is not an object or a list member that is not
 * a list is refused, since writing would drop what the user put there.
 */
export function parseIndexesFileForUpdate(content: string): IndexesFile {
  const parsed: unknown = JSON.parse(content);
  if (!isRecord(parsed)) throw new Error("The indexes file does not hold a JSON object.");
  for (const member of ["indexes", "fieldOverrides"]) {
    if (member in parsed && !Array.isArray(parsed[member])) {
      throw new Error(`The member "${member}" of the indexes file is not a list.`);
    }
  }
  return parseIndexesFile(content);
}

/** Two-space indentation, members in the order held, one final newline. */
export function serializeIndexesFile(file: IndexesFile): string {
  return `${JSON.stringify(file, null, 2)}\n`;
}

function isDisabledOverride(override: Loose): boolean {
  return Array.isArray(override.indexes) && override.indexes.length === 0;
}

function overrideFor(overrides: readonly unknown[], collectionGroup: string, fieldPath: string): number {
  return overrides.findIndex((o) => isRecord(o) && o.collectionGroup === collectionGroup && o.fieldPath === fieldPath);
}

/** The file's composite indexes, then one single-field index per enabled override configuration. */
export function configuredIndexes(file: IndexesFile): FirestoreIndex[] {
  const result = file.indexes.filter(isRecord).map(normalizeIndex);
  for (const override of file.fieldOverrides) {
    if (!isRecord(override) || !override.collectionGroup || !override.fieldPath || isDisabledOverride(override)) continue;
    if (!Array.isArray(override.indexes)) continue;
    for (const config of override.indexes) {
      if (!isRecord(config)) continue;
      result.push(
        normalizeIndex({
          collectionGroup: override.collectionGroup,
          queryScope: config.queryScope,
          fields: [{ fieldPath: override.fieldPath, order: config.order, arrayConfig: config.arrayConfig }],
        }),
      );
    }
  }
  return result;
}

const COLLECTION_GROUP_IN_NAME = /\/collectionGroups\/([^/]+)\/indexes\//;

/** The index one element of the emulator's usage report needed, or null. */
export function indexFromUsageReport(report: unknown): FirestoreIndex | null {
  const index = isRecord(report) ? report.index : undefined;
  if (!isRecord(index)) return null;
  const match = COLLECTION_GROUP_IN_NAME.exec(text(index.name));
  if (!match) return null;
  let collectionGroup: string;
  try {
    collectionGroup = decodeURIComponent(match[1]);
  } catch {
    return null;
  }
  const fields = normalizeFields(index.fields);
  if (fields.length === 0) return null;
  return { collectionGroup, queryScope: scopeOf(index.queryScope), fields };
}

/** One index per key the reports needed and the file lacks, in order of first appearance. */
export function findMissingIndexes(reports: readonly unknown[], file: IndexesFile): FirestoreIndex[] {
  const configured = new Set(configuredIndexes(file).map(indexKey));
  const missing = new Map<string, FirestoreIndex>();
  for (const report of reports) {
    const index = indexFromUsageReport(report);
    if (!index) continue;
    if (isSingleFieldIndex(index)) {
      const at = overrideFor(file.fieldOverrides, index.collectionGroup, index.fields[0].fieldPath);
      if (at >= 0 && isDisabledOverride(file.fieldOverrides[at] as Loose)) continue;
    }
    const key = indexKey(index);
    if (!configured.has(key)) missing.set(key, index);
  }
  return [...missing.values()];
}

function singleFieldConfigOf(index: FirestoreIndex): SingleFieldConfig {
  const [field] = index.fields;
  const config: SingleFieldConfig = { queryScope: index.queryScope };
  if (field.order) config.order = field.order;
  else if (field.arrayConfig) config.arrayConfig = field.arrayConfig;
  return config;
}

function withConfig(configs: readonly unknown[], config: SingleFieldConfig): unknown[] {
  const key = singleFieldConfigKey(config);
  const known = configs.some((existing) => isRecord(existing) && singleFieldConfigKey(existing) === key);
  return known ? [...configs] : [...configs, config];
}

/** The file with the indexes it lacks added; elements it holds are kept as they stand. */
export function addIndexesToFile(file: IndexesFile, additions: readonly unknown[]): IndexesFile {
  const known = new Set(configuredIndexes(file).map(indexKey));
  const indexes = [...file.indexes];
  const fieldOverrides = [...file.fieldOverrides];
  for (const addition of additions) {
    const index = normalizeIndex(addition);
    const key = indexKey(index);
    if (known.has(key)) continue;
    known.add(key);
    if (!isSingleFieldIndex(index)) {
      indexes.push(index);
      continue;
    }
    const config = singleFieldConfigOf(index);
    const { fieldPath } = index.fields[0];
    const at = overrideFor(fieldOverrides, index.collectionGroup, fieldPath);
    if (at < 0) {
      fieldOverrides.push({ collectionGroup: index.collectionGroup, fieldPath, indexes: withConfig(DEFAULT_SINGLE_FIELD_CONFIGS, config) });
      continue;
    }
    const override = fieldOverrides[at] as Loose;
    if (isDisabledOverride(override)) continue;
    const base = Array.isArray(override.indexes) ? override.indexes : DEFAULT_SINGLE_FIELD_CONFIGS;
    fieldOverrides[at] = { ...override, indexes: withConfig(base, config) };
  }
  return { ...file, indexes, fieldOverrides };
}
