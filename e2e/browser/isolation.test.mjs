// Two suites on one machine at the same time: both ready, nothing shared, nothing left after stop.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import {
  HttpError,
  OWNER_HEADERS,
  emulatorUrl,
  findRunProcesses,
  isListening,
  requestJson,
  startSuite,
} from "../harness/index.mjs";

const allPorts = (suite) =>
  Object.values(suite.emulators).flatMap((e) => (e.webSocketPort ? [e.port, e.webSocketPort] : [e.port]));

test("two suites started at once get their own project, ports, folders and data", async () => {
  const [a, b] = await Promise.all([startSuite({ seed: false }), startSuite({ seed: false })]);
  try {
    assert.notEqual(a.projectId, b.projectId);
    assert.match(a.projectId, /^demo-/);
    const portsA = allPorts(a);
    const portsB = allPorts(b);
    assert.equal(new Set([...portsA, ...portsB]).size, portsA.length + portsB.length, "no port is shared");

    // Each hub and each /api/config stand-in speaks for its own suite only.
    for (const suite of [a, b]) {
      const config = await requestJson("GET", suite.uiConfigUrl);
      assert.equal(config.projectId, suite.projectId);
      assert.equal(config.firestore.port, suite.emulators.firestore.port);
      const hub = await requestJson("GET", emulatorUrl(suite, "hub", "/"));
      assert.equal(hub.port, suite.emulators.hub.port);
      // firebase-tools' hub locator went into the suite's own TMPDIR, not the machine's.
      assert.ok(existsSync(path.join(suite.runDir, "tmp", `hub-${suite.projectId}.json`)));
      assert.ok(!existsSync(path.join(os.tmpdir(), `hub-${suite.projectId}.json`)));
    }

    // Firestore: a document written in A is not in B.
    const docPath = (s) => `/v1/projects/${s.projectId}/databases/(default)/documents/isolation/only-in-a`;
    await requestJson("PATCH", emulatorUrl(a, "firestore", docPath(a)), { fields: { owner: { stringValue: a.projectId } } }, OWNER_HEADERS);
    const inA = await requestJson("GET", emulatorUrl(a, "firestore", docPath(a)), undefined, OWNER_HEADERS);
    assert.equal(inA.fields.owner.stringValue, a.projectId);
    await assert.rejects(
      requestJson("GET", emulatorUrl(b, "firestore", docPath(b)), undefined, OWNER_HEADERS),
      (err) => err instanceof HttpError && err.status === 404,
    );

    // Auth: a user created in B is not in A.
    const accounts = (s, p) => emulatorUrl(s, "auth", `/identitytoolkit.googleapis.com/v1/projects/${s.projectId}/accounts${p}`);
    await requestJson("POST", accounts(b, ""), { email: "only-in-b@example.com", password: "secret-123" }, OWNER_HEADERS);
    const usersA = await requestJson("GET", accounts(a, ":batchGet?maxResults=100"), undefined, OWNER_HEADERS);
    const usersB = await requestJson("GET", accounts(b, ":batchGet?maxResults=100"), undefined, OWNER_HEADERS);
    assert.equal((usersA.users ?? []).length, 0);
    assert.deepEqual(usersB.users.map((u) => u.email), ["only-in-b@example.com"]);
  } finally {
    await Promise.all([a.stop(), b.stop()]);
  }

  for (const suite of [a, b]) {
    assert.deepEqual(findRunProcesses(suite.runId), [], `no process of ${suite.projectId} is left`);
    for (const port of allPorts(suite)) assert.equal(await isListening(port), false, `port ${port} is free again`);
    assert.ok(!existsSync(suite.runDir), "the run folder is removed");
  }
});
