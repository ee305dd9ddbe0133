// The harness's own pieces, without starting emulators.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { manifestText, storedZip, writeFirestoreLauncher } from "./launchers.mjs";
import { RESERVATIONS_DIR, releasePorts, reservePort, reserveFreePorts } from "./ports.mjs";
import { SEED, toFirestoreValue } from "./seed.mjs";
import { findRunProcesses } from "./processes.mjs";

test("manifest lines longer than 72 bytes continue on lines that start with a space", () => {
  const long = `/usr/lib/${"x".repeat(150)}/emulator.jar`;
  const text = manifestText({ "Main-Class": "a.B", "Class-Path": long });
  const lines = text.split("\r\n");
  assert.ok(lines.every((l) => Buffer.byteLength(l) <= 72));
  assert.ok(text.endsWith("\r\n\r\n"));
  const unfolded = text.replace(/\r\n /g, "");
  assert.match(unfolded, new RegExp(`^Class-Path: ${long}\r$`, "m"));
});

test("the Firestore launcher is a jar that Java reads: its main class runs from the packaged jar", () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), "tarnel-launcher-"));
  try {
    const jar = writeFirestoreLauncher(dir, "/usr/lib/google-cloud-sdk/platform/cloud-firestore-emulator/cloud-firestore-emulator.jar");
    const listing = execFileSync("unzip", ["-l", jar], { encoding: "utf8" });
    assert.match(listing, /META-INF\/MANIFEST\.MF/);
    const help = execFileSync("java", ["-jar", jar, "--help"], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
    assert.match(help, /--websocket_port/);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test("a stored zip holds each entry's bytes unchanged", () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), "tarnel-zip-"));
  try {
    const file = path.join(dir, "t.zip");
    const data = Buffer.from("héllo\n", "utf8");
    execFileSync("sh", ["-c", 'cat > "$1"', "sh", file], { input: storedZip([{ name: "a/b.txt", data }]) });
    assert.equal(execFileSync("unzip", ["-p", file, "a/b.txt"], { encoding: "utf8" }), "héllo\n");
    execFileSync("unzip", ["-tq", file]); // checks the CRC
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test("seed values become Firestore REST values of the right type", () => {
  const cases = [
    [null, { nullValue: null }],
    [true, { booleanValue: true }],
    [7, { integerValue: "7" }],
    [7.5, { doubleValue: 7.5 }],
    [{ $type: "double", value: 1 }, { doubleValue: 1 }],
    ["x", { stringValue: "x" }],
    [{ $type: "timestamp", value: "2024-01-01T00:00:00Z" }, { timestampValue: "2024-01-01T00:00:00Z" }],
    [{ $type: "geopoint", value: { latitude: 1, longitude: 2 } }, { geoPointValue: { latitude: 1, longitude: 2 } }],
    [{ $type: "reference", value: "users/bob" }, { referenceValue: "projects/demo-p/databases/(default)/documents/users/bob" }],
    [{ $type: "bytes", value: "AAE=" }, { bytesValue: "AAE=" }],
    [[1, "a"], { arrayValue: { values: [{ integerValue: "1" }, { stringValue: "a" }] } }],
    [{ a: { b: null } }, { mapValue: { fields: { a: { mapValue: { fields: { b: { nullValue: null } } } } } } }],
  ];
  for (const [input, expected] of cases) assert.deepEqual(toFirestoreValue(input, "demo-p"), expected, JSON.stringify(input));
});

test("the seed covers every value type, subcollections and the kinds of Auth user", () => {
  const kinds = new Set();
  const walk = (v) => {
    const [key] = Object.keys(toFirestoreValue(v, "demo-p"));
    kinds.add(key);
    if (Array.isArray(v)) v.forEach(walk);
    else if (v && typeof v === "object" && !v.$type) Object.values(v).forEach(walk);
  };
  for (const doc of Object.values(SEED.firestore)) Object.values(doc).forEach(walk);
  for (const kind of ["nullValue", "booleanValue", "integerValue", "doubleValue", "stringValue", "timestampValue", "geoPointValue", "referenceValue", "bytesValue", "arrayValue", "mapValue"]) {
    assert.ok(kinds.has(kind), kind);
  }
  assert.ok(Object.keys(SEED.firestore).some((p) => p.split("/").length === 4), "a subcollection");
  const users = SEED.authUsers;
  assert.ok(users.some((u) => u.rawPassword && u.email));
  assert.ok(users.some((u) => u.phoneNumber && !u.email));
  assert.ok(users.some((u) => u.disabled));
  assert.ok(users.some((u) => u.customAttributes));
  assert.ok(users.some((u) => u.mfaInfo?.[0]?.phoneInfo));
});

test("free ports are distinct, below the ephemeral range, and reserved until released", async () => {
  const [a, b] = await Promise.all([reserveFreePorts(10), reserveFreePorts(10)]);
  try {
    assert.equal(new Set([...a, ...b]).size, 20);
    const [ephemeralLow] = readFileSync("/proc/sys/net/ipv4/ip_local_port_range", "utf8").trim().split(/\s+/).map(Number);
    assert.ok([...a, ...b].every((p) => p >= 20000 && p < ephemeralLow));
    for (const port of a) assert.equal(Number(readFileSync(path.join(RESERVATIONS_DIR, String(port), "owner"), "utf8")), process.pid);
    assert.equal(reservePort(a[0]), false, "held by this process already");
  } finally {
    releasePorts([...a, ...b]);
  }
  assert.equal(reservePort(a[0]), true, "free again once released");
  releasePorts([a[0]]);
});

test("a port reserved by a live process is left alone; one of a dead process is taken over", async () => {
  const [port] = await reserveFreePorts(1);
  const owner = path.join(RESERVATIONS_DIR, String(port), "owner");
  try {
    writeFileSync(owner, String(process.ppid)); // alive
    assert.equal(reservePort(port), false);
    const dead = spawnSync(process.execPath, ["-e", ""]).pid;
    writeFileSync(owner, String(dead));
    assert.equal(reservePort(port), true);
    assert.equal(Number(readFileSync(owner, "utf8")), process.pid);
  } finally {
    writeFileSync(owner, String(process.pid));
    releasePorts([port]);
  }
});

test("no process carries the marker of a run that never was", () => {
  assert.deepEqual(findRunProcesses("demo-never-started-0-0"), []);
});
