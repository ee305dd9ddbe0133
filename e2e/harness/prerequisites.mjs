// What a suite needs on this machine, and one clear error that names everything missing.
import { existsSync, readFileSync } from "node:fs";
import { spawnSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const HARNESS_DIR = path.dirname(fileURLToPath(import.meta.url));
export const E2E_DIR = path.dirname(HARNESS_DIR);
export const FUNCTIONS_DIR = path.join(HARNESS_DIR, "functions");
export const FIREBASE_TOOLS_VERSION = "14.27.0";
export const FIREBASE_TOOLS_DIR = path.join(E2E_DIR, "node_modules", "firebase-tools");
export const DEFAULT_GCLOUD_PLATFORM_DIR = "/usr/lib/google-cloud-sdk/platform";

const SETUP_HINT = "run `bash e2e/setup.sh`";

export class HarnessError extends Error {
  constructor(message, details = {}) {
    super(message);
    this.name = "HarnessError";
    Object.assign(this, details);
  }
}

export function emulatorPackagePaths(gcloudPlatformDir = DEFAULT_GCLOUD_PLATFORM_DIR) {
  return {
    firestoreJar: path.join(gcloudPlatformDir, "cloud-firestore-emulator", "cloud-firestore-emulator.jar"),
    pubsubScript: path.join(gcloudPlatformDir, "pubsub-emulator", "bin", "cloud-pubsub-emulator"),
  };
}

function installedVersion(packageDir) {
  try {
    return JSON.parse(readFileSync(path.join(packageDir, "package.json"), "utf8")).version;
  } catch {
    return null;
  }
}

function javaMajorVersion(env) {
  const result = spawnSync("java", ["-version"], { env, encoding: "utf8" });
  if (result.error || result.status !== 0) return null;
  const match = /version "(\d+)(?:\.(\d+))?/.exec(result.stderr || "");
  if (!match) return null;
  return match[1] === "1" ? Number(match[2]) : Number(match[1]);
}

/**
 * Lists what a suite cannot start without. Every entry names the thing and how to get it.
 * `env` is the environment the emulators will run in (its PATH finds java).
 */
export function findMissingPrerequisites({ gcloudPlatformDir = DEFAULT_GCLOUD_PLATFORM_DIR, env = process.env } = {}) {
  const missing = [];
  const tools = installedVersion(FIREBASE_TOOLS_DIR);
  if (tools !== FIREBASE_TOOLS_VERSION) {
    missing.push(
      `firebase-tools@${FIREBASE_TOOLS_VERSION} in ${path.relative(process.cwd(), FIREBASE_TOOLS_DIR) || FIREBASE_TOOLS_DIR}` +
        (tools ? ` (found ${tools})` : "") + `: ${SETUP_HINT}`,
    );
  }
  for (const [name, version] of [["firebase-functions", "7.4.0"], ["firebase-admin", "13.9.0"]]) {
    const found = installedVersion(path.join(FUNCTIONS_DIR, "node_modules", name));
    if (found !== version) {
      missing.push(`${name}@${version} in the functions folder ${FUNCTIONS_DIR}${found ? ` (found ${found})` : ""}: ${SETUP_HINT}`);
    }
  }
  const java = javaMajorVersion(env);
  if (java === null) {
    missing.push(`java on PATH (Debian package openjdk-17-jre-headless): ${SETUP_HINT}`);
  } else if (java < 11) {
    missing.push(`java 11 or newer (found ${java}; Debian package openjdk-17-jre-headless): ${SETUP_HINT}`);
  }
  const { firestoreJar, pubsubScript } = emulatorPackagePaths(gcloudPlatformDir);
  if (!existsSync(firestoreJar)) {
    missing.push(`the Firestore emulator ${firestoreJar} (Debian package google-cloud-cli-firestore-emulator): ${SETUP_HINT}`);
  }
  if (!existsSync(pubsubScript)) {
    missing.push(`the Pub/Sub emulator ${pubsubScript} (Debian package google-cloud-cli-pubsub-emulator): ${SETUP_HINT}`);
  }
  return missing;
}

export function assertPrerequisites(options) {
  const missing = findMissingPrerequisites(options);
  if (missing.length) {
    throw new HarnessError(
      `The emulator suite cannot start; missing:\n${missing.map((m) => `  - ${m}`).join("\n")}`,
      { missing },
    );
  }
}
