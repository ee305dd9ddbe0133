// A stand-in for the Storage emulator (the real one cannot start offline: it downloads its rules
// runtime at start). In memory, on loopback, it answers the REST routes the Storage browser uses
// with the emulator's shapes:
//
//   GET    /b                                   the buckets: {kind, items: [{kind, id, name}]}
//   GET    /storage/v1/b/<b>/o                  a listing: prefix, delimiter, maxResults, pageToken
//   GET    /storage/v1/b/<b>/o/<o>              an object's metadata; its bytes with alt=media
//   DELETE /storage/v1/b/<b>/o/<o>              204
//   POST   /v0/b/<b>/o?name=<o>                 a multipart upload (JSON part, then the bytes)
//   GET    /v0/b/<b>/o/<o>?alt=media&token=<t>  the bytes for one of the object's download tokens
//
// Every route but the last wants `Authorization: Bearer owner`. Any request naming a bucket creates
// it; the project's default bucket exists from the start. Answers carry CORS headers for any origin.
// Tests add objects directly, seed many at once, hold answers back and make chosen requests fail.
import http from "node:http";
import { createHash, randomUUID } from "node:crypto";
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const DEFAULT_BUCKET_SUFFIX = ".firebasestorage.app";
export const OWNER_AUTHORIZATION = "Bearer owner";
const TOKENS_KEY = "firebaseStorageDownloadTokens";
const DEFAULT_PAGE_SIZE = 1000;

export const defaultBucketOf = (projectId) => `${projectId}${DEFAULT_BUCKET_SUFFIX}`;

// A real PNG to preview: the application's own small icon. The path is read as text: in a page-like
// test environment the global URL is not node's, and the file reader refuses it.
const PNG_ICON = readFileSync(path.join(path.dirname(fileURLToPath(import.meta.url)), "../../icons/32x32.png"));
const SVG_LOGO = '<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><circle cx="8" cy="8" r="7" fill="#7c3aed"/></svg>\n';
const SVG_STAR = '<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><path d="M8 1l2 5h5l-4 3 2 6-5-4-5 4 2-6-4-3h5z"/></svg>\n';

/**
 * What every seeded stand-in holds. `bucket` null means the project's default bucket. Names cover
 * nested folders, an empty folder kept by its placeholder, a `.folder` object, text, PNG and SVG
 * files, and names with blanks, "%" and "#".
 */
export const STORAGE_SEED = Object.freeze({
  otherBuckets: ["tarnel-archive"],
  objects: [
    { bucket: null, name: "notes.txt", contentType: "text/plain", content: "Notes kept in the default bucket.\n", metadata: { author: "alice" }, token: "seed-token-notes" },
    { bucket: null, name: "images/logo.png", contentType: "image/png", content: PNG_ICON, token: "seed-token-logo-png" },
    { bucket: null, name: "images/diagram.svg", contentType: "image/svg+xml", content: SVG_LOGO, token: "seed-token-diagram" },
    { bucket: null, name: "images/icons/star.svg", contentType: "image/svg+xml", content: SVG_STAR, token: "seed-token-star" },
    { bucket: null, name: "docs/readme.txt", contentType: "text/plain", content: "Read me first.\n", metadata: { reviewed: "yes" }, token: "seed-token-readme" },
    { bucket: null, name: "docs/report 100% #1.txt", contentType: "text/plain", content: "Quarterly report, first draft.\n", token: "seed-token-report" },
    { bucket: null, name: "docs/archive/2023/summary.txt", contentType: "text/plain", content: "2023 in one line.\n", token: "seed-token-summary" },
    { bucket: null, name: "empty-folder/", contentType: "text/plain", content: "", token: "seed-token-empty-folder" },
    { bucket: null, name: "reports/.folder", contentType: "application/octet-stream", content: "", token: "seed-token-dot-folder" },
    { bucket: "tarnel-archive", name: "backup/2024-01-01.json", contentType: "application/json", content: '{"backup":true}\n', token: "seed-token-backup" },
  ],
});

function corsHeaders(req) {
  return {
    "Access-Control-Allow-Origin": req.headers.origin || "*",
    "Access-Control-Allow-Methods": "GET, POST, PUT, PATCH, DELETE, OPTIONS",
    "Access-Control-Allow-Headers": req.headers["access-control-request-headers"] || "*",
    "Access-Control-Allow-Private-Network": "true",
    "Access-Control-Expose-Headers": "Content-Type, Content-Length, ETag",
    "Access-Control-Max-Age": "600",
    Vary: "Origin",
  };
}

