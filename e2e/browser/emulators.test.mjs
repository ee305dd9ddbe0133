// One test per emulator that proves it is the real one, against a seeded suite.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import {
  OWNER_HEADERS,
  SEED,
  emulatorUrl,
  functionUrl,
  requestJson,
  watchLogs,
} from "../harness/index.mjs";
import { useBrowserAndEmulators, serveTestPages } from "./fixture.mjs";

const env = useBrowserAndEmulators();
let pages;
before(async () => {
  pages = await serveTestPages();
});
after(async () => {
  await pages?.close();
});

const nonce = () => randomBytes(6).toString("hex");
const base64 = (value) => Buffer.from(JSON.stringify(value), "utf8").toString("base64");
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function openFirestorePage() {
  const page = await env.newPage();
  await page.goto(`${pages.origin}/`);
  await page.waitForFunction(() => document.getElementById("status")?.textContent === "ready");
  const { projectId } = env.suite;
  const { host, port } = env.suite.emulators.firestore;
  await page.evaluate((settings) => window.tarnelFirestore.connect(settings), { projectId, host, port });
  return page;
}

function firestoreDocUrl(docPath) {
  return emulatorUrl(env.suite, "firestore", `/v1/projects/${env.suite.projectId}/databases/(default)/documents/${docPath}`);
}

test("Firestore: a document written over the web SDK in Chromium reads back from the emulator", async () => {
  const page = await openFirestorePage();
  const docPath = `e2e/roundtrip-${nonce()}`;
  const written = {
    text: "héllo 👋",
    count: 3,
    ratio: 0.25,
    flag: true,
    nothing: null,
    when: { $type: "timestamp", value: "2024-05-06T07:08:09.123Z" },
    where: { $type: "geopoint", value: { latitude: 40.7128, longitude: -74.006 } },
    who: { $type: "reference", value: "users/alice" },
    blob: { $type: "bytes", value: Buffer.from("raw bytes").toString("base64") },
    nested: { list: [1, "two", { three: 3 }] },
  };
  await page.evaluate(([p, data]) => window.tarnelFirestore.write(p, data), [docPath, written]);
  const read = await page.evaluate((p) => window.tarnelFirestore.read(p), docPath);

  assert.equal(read.text, "héllo 👋");
  assert.equal(read.count, 3);
  assert.equal(read.ratio, 0.25);
  assert.equal(read.flag, true);
  assert.equal(read.nothing, null);
  assert.deepEqual(read.when, { $type: "timestamp", seconds: Date.parse("2024-05-06T07:08:09Z") / 1000, nanoseconds: 123000000 });
  assert.deepEqual(read.where, written.where);
  assert.deepEqual(read.who, written.who);
  assert.deepEqual(read.blob, written.blob);
  assert.deepEqual(read.nested, written.nested);

  // The emulator itself holds it, typed as written.
  const stored = await requestJson("GET", firestoreDocUrl(docPath), undefined, OWNER_HEADERS);
  assert.equal(stored.fields.when.timestampValue, "2024-05-06T07:08:09.123Z");
  assert.deepEqual(stored.fields.where.geoPointValue, { latitude: 40.7128, longitude: -74.006 });
  assert.equal(stored.fields.who.referenceValue, `projects/${env.suite.projectId}/databases/(default)/documents/users/alice`);
  assert.equal(stored.fields.count.integerValue, "3");
  await page.close();
});

test("Firestore: the seed holds collections, subcollections and every value type", async () => {
  const page = await openFirestorePage();
  const alice = await page.evaluate((p) => window.tarnelFirestore.read(p), "users/alice");
  await page.close();
  assert.equal(alice.name, SEED.firestore["users/alice"].name);
  assert.equal(alice.nickname, null);
  assert.equal(alice.createdAt.$type, "timestamp");
  assert.equal(alice.home.$type, "geopoint");
  assert.deepEqual(alice.manager, { $type: "reference", value: "users/bob" });
  assert.deepEqual(alice.avatar, { $type: "bytes", value: Buffer.from("tarnel avatar bytes").toString("base64") });
  assert.equal(alice.address.geo.$type, "geopoint");
  assert.deepEqual(alice.tags.slice(0, 5), ["admin", "beta", 7, true, null]);

  const root = `/v1/projects/${env.suite.projectId}/databases/(default)/documents`;
  const collections = await requestJson("POST", emulatorUrl(env.suite, "firestore", `${root}:listCollectionIds`), {}, OWNER_HEADERS);
  for (const id of ["users", "products", "chats", "settings", "archive"]) assert.ok(collections.collectionIds.includes(id), id);
  const sub = await requestJson("POST", emulatorUrl(env.suite, "firestore", `${root}/users/alice:listCollectionIds`), {}, OWNER_HEADERS);
  assert.deepEqual(sub.collectionIds, ["orders"]);
  const orphan = await requestJson("GET", firestoreDocUrl("archive/2023/orders/o-0001"), undefined, OWNER_HEADERS);
  assert.equal(orphan.fields.status.stringValue, "archived");
});

