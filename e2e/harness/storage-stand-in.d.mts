// Types of storage-stand-in.mjs for the web tests that run against it.
export declare const DEFAULT_BUCKET_SUFFIX: string;
export declare const OWNER_AUTHORIZATION: string;
export declare function defaultBucketOf(projectId: string): string;

export interface StandInSeedObject {
  bucket: string | null;
  name: string;
  contentType: string;
  content: string | Uint8Array;
  metadata?: Record<string, string>;
  token: string;
}
export declare const STORAGE_SEED: { otherBuckets: string[]; objects: StandInSeedObject[] };

export interface StandInObject {
  name: string;
  bucket: string;
  content: Uint8Array;
  contentType: string;
  metadata: Record<string, string>;
  timeCreated: string;
  updated: string;
}

export interface StandInRequest {
  method: string;
  pathname: string;
  query: URLSearchParams;
  route: string;
  bucket?: string;
  object?: string;
}

type Pattern = string | RegExp;
export interface RequestMatch {
  method?: Pattern;
  route?: Pattern;
  bucket?: Pattern;
  object?: Pattern;
  name?: Pattern;
  test?: (request: StandInRequest) => boolean;
}
export interface InjectedFailure {
  readonly count: number;
  cancel(): void;
}

export interface StorageStandIn {
  host: string;
  port: number;
  origin: string;
  projectId: string;
  defaultBucket: string;
  latencyMs: number;
  stats: { requests: number; maxInFlight: number };
  resetStats(): void;
  putObject(
    bucket: string,
    name: string,
    content?: string | Uint8Array,
    options?: { contentType?: string; metadata?: Record<string, string>; token?: string; time?: string },
  ): StandInObject;
  addObjects(bucket: string, prefix: string, count: number, options?: { contentType?: string }): string[];
  object(bucket: string, name: string): StandInObject | undefined;
  names(bucket: string): string[];
  bucketNames(): string[];
  addBucket(name: string): void;
  reset(options?: { seed?: boolean }): void;
  failRequests(match: RequestMatch, reply?: { status?: number; body?: unknown } | "drop", times?: number): InjectedFailure;
  delayRequests(match: RequestMatch, ms: number, times?: number): InjectedFailure;
  close(): Promise<void>;
}

export declare function startStorageStandIn(options: { projectId: string; host?: string; port?: number; seed?: boolean }): Promise<StorageStandIn>;
export declare function parseMultipart(body: Uint8Array, contentType: string): { headers: Record<string, string>; body: Uint8Array }[] | null;
export declare function serveStorageOnlyConfig(standIn: StorageStandIn): Promise<{ port: number; close(): Promise<void> }>;
