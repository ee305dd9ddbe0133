// Seed data of every suite: Firestore documents over several collections and subcollections with
// every value type, Auth users of every sort the Auth page shows, and a Pub/Sub topic with a
// subscription. Tests import SEED to know what to expect.
import { OWNER_HEADERS, emulatorUrl, requestJson } from "./http.mjs";
import { STORAGE_SEED } from "./storage-stand-in.mjs";

// Typed values whose JSON form is ambiguous; everything else maps from plain JavaScript.
export const timestamp = (iso) => ({ $type: "timestamp", value: iso });
export const geopoint = (latitude, longitude) => ({ $type: "geopoint", value: { latitude, longitude } });
export const reference = (documentPath) => ({ $type: "reference", value: documentPath });
export const bytes = (text) => ({ $type: "bytes", value: Buffer.from(text, "utf8").toString("base64") });
export const double = (number) => ({ $type: "double", value: number });

const FIRESTORE_DOCUMENTS = {
  "users/alice": {
    name: "Alice Example",
    email: "alice@example.com",
    age: 34,
    score: 98.5,
    ratio: double(1),
    active: true,
    nickname: null,
    createdAt: timestamp("2024-03-01T09:30:00.123456Z"),
    home: geopoint(52.520008, 13.404954),
    manager: reference("users/bob"),
    avatar: bytes("tarnel avatar bytes"),
    address: { street: "Unter den Linden 1", city: "Berlin", geo: geopoint(52.5163, 13.3777), tags: ["home", "primary"] },
    tags: ["admin", "beta", 7, true, null, { nested: "map in array" }],
    history: [timestamp("2024-01-01T00:00:00Z"), timestamp("2024-02-01T00:00:00Z")],
  },
  "users/alice/orders/o-1001": {
    total: 42.9,
    items: [{ sku: "p-100", qty: 2 }, { sku: "p-101", qty: 1 }],
    placedAt: timestamp("2024-03-02T12:00:00Z"),
    status: "shipped",
    product: reference("products/p-100"),
  },
  "users/alice/orders/o-1002": {
    total: 7,
    items: [{ sku: "p-104", qty: 7 }],
    placedAt: timestamp("2024-03-05T08:15:00Z"),
    status: "pending",
    product: reference("products/p-104"),
  },
  "users/bob": {
    name: "Bob Example",
    email: null,
    phone: "+15555550100",
    age: 41,
    active: false,
    createdAt: timestamp("2023-11-20T17:45:00Z"),
    home: geopoint(-33.8688, 151.2093),
    tags: [],
    address: {},
  },
  "users/bob/orders/o-2001": {
    total: 129.99,
    items: [{ sku: "p-102", qty: 1 }],
    placedAt: timestamp("2024-02-14T19:00:00Z"),
    status: "delivered",
    product: reference("products/p-102"),
  },
  "users/carol": {
    name: "Carol Example",
    email: "carol@example.com",
    age: 29,
    active: false,
    createdAt: timestamp("2022-06-30T23:59:59Z"),
    suspendedReason: "Disabled in Auth",
  },
  "products/p-100": { title: "Notebook", price: 4.5, stock: 120, categories: ["paper", "office"], launched: timestamp("2020-01-15T00:00:00Z") },
  "products/p-101": { title: "Pencil", price: 0.8, stock: 2000, categories: ["office"], launched: timestamp("2019-05-01T00:00:00Z") },
  "products/p-102": { title: "Desk lamp", price: 129.99, stock: 3, categories: ["lighting"], launched: timestamp("2023-09-09T00:00:00Z"), dimensions: { h: 45, w: 20, unit: "cm" } },
  "products/p-103": { title: "Stapler", price: 12, stock: 0, categories: [], launched: null },
  "products/p-104": { title: "Sticky notes", price: double(1), stock: 500, categories: ["paper"], launched: timestamp("2021-12-01T00:00:00Z") },
  "chats/general": { title: "General", members: [reference("users/alice"), reference("users/bob")], createdAt: timestamp("2024-01-10T10:00:00Z") },
  "chats/general/messages/m-1": { from: reference("users/alice"), text: "Hello!", sentAt: timestamp("2024-01-10T10:01:00Z"), attachment: null },
  "chats/general/messages/m-2": { from: reference("users/bob"), text: "Hi Alice 👋", sentAt: timestamp("2024-01-10T10:02:30Z"), attachment: bytes("\u0000\u0001binary") },
  "chats/general/messages/m-3": { from: reference("users/alice"), text: "Lunch at 12?", sentAt: timestamp("2024-01-10T10:05:00Z"), location: geopoint(48.8566, 2.3522) },
  "settings/app": {
    theme: { mode: "dark", accent: "violet", fonts: { body: "Inter", code: "JetBrains Mono" } },
    flags: [{ name: "newEditor", on: true }, { name: "beta", on: false }],
    maxUploadMb: 25,
    maintenance: null,
    updatedAt: timestamp("2024-04-01T00:00:00Z"),
    logo: bytes("PNG…"),
  },
  // A document under a parent that does not exist itself ("archive/2023" has no fields of its own).
  "archive/2023/orders/o-0001": { total: 1, placedAt: timestamp("2023-12-31T23:00:00Z"), status: "archived" },
};