test("Auth: a user created over REST is listed beside the seeded users", async () => {
  const auth = (p) => emulatorUrl(env.suite, "auth", `/identitytoolkit.googleapis.com/v1/projects/${env.suite.projectId}${p}`);
  const email = `new-${nonce()}@example.com`;
  const created = await requestJson("POST", auth("/accounts"), { email, password: "secret-123", displayName: "New User" }, OWNER_HEADERS);
  assert.ok(created.localId);

  const listed = await requestJson("GET", auth("/accounts:batchGet?maxResults=100"), undefined, OWNER_HEADERS);
  const byId = Object.fromEntries(listed.users.map((u) => [u.localId, u]));
  assert.equal(byId[created.localId].email, email);
  assert.equal(byId[created.localId].displayName, "New User");
  assert.deepEqual(JSON.parse(byId.alice.customAttributes), { role: "admin", tier: 2 });
  assert.equal(byId.bob.phoneNumber, "+15555550100");
  assert.equal(byId.carol.disabled, true);
  assert.equal(byId.dave.mfaInfo[0].phoneInfo, "+15555550123");
  assert.equal(byId.dave.mfaInfo[0].displayName, "Dave's phone");
  assert.ok(byId.erin.passwordHash, "erin has a password");
  assert.equal(listed.users.length, SEED.authUsers.length + 1);
});

test("Functions: /backends lists one function of each kind, and the HTTPS and callable functions answer", async () => {
  const { names } = env.suite.functions;
  const backends = await requestJson("GET", emulatorUrl(env.suite, "functions", "/backends"));
  const triggers = Object.fromEntries(backends.backends.flatMap((b) => b.functionTriggers ?? []).map((t) => [t.name, t]));
  assert.ok(triggers[names.http].httpsTrigger);
  assert.notEqual(triggers[names.http].labels?.["deployment-callable"], "true");
  assert.equal(triggers[names.callable].labels["deployment-callable"], "true");
  assert.match(triggers[names.pubsub].eventTrigger.eventType, /pubsub/);
  assert.ok(triggers[names.taskQueue].taskQueueTrigger);
  assert.equal(triggers[names.scheduled].schedule.schedule, "every day 07:00");
  assert.equal(triggers[names.scheduled].platform, "gcfv2");

  const answer = await requestJson("POST", functionUrl(env.suite, names.http), { name: "Tarnel" });
  assert.deepEqual(answer, { greeting: "Hello, Tarnel!", method: "POST" });
  const called = await requestJson("POST", functionUrl(env.suite, names.callable), { data: { name: "Caller" } });
  assert.deepEqual(called, { result: { greeting: "Hello, Caller!", uid: null } });
});

test("Pub/Sub: a message published to the topic runs the triggered function, seen on the logging stream", async () => {
  const logs = await watchLogs(env.suite);
  try {
    const marker = nonce();
    const { projectId, functions } = env.suite;
    const published = await requestJson(
      "POST",
      emulatorUrl(env.suite, "pubsub", `/v1/projects/${projectId}/topics/${functions.eventsTopic}:publish`),
      { messages: [{ data: base64({ marker }) }] },
      OWNER_HEADERS,
    );
    assert.equal(published.messageIds.length, 1);
    // A function's own log line arrives as `data.user`, tagged with the function's id.
    const entry = await logs.waitFor((e) => e.data?.user?.message === `onTarnelEvent received {"marker":"${marker}"}`, {
      what: "log line of onTarnelEvent",
    });
    assert.equal(entry.data.user.severity, "INFO");
    assert.equal(entry.data.metadata.function.name, `${functions.region}-${functions.names.pubsub}`);
  } finally {
    logs.close();
  }
});

test("Cloud Tasks: a pushed task runs and moves /queueStats", async () => {
  const { projectId, functions } = env.suite;
  const queueKey = `queue:${projectId}-${functions.region}-${functions.names.taskQueue}`;
  const stats = async () => (await requestJson("GET", emulatorUrl(env.suite, "tasks", "/queueStats")))[queueKey];
  const before = await stats();
  assert.ok(before, `queue ${queueKey} exists`);

  const logs = await watchLogs(env.suite);
  try {
    const marker = nonce();
    const enqueued = await requestJson(
      "POST",
      emulatorUrl(env.suite, "tasks", `/projects/${projectId}/locations/${functions.region}/queues/${functions.names.taskQueue}/tasks`),
      {
        task: {
          httpRequest: {
            httpMethod: "POST",
            url: functionUrl(env.suite, functions.names.taskQueue),
            body: base64({ data: { marker } }),
            headers: { "Content-Type": "application/json" },
          },
        },
      },
      OWNER_HEADERS,
    );
    assert.ok(enqueued.task.name);
    let after = before;
    for (let i = 0; i < 100 && after.completedLastMin <= before.completedLastMin; i++) {
      await sleep(100);
      after = await stats();
    }
    assert.equal(after.completedLastMin, before.completedLastMin + 1, JSON.stringify({ before, after }));
    assert.equal(after.failedTasks, before.failedTasks);
    await logs.waitFor((e) => e.data?.user?.message === `processTask ran {"marker":"${marker}"}`, { what: "log line of processTask" });
  } finally {
    logs.close();
  }
});

test("Emulator UI stand-in: /api/config answers a page on another origin with every emulator", async () => {
  const page = await env.newPage();
  await page.goto(`${pages.origin}/`);
  // A custom header forces a CORS preflight, as a cautious client's probe would.
  const config = await page.evaluate(async (url) => {
    const answer = await fetch(url, { headers: { "X-Tarnel-Probe": "1" } });
    return answer.json();
  }, env.suite.uiConfigUrl);
  await page.close();
  assert.equal(config.projectId, env.suite.projectId);
  for (const name of ["hub", "ui", "auth", "firestore", "functions", "pubsub", "tasks", "eventarc", "logging", "storage"]) {
    assert.equal(config[name]?.host, "127.0.0.1", name);
    assert.equal(config[name]?.port, env.suite.emulators[name].port, name);
  }
  assert.equal(config.firestore.webSocketPort, env.suite.emulators.firestore.webSocketPort);
  assert.ok(config.logging.listen.length >= 1);
});
