// A tiny page that talks to the Firestore emulator through the Firebase web SDK (WebChannel),
// bundled with esbuild by the tests. Values cross page.evaluate in the harness's tagged form
// ({$type: "timestamp" | "geopoint" | "reference" | "bytes", value}).
import { initializeApp } from "firebase/app";
import {
  Bytes,
  DocumentReference,
  GeoPoint,
  Timestamp,
  connectFirestoreEmulator,
  doc,
  getDocFromServer,
  getFirestore,
  setDoc,
} from "firebase/firestore";

let db = null;

function fromTagged(value) {
  if (value === null || typeof value !== "object") return value;
  if (Array.isArray(value)) return value.map(fromTagged);
  switch (value.$type) {
    case "timestamp":
      return Timestamp.fromDate(new Date(value.value));
    case "geopoint":
      return new GeoPoint(value.value.latitude, value.value.longitude);
    case "reference":
      return doc(db, value.value);
    case "bytes":
      return Bytes.fromBase64String(value.value);
    default:
      return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, fromTagged(v)]));
  }
}

function toTagged(value) {
  if (value === null || typeof value !== "object") return value;
  if (Array.isArray(value)) return value.map(toTagged);
  if (value instanceof Timestamp) return { $type: "timestamp", seconds: value.seconds, nanoseconds: value.nanoseconds };
  if (value instanceof GeoPoint) return { $type: "geopoint", value: { latitude: value.latitude, longitude: value.longitude } };
  if (value instanceof DocumentReference) return { $type: "reference", value: value.path };
  if (value instanceof Bytes) return { $type: "bytes", value: value.toBase64() };
  return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, toTagged(v)]));
}

window.tarnelFirestore = {
  connect({ projectId, host, port }) {
    const app = initializeApp({ projectId, apiKey: "demo-api-key" }, `e2e-${projectId}`);
    db = getFirestore(app);
    connectFirestoreEmulator(db, host, port);
    return true;
  },
  async write(path, data) {
    await setDoc(doc(db, path), fromTagged(data));
    return true;
  },
  async read(path) {
    const snapshot = await getDocFromServer(doc(db, path));
    return snapshot.exists() ? toTagged(snapshot.data()) : null;
  },
};
document.getElementById("status").textContent = "ready";