// Auth users. Passwords are plain so tests can sign in; `rawPassword` is what the emulator's import takes.
const AUTH_USERS = [
  {
    localId: "alice",
    email: "alice@example.com",
    emailVerified: true,
    rawPassword: "alice-password",
    displayName: "Alice Example",
    photoUrl: "https://example.com/alice.png",
    customAttributes: JSON.stringify({ role: "admin", tier: 2 }),
    createdAt: String(Date.parse("2024-03-01T09:30:00Z")),
  },
  { localId: "bob", phoneNumber: "+15555550100", displayName: "Bob Example" },
  {
    localId: "carol",
    email: "carol@example.com",
    emailVerified: false,
    rawPassword: "carol-password",
    displayName: "Carol Example",
    disabled: true,
  },
  {
    localId: "dave",
    email: "dave@example.com",
    emailVerified: true,
    rawPassword: "dave-password",
    displayName: "Dave Example",
    mfaInfo: [{ mfaEnrollmentId: "dave-phone", displayName: "Dave's phone", phoneInfo: "+15555550123" }],
  },
  {
    localId: "erin",
    email: "erin@example.com",
    emailVerified: true,
    rawPassword: "erin-password",
    customAttributes: JSON.stringify({ beta: true, groups: ["editors", "reviewers"] }),
  },
  {
    localId: "frank",
    email: "frank@example.com",
    emailVerified: true,
    displayName: "Frank Example",
    providerUserInfo: [
      { providerId: "google.com", rawId: "g-frank", email: "frank@example.com", displayName: "Frank Example" },
      { providerId: "github.com", rawId: "gh-frank" },
    ],
  },
  // An id holding every character a path or address treats specially.
  { localId: "ops/team?lead#1 100%", email: "ops@example.com", displayName: "Ops Lead" },
];

const PUBSUB = { topics: ["tarnel-orders"], subscriptions: [{ name: "tarnel-orders-audit", topic: "tarnel-orders" }] };

// Storage objects are put in place by the stand-in itself when it starts (storage-stand-in.mjs).
export const SEED = Object.freeze({ firestore: FIRESTORE_DOCUMENTS, authUsers: AUTH_USERS, pubsub: PUBSUB, storage: STORAGE_SEED });

/** A JavaScript seed value as a Firestore REST `Value`. */
export function toFirestoreValue(value, projectId) {
  if (value === null) return { nullValue: null };
  if (Array.isArray(value)) return { arrayValue: { values: value.map((v) => toFirestoreValue(v, projectId)) } };
  switch (typeof value) {
    case "boolean":
      return { booleanValue: value };
    case "string":
      return { stringValue: value };
    case "number":
      return Number.isInteger(value) ? { integerValue: String(value) } : { doubleValue: value };
    case "object":
      break;
    default:
      throw new TypeError(`No Firestore value for ${typeof value}`);
  }
  switch (value.$type) {
    case "timestamp":
      return { timestampValue: value.value };
    case "geopoint":
      return { geoPointValue: value.value };
    case "reference":
      return { referenceValue: `projects/${projectId}/databases/(default)/documents/${value.value}` };
    case "bytes":
      return { bytesValue: value.value };
    case "double":
      return { doubleValue: value.value };
    case undefined:
      return { mapValue: { fields: toFirestoreFields(value, projectId) } };
    default:
      throw new TypeError(`Unknown seed type ${value.$type}`);
  }
}

export function toFirestoreFields(object, projectId) {
  return Object.fromEntries(Object.entries(object).map(([k, v]) => [k, toFirestoreValue(v, projectId)]));
}

export async function seedFirestore(suite, documents = FIRESTORE_DOCUMENTS) {
  const { projectId } = suite;
  const root = `projects/${projectId}/databases/(default)/documents`;
  const writes = Object.entries(documents).map(([docPath, data]) => ({
    update: { name: `${root}/${docPath}`, fields: toFirestoreFields(data, projectId) },
  }));
  await requestJson("POST", emulatorUrl(suite, "firestore", `/v1/${root}:commit`), { writes }, OWNER_HEADERS);
}

export async function seedAuth(suite, users = AUTH_USERS) {
  const url = emulatorUrl(suite, "auth", `/identitytoolkit.googleapis.com/v1/projects/${suite.projectId}/accounts:batchCreate`);
  const answer = await requestJson("POST", url, { users }, OWNER_HEADERS);
  if (answer.error && answer.error.length) {
    throw new Error(`Auth seed refused: ${JSON.stringify(answer.error)}`);
  }
}

export async function seedPubsub(suite, { topics, subscriptions } = PUBSUB) {
  const base = `/v1/projects/${suite.projectId}`;
  for (const topic of topics) {
    await requestJson("PUT", emulatorUrl(suite, "pubsub", `${base}/topics/${topic}`), {}, OWNER_HEADERS);
  }
  for (const { name, topic } of subscriptions) {
    await requestJson(
      "PUT",
      emulatorUrl(suite, "pubsub", `${base}/subscriptions/${name}`),
      { topic: `projects/${suite.projectId}/topics/${topic}` },
      OWNER_HEADERS,
    );
  }
}

export async function seedSuite(suite) {
  await Promise.all([seedFirestore(suite), seedAuth(suite), seedPubsub(suite)]);
}
