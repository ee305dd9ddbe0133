// Launchers made at run time for firebase-tools' *_EMULATOR_BINARY_PATH variables, from the
// Google Cloud CLI emulator packages of the machine (firebase-tools would otherwise download its own).
import { writeFileSync, chmodSync } from "node:fs";
import { spawnSync } from "node:child_process";
import path from "node:path";

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

/** A zip archive of stored (uncompressed) entries: all a manifest-only jar needs. */
export function storedZip(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const { name, data } of entries) {
    const nameBytes = Buffer.from(name, "utf8");
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(10, 4); // version needed
    local.writeUInt16LE(0x0800, 6); // UTF-8 names
    local.writeUInt16LE(0, 8); // stored
    local.writeUInt32LE(0, 10); // time and date
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    local.writeUInt16LE(0, 28);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(10, 6);
    central.writeUInt16LE(0x0800, 8);
    central.writeUInt16LE(0, 10);
    central.writeUInt32LE(0, 12);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, data);
    centrals.push(central, nameBytes);
    offset += local.length + nameBytes.length + data.length;
  }
  const centralSize = centrals.reduce((n, b) => n + b.length, 0);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(centralSize, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, ...centrals, end]);
}

/** Manifest lines are at most 72 bytes; longer values continue on lines that start with a space. */
export function manifestText(attributes) {
  const lines = [];
  for (const [key, value] of Object.entries(attributes)) {
    let rest = `${key}: ${value}`;
    lines.push(rest.slice(0, 72));
    rest = rest.slice(72);
    while (rest.length) {
      lines.push(` ${rest.slice(0, 71)}`);
      rest = rest.slice(71);
    }
  }
  return `${lines.join("\r\n")}\r\n\r\n`;
}

/**
 * The packaged Firestore emulator jar has no Main-Class, and firebase-tools runs `java -jar <path>`:
 * a jar holding only a manifest that names the main class and the packaged jar does the job.
 */
export function writeFirestoreLauncher(dir, firestoreJar) {
  const file = path.join(dir, "cloud-firestore-emulator-launcher.jar");
  const manifest = manifestText({
    "Manifest-Version": "1.0",
    "Main-Class": "com.google.cloud.datastore.emulator.firestore.CloudFirestore",
    // Class-Path entries are URLs relative to this jar; an absolute path is one too.
    "Class-Path": encodeURI(firestoreJar),
    "Created-By": "tarnel e2e harness",
  });
  writeFileSync(file, storedZip([{ name: "META-INF/MANIFEST.MF", data: Buffer.from(manifest, "utf8") }]));
  return file;
}

const shellQuote = (s) => `'${String(s).replace(/'/g, `'\\''`)}'`;

/** firebase-tools runs the Pub/Sub binary with `--host=… --port=…`; the packaged script takes the same. */
export function writePubsubLauncher(dir, pubsubScript) {
  const file = path.join(dir, "cloud-pubsub-emulator-launcher");
  writeFileSync(file, `#!/bin/sh\nexec ${shellQuote(pubsubScript)} "$@"\n`);
  chmodSync(file, 0o755);
  return file;
}

/**
 * firebase-tools asks the npm registry for the newest firebase-functions at every start, with a
 * blocking `npm show` of up to 10 s. The harness answers "no information" to that one question and
 * passes every other npm command through, so a start never waits on the network.
 */
export function writeNpmShim(binDir, env = process.env) {
  const found = spawnSync("sh", ["-c", "command -v npm"], { env, encoding: "utf8" });
  const realNpm = found.status === 0 ? found.stdout.trim() : "";
  const file = path.join(binDir, "npm");
  const passThrough = realNpm
    ? `exec ${shellQuote(realNpm)} "$@"`
    : `echo "npm is not installed" >&2\nexit 127`;
  writeFileSync(
    file,
    `#!/bin/sh\nif [ "$1" = "show" ] && [ "$2" = "firebase-functions" ]; then echo '{}'; exit 0; fi\n${passThrough}\n`,
  );
  chmodSync(file, 0o755);
  return file;
}
