// The emulator harness: start a suite, read its endpoints, stop it. See README.md.
export { startSuite, stopAllSuites, FUNCTION_NAMES, FUNCTIONS_REGION, EVENTS_TOPIC } from "./suite.mjs";
export { SEED, toFirestoreValue, toFirestoreFields } from "./seed.mjs";
export { OWNER_HEADERS, emulatorUrl, functionUrl, requestJson, HttpError } from "./http.mjs";
export { watchLogs } from "./logs.mjs";
export { HarnessError, findMissingPrerequisites } from "./prerequisites.mjs";
export { findRunProcesses } from "./processes.mjs";
export { reserveFreePorts, releasePorts, isListening } from "./ports.mjs";
export { startStorageStandIn, serveStorageOnlyConfig, STORAGE_SEED, DEFAULT_BUCKET_SUFFIX, defaultBucketOf } from "./storage-stand-in.mjs";
