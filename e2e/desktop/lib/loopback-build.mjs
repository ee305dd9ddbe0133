// A second build of the executable whose deployment values all point at one
// loopback origin: the updater's release host and a public key made for the
// tests (CMake cache settings), the reporting service and the analytics host
// and key (the web interface's build settings). Nothing in the shipped build
// can be pointed elsewhere at run time; this copy is built that way instead.
//
// The origin's port is chosen when the build is first made and kept while it
// stays free, so an unchanged tree rebuilds nothing. The test key pair lives in
// the build folder only.
//
//   node e2e/desktop/lib/loopback-build.mjs     builds it (the desktop tests also do)
import { spawn } from "node:child_process";
import { createHash, createPrivateKey, randomBytes, sign } from "node:crypto";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync, copyFileSync } from "node:fs";
import { createServer } from "node:net";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { makeUpdaterKey } from "../../../tools/make-updater-key.mjs";
import { freePort } from "./webdriver.mjs";

const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");
export const LOOPBACK_BUILD_DIR = resolve(process.env.TARNEL_LOOPBACK_BUILD_DIR ?? join(repoRoot, "build-loopback"));
const stateFile = join(LOOPBACK_BUILD_DIR, "loopback.json");
const distDir = join(LOOPBACK_BUILD_DIR, "dist");
const logFile = join(LOOPBACK_BUILD_DIR, "build.log");

function portIsFree(port) {
  return new Promise((done) => {
    const probe = createServer();
    probe.once("error", () => done(false));
    probe.listen(port, "127.0.0.1", () => probe.close(() => done(true)));
  });
}

function run(command, args, env = {}) {
  return new Promise((done, fail) => {
    const child = spawn(command, args, { cwd: repoRoot, env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "pipe"] });
    let output = "";
    child.stdout.on("data", (d) => (output += d));
    child.stderr.on("data", (d) => (output += d));
    child.once("error", fail);
    child.once("exit", (code) => {
      writeFileSync(logFile, `$ ${command} ${args.join(" ")}\n${output}\n`, { flag: "a" });
      if (code === 0) done();
      else fail(new Error(`${command} ${args.join(" ")} failed (${code}):\n${output.slice(-4000)}`));
    });
  });
}

function filesUnder(root) {
  const out = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else out.push(relative(root, path));
    }
  };
  if (existsSync(root)) walk(root);
  return out;
}

// Only files whose bytes changed are written, so the embedding step and the
// link run only when the interface really changed.
function syncFolder(from, to) {
  const wanted = new Set(filesUnder(from));
  for (const file of filesUnder(to)) if (!wanted.has(file)) rmSync(join(to, file));
  for (const file of wanted) {
    const source = join(from, file);
    const target = join(to, file);
    if (existsSync(target) && statSync(target).size === statSync(source).size && readFileSync(target).equals(readFileSync(source))) continue;
    mkdirSync(dirname(target), { recursive: true });
    copyFileSync(source, target);
  }
}

const ALPHANUMERIC = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

async function loadState() {
  let state = existsSync(stateFile) ? JSON.parse(readFileSync(stateFile, "utf8")) : null;
  if (!state) {
    const { pubkey, secret } = makeUpdaterKey();
    // The service's usual form of a public write key.
    const projectKey = "phc_" + Array.from(randomBytes(43), (b) => ALPHANUMERIC[b % ALPHANUMERIC.length]).join("");
    state = { port: await freePort(), pubkey, secret, projectKey };
  } else if (!(await portIsFree(state.port))) {
    state.port = await freePort();
  }
  mkdirSync(LOOPBACK_BUILD_DIR, { recursive: true });
  writeFileSync(stateFile, JSON.stringify(state, null, 2) + "\n", { mode: 0o600 });
  return state;
}

/**
 * Builds (or brings up to date) the loopback copy of the executable. Answers
 * `{binary, origin, port, projectKey, signUpdate, seconds}`.
 */
export async function ensureLoopbackBuild() {
  const started = Date.now();
  const state = await loadState();
  const origin = `http://127.0.0.1:${state.port}`;
  writeFileSync(logFile, "");

  const webOut = mkdtempSync(join(LOOPBACK_BUILD_DIR, "web-"));
  try {
    await run("npx", ["vite", "build", "--outDir", webOut, "--emptyOutDir", "--logLevel", "warn"], {
      VITE_REPORT_SERVICE_BASE_URL: origin,
      VITE_ANALYTICS_HOST: origin,
      VITE_ANALYTICS_PROJECT_KEY: state.projectKey,
      VITE_ISSUE_TRACKER_URL: `${origin}/issues/new/choose`,
    });
    syncFolder(webOut, distDir);
  } finally {
    rmSync(webOut, { recursive: true, force: true });
  }

  await run("cmake", [
    "-S", ".", "-B", LOOPBACK_BUILD_DIR, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
    `-DTARNEL_DIST_DIR=${distDir}`,
    `-DTARNEL_RELEASE_HOST=${origin}`,
    `-DTARNEL_UPDATER_PUBKEY=${state.pubkey}`,
    `-DTARNEL_REPORT_SERVICE_URL=${origin}`,
  ]);
  const jobs = process.env.TARNEL_BUILD_JOBS ? ["-j", process.env.TARNEL_BUILD_JOBS] : [];
  await run("ninja", ["-C", LOOPBACK_BUILD_DIR, ...jobs, "tarnel"]);

  return {
    binary: join(LOOPBACK_BUILD_DIR, "src", "tarnel"),
    origin,
    port: state.port,
    projectKey: state.projectKey,
    signUpdate: (bytes) => signUpdate(state.secret, bytes),
    seconds: (Date.now() - started) / 1000,
  };
}

const PKCS8_ED25519_PREFIX = Buffer.from("302e020100300506032b657004220420", "hex");

/**
 * A signature of `bytes` in the text form a release manifest carries: the
 * BLAKE2b-512 hash of the package signed with the secret key, and the trusted
 * comment signed together with that signature.
 */
export function signUpdate(secret, bytes, trustedComment = "timestamp:1700000000\tfile:tarnel") {
  const key = createPrivateKey({ key: Buffer.concat([PKCS8_ED25519_PREFIX, Buffer.from(secret.seed, "base64")]), format: "der", type: "pkcs8" });
  const keyId = Buffer.from(secret.keyId, "hex").reverse();
  const signature = sign(null, createHash("blake2b512").update(bytes).digest(), key);
  const global = sign(null, Buffer.concat([signature, Buffer.from(trustedComment)]), key);
  const text =
    "untrusted comment: signature from tarnel secret key\n" +
    Buffer.concat([Buffer.from("ED"), keyId, signature]).toString("base64") +
    `\ntrusted comment: ${trustedComment}\n` +
    global.toString("base64") +
    "\n";
  return Buffer.from(text).toString("base64");
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const build = await ensureLoopbackBuild();
  console.log(`loopback build ${build.binary} for ${build.origin} ready in ${build.seconds.toFixed(1)} s`);
}