const errorBody = (code, message) => ({ error: { code, message, errors: [{ message, domain: "global", reason: code === 404 ? "notFound" : "invalid" }] } });

/** The parts of a multipart/related body: [{headers, body}]; null when it cannot be read. */
export function parseMultipart(body, contentType) {
  const match = /boundary="?([^";]+)"?/i.exec(contentType ?? "");
  if (!match) return null;
  const delimiter = Buffer.from(`--${match[1]}`);
  const parts = [];
  let at = body.indexOf(delimiter);
  if (at < 0) return null;
  for (;;) {
    at += delimiter.length;
    if (body.subarray(at, at + 2).toString() === "--") return parts;
    if (body.subarray(at, at + 2).toString() !== "\r\n") return null;
    at += 2;
    const headerEnd = body.indexOf("\r\n\r\n", at);
    if (headerEnd < 0) return null;
    const headers = {};
    for (const line of body.subarray(at, headerEnd).toString("utf8").split("\r\n")) {
      const colon = line.indexOf(":");
      if (colon > 0) headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
    }
    const next = body.indexOf(Buffer.concat([Buffer.from("\r\n"), delimiter]), headerEnd + 4);
    if (next < 0) return null;
    parts.push({ headers, body: body.subarray(headerEnd + 4, next) });
    at = next + 2;
  }
}

/**
 * Starts a stand-in on `host`:`port` (0 for any free port).
 * @param {{projectId: string, host?: string, port?: number, seed?: boolean}} options
 */
export async function startStorageStandIn({ projectId, host = "127.0.0.1", port = 0, seed = true }) {
  const buckets = new Map(); // bucket name -> {timeCreated, objects: Map<name, record>}
  const failures = [];
  let generationCounter = 0;
  let inFlight = 0;
  const stats = { requests: 0, maxInFlight: 0 };
  const defaultBucket = defaultBucketOf(projectId);

  const bucketNamed = (name) => {
    let bucket = buckets.get(name);
    if (!bucket) {
      bucket = { timeCreated: new Date().toISOString(), objects: new Map() };
      buckets.set(name, bucket);
    }
    return bucket;
  };

  /** Puts one object in place (replacing one of the same name); answers its record. */
  function putObject(bucketName, name, content = "", { contentType = "application/octet-stream", metadata = {}, token, time } = {}) {
    const bytes = Buffer.isBuffer(content) ? content : Buffer.from(content);
    const custom = { ...metadata };
    if (!(TOKENS_KEY in custom) || !custom[TOKENS_KEY]) custom[TOKENS_KEY] = token ?? randomUUID();
    const now = time ?? new Date().toISOString();
    const record = {
      name,
      bucket: bucketName,
      content: bytes,
      contentType,
      metadata: custom,
      timeCreated: now,
      updated: now,
      generation: String(Date.now() * 1000 + (generationCounter++ % 1000)),
      md5Hash: createHash("md5").update(bytes).digest("base64"),
    };
    bucketNamed(bucketName).objects.set(name, record);
    return record;
  }

  function gcsForm(record) {
    const { name, bucket, generation } = record;
    const encoded = encodeURIComponent(name);
    const form = {
      kind: "storage#object",
      id: `${bucket}/${name}/${generation}`,
      selfLink: `${origin}/storage/v1/b/${encodeURIComponent(bucket)}/o/${encoded}`,
      mediaLink: `${origin}/download/storage/v1/b/${encodeURIComponent(bucket)}/o/${encoded}?generation=${generation}&alt=media`,
      name,
      bucket,
      generation,
      metageneration: "1",
      contentType: record.contentType,
      storageClass: "STANDARD",
      size: String(record.content.length),
      md5Hash: record.md5Hash,
      etag: record.md5Hash,
      timeCreated: record.timeCreated,
      updated: record.updated,
      timeStorageClassUpdated: record.timeCreated,
    };
    if (Object.keys(record.metadata).length > 0) form.metadata = { ...record.metadata };
    return form;
  }

  function firebaseForm(record) {
    const { [TOKENS_KEY]: tokens, ...custom } = record.metadata;
    return {
      name: record.name,
      bucket: record.bucket,
      generation: record.generation,
      metageneration: "1",
      contentType: record.contentType,
      timeCreated: record.timeCreated,
      updated: record.updated,
      storageClass: "STANDARD",
      size: String(record.content.length),
      md5Hash: record.md5Hash,
      contentEncoding: "identity",
      contentDisposition: `inline; filename*=utf-8''${encodeURIComponent(record.name.split("/").pop())}`,
      etag: record.md5Hash,
      downloadTokens: tokens ?? "",
      ...(Object.keys(custom).length > 0 ? { metadata: custom } : {}),
    };
  }

  function list(bucketName, { prefix = "", delimiter = "", maxResults, pageToken = "" }) {
    const names = [...bucketNamed(bucketName).objects.keys()].filter((n) => n.startsWith(prefix)).sort();
    const prefixes = new Set();
    let items = [];
    for (const name of names) {
      const cut = delimiter ? name.indexOf(delimiter, prefix.length) : -1;
      if (cut >= 0) prefixes.add(name.slice(0, cut + delimiter.length));
      else items.push(name);
    }
    // Items are paged; every page repeats all the prefixes.
    if (pageToken) items = items.filter((n) => n >= pageToken);
    const size = Number.isInteger(maxResults) && maxResults > 0 ? maxResults : DEFAULT_PAGE_SIZE;
    let nextPageToken;
    if (items.length > size) {
      nextPageToken = items[size];
      items = items.slice(0, size);
    }
    const objects = bucketNamed(bucketName).objects;
    return {
      kind: "storage#objects",
      nextPageToken,
      prefixes: prefixes.size > 0 ? [...prefixes].sort() : undefined,
      items: items.length > 0 ? items.map((n) => gcsForm(objects.get(n))) : undefined,
    };
  }

  // Splits the path into route and names before decoding, so "%2F" stays inside an object name.
  function routeOf(method, pathname) {
    const raw = pathname.split("/");
    const decode = (s) => {
      try {
        return decodeURIComponent(s);
      } catch {
        return null;
      }
    };
    if (pathname === "/b" || pathname === "/storage/v1/b") return { route: "buckets" };
    if (raw[1] === "storage" && raw[2] === "v1" && raw[3] === "b" && raw[5] === "o") {
      const bucket = decode(raw[4] ?? "");
      if (!bucket) return null;
      if (raw.length === 6 || (raw.length === 7 && raw[6] === "")) return { route: method === "GET" ? "list" : "unknown", bucket };
      if (raw.length === 7 && raw[6] && (method === "GET" || method === "DELETE")) {
        return { route: method === "GET" ? "object" : "delete", bucket, object: decode(raw[6]) };
      }
      return null;
    }
    if (raw[1] === "v0" && raw[2] === "b" && raw[4] === "o") {
      const bucket = decode(raw[3] ?? "");
      if (!bucket) return null;
      if (raw.length === 5 && method === "POST") return { route: "upload", bucket };
      if (raw.length === 6 && raw[5] && method === "GET") return { route: "firebase-object", bucket, object: decode(raw[5]) };
      return null;
    }
    return null;
  }

  const matches = (value, pattern) => pattern === undefined || (pattern instanceof RegExp ? pattern.test(value ?? "") : value === pattern);

  function takeFailure(request) {
    const index = failures.findIndex(
      (f) =>
        f.times > 0 &&
        matches(request.method, f.match.method) &&
        matches(request.route, f.match.route) &&
        matches(request.bucket, f.match.bucket) &&
        matches(request.object, f.match.object) &&
        matches(request.query.get("name") ?? undefined, f.match.name) &&
        (!f.match.test || f.match.test(request)),
    );
    if (index < 0) return null;
    const failure = failures[index];
    failure.times -= 1;
    failure.count += 1;
    return failure;
  }

  const readBody = (req) =>
    new Promise((resolve, reject) => {
      const chunks = [];
      req.on("data", (c) => chunks.push(c));
      req.on("end", () => resolve(Buffer.concat(chunks)));
      req.on("error", reject);
    });

  const handle = async (req, res) => {
    const cors = corsHeaders(req);
    const sendJson = (status, body) => {
      res.writeHead(status, { ...cors, "Content-Type": "application/json; charset=utf-8", "Cache-Control": "no-store" });
      res.end(JSON.stringify(body));
    };
    if (req.method === "OPTIONS") {
      res.writeHead(204, cors);
      res.end();
      return;
    }
    const url = new URL(req.url, "http://stand-in");
    const body = await readBody(req);
    const found = routeOf(req.method, url.pathname);
    const request = { method: req.method, pathname: url.pathname, query: url.searchParams, ...(found ?? { route: "unknown" }) };
    if (standIn.latencyMs > 0) await new Promise((r) => setTimeout(r, standIn.latencyMs));
    let failure = takeFailure(request);
    if (failure?.reply?.delayMs !== undefined) {
      // A held answer: made now, from the objects as they are, and sent later (or when the test lets go).
      const held = failure;
      const released = new Promise((resolve) => {
        const timer = setTimeout(resolve, held.reply.delayMs);
        held.releases.push(() => (clearTimeout(timer), resolve()));
      });
      const [writeHead, end] = [res.writeHead.bind(res), res.end.bind(res)];
      let head = [200];
      res.writeHead = (...args) => ((head = args), res);
      res.end = (...args) => (released.then(() => (writeHead(...head), end(...args))), res);
      failure = null;
    }
    if (failure) {
      if (failure.reply === "drop") {
        req.socket.destroy();
        return;
      }
      const { status = 500, body: failBody = errorBody(failure.reply?.status ?? 500, "Injected failure") } = failure.reply ?? {};
      if (typeof failBody === "string") {
        res.writeHead(status, { ...cors, "Content-Type": "text/plain; charset=utf-8" });
        res.end(failBody);
      } else sendJson(status, failBody);
      return;
    }
    if (!found || found.object === null) return sendJson(404, errorBody(404, `Not found: ${req.method} ${url.pathname}`));

    const isOwner = req.headers.authorization === OWNER_AUTHORIZATION;
    const tokenMedia = found.route === "firebase-object" && url.searchParams.get("alt") === "media" && url.searchParams.has("token");
    if (!isOwner && !tokenMedia) return sendJson(403, errorBody(403, "Permission denied. This emulator answers only `Authorization: Bearer owner`."));

    if (found.route === "buckets") {
      bucketNamed(defaultBucket);
      const items = [...buckets.keys()].sort().map((name) => ({
        kind: "storage#bucket",
        id: name,
        name,
        timeCreated: buckets.get(name).timeCreated,
        updated: buckets.get(name).timeCreated,
        location: "US",
        storageClass: "STANDARD",
      }));
      return sendJson(200, { kind: "storage#buckets", items });
    }
    const bucket = bucketNamed(found.bucket);
    const q = url.searchParams;

    if (found.route === "list") {
      const maxResults = q.has("maxResults") ? Number(q.get("maxResults")) : undefined;
      return sendJson(200, list(found.bucket, { prefix: q.get("prefix") ?? "", delimiter: q.get("delimiter") ?? "", maxResults, pageToken: q.get("pageToken") ?? "" }));
    }
    if (found.route === "upload") {
      const name = q.get("name");
      if (!name) return sendJson(400, errorBody(400, "Missing object name"));
      const parts = req.headers["x-goog-upload-protocol"] === "multipart" ? parseMultipart(body, req.headers["content-type"]) : null;
      if (!parts || parts.length !== 2) return sendJson(400, errorBody(400, "Expected a multipart body of two parts: metadata and content"));
      let meta;
      try {
        meta = JSON.parse(parts[0].body.toString("utf8"));
      } catch {
        return sendJson(400, errorBody(400, "The metadata part is not JSON"));
      }
      const metadata = {};
      for (const [key, value] of Object.entries(meta.metadata ?? {})) if (value !== null && value !== undefined) metadata[key] = String(value);
      const record = putObject(found.bucket, name, parts[1].body, {
        contentType: meta.contentType || parts[1].headers["content-type"] || "application/octet-stream",
        metadata,
      });
      return sendJson(200, firebaseForm(record));
    }

    const record = bucket.objects.get(found.object);
    if (!record) return sendJson(404, errorBody(404, `No such object: ${found.bucket}/${found.object}`));
    if (found.route === "delete") {
      bucket.objects.delete(found.object);
      res.writeHead(204, cors);
      res.end();
      return;
    }
    const sendMedia = () => {
      res.writeHead(200, { ...cors, "Content-Type": record.contentType, "Content-Length": record.content.length, ETag: record.md5Hash });
      res.end(record.content);
    };
    if (found.route === "object") return q.get("alt") === "media" ? sendMedia() : sendJson(200, gcsForm(record));
    // The Firebase route: media for the owner or for one of the object's tokens; metadata for the owner.
    if (q.get("alt") === "media") {
      const tokens = (record.metadata[TOKENS_KEY] ?? "").split(",").filter(Boolean);
      if (isOwner || tokens.includes(q.get("token"))) return sendMedia();
      return sendJson(403, errorBody(403, "Permission denied. No READ permission."));
    }
    return sendJson(200, firebaseForm(record));
  };

  const server = http.createServer((req, res) => {
    stats.requests += 1;
    inFlight += 1;
    stats.maxInFlight = Math.max(stats.maxInFlight, inFlight);
    res.on("close", () => (inFlight -= 1));
    handle(req, res).catch((err) => {
      if (!res.headersSent) res.writeHead(500, { ...corsHeaders(req), "Content-Type": "application/json" });
      res.end(JSON.stringify(errorBody(500, String(err?.message ?? err))));
    });
  });
  server.keepAliveTimeout = 1000;
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen({ host, port, exclusive: true }, resolve);
  });
  const address = server.address();
  const origin = `http://${host.includes(":") ? `[${host}]` : host}:${address.port}`;

  const standIn = {
    host,
    port: address.port,
    origin,
    projectId,
    defaultBucket,
    /** Milliseconds every answer waits (to watch how many requests a client keeps in flight). */
    latencyMs: 0,
    stats,
    resetStats() {
      stats.requests = 0;
      stats.maxInFlight = inFlight;
    },
    putObject,
    /**
     * Adds `count` small text objects named `<prefix>file-<n>.txt` (n zero-padded to 5 digits) to a
     * bucket at once; answers their names in order.
     */
    addObjects(bucketName, prefix, count, { contentType = "text/plain" } = {}) {
      const names = [];
      const time = new Date().toISOString();
      for (let i = 0; i < count; i++) {
        const name = `${prefix}file-${String(i).padStart(5, "0")}.txt`;
        putObject(bucketName, name, `object ${i}\n`, { contentType, time, token: `bulk-${i}` });
        names.push(name);
      }
      return names;
    },
    /** The record of one object ({name, content, contentType, metadata, ...}) or undefined. */
    object: (bucketName, name) => buckets.get(bucketName)?.objects.get(name),
    /** Every object name of a bucket, sorted. */
    names: (bucketName) => [...(buckets.get(bucketName)?.objects.keys() ?? [])].sort(),
    bucketNames: () => [...buckets.keys()].sort(),
    addBucket: (name) => void bucketNamed(name),
    /** Empties every bucket and puts the seed back. */
    reset({ seed: withSeed = true } = {}) {
      buckets.clear();
      failures.length = 0;
      bucketNamed(defaultBucket);
      if (withSeed) seedStandIn();
    },
    /**
     * Makes matching requests fail `times` times (default: until cancelled). `match` fields, each
     * optional, a value or a RegExp: method, route ("buckets", "list", "object", "delete",
     * "upload", "firebase-object"), bucket, object, name (the upload's name); or `test(request)`.
     * `reply`: {status, body} (a text body goes out as plain text) or "drop" to cut the connection.
     * Answers `{count, cancel()}`.
     */
    failRequests(match, reply = { status: 500 }, times = Infinity) {
      const failure = { match, reply, times, count: 0, releases: [] };
      failures.push(failure);
      return {
        get count() {
          return failure.count;
        },
        cancel() {
          const i = failures.indexOf(failure);
          if (i >= 0) failures.splice(i, 1);
          for (const release of failure.releases.splice(0)) release();
        },
      };
    },
    /**
     * Holds matching answers back `ms` milliseconds (`times` times): each is made when its request
     * arrives and sent late, as over a slow network. `cancel()` lets held ones go at once.
     */
    delayRequests(match, ms, times = Infinity) {
      return standIn.failRequests(match, { delayMs: ms }, times);
    },
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };

  function seedStandIn() {
    for (const name of STORAGE_SEED.otherBuckets) bucketNamed(name);
    for (const o of STORAGE_SEED.objects) {
      putObject(o.bucket ?? defaultBucket, o.name, o.content, { contentType: o.contentType, metadata: o.metadata, token: o.token });
    }
  }

  bucketNamed(defaultBucket);
  if (seed) seedStandIn();
  return standIn;
}

/**
 * An Emulator UI configuration (`/api/config`) that names only this stand-in, for a connection to
 * Storage alone without the Java emulators. Answers {port, close()}.
 */
export async function serveStorageOnlyConfig(standIn) {
  const server = http.createServer((req, res) => {
    const { port } = server.address();
    const found = req.url === "/api/config";
    const body = { projectId: standIn.projectId, ui: { host: standIn.host, port }, storage: { host: standIn.host, port: standIn.port } };
    res.writeHead(found ? 200 : 404, { ...corsHeaders(req), "Content-Type": "application/json" });
    res.end(found ? JSON.stringify(body) : "{}");
  });
  await new Promise((resolve) => server.listen(0, standIn.host, resolve));
  return { port: server.address().port, close: () => new Promise((resolve) => server.close(resolve)) };
}
