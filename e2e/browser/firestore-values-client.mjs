// Bundled into a test page: the Firestore value model on its own against the emulator through the
// web SDK. Documents are read, put in wire form, through JSON text (as the cache file and the JSON
// editor hold them), back into SDK values, written elsewhere and read again.
import { initializeApp } from "firebase/app";
import { Timestamp, connectFirestoreEmulator, doc, getDocFromServer, getFirestore, setDoc } from "firebase/firestore";
import { fromWireValue, toWireValue, wireValuesEqual } from "../../web/firestore/values/wire-logic";
import { loadFirebaseSdk } from "../../web/connections/firebase-sdk";

let db = null;

const wireOf = async (path) => {
  const snapshot = await getDocFromServer(doc(db, path));
  return snapshot.exists() ? toWireValue(snapshot.data()) : null;
};

window.tarnelValues = {
  connect({ projectId, host, port }) {
    db = getFirestore(initializeApp({ projectId, apiKey: "demo-api-key" }, `values-${projectId}`));
    connectFirestoreEmulator(db, host, port);
    return true;
  },
  // Writes documents given in wire form (the test's own fixtures).
  async put(path, wire) {
    await setDoc(doc(db, path), fromWireValue(wire, db));
    return true;
  },
  /** Each source document read, through wire JSON and back, written to its target and read again. */
  async roundTrip(pairs) {
    const results = [];
    for (const { source, target } of pairs) {
      const before = await wireOf(source);
      const text = JSON.stringify(before);
      await setDoc(doc(db, target), fromWireValue(JSON.parse(text), db));
      const after = await wireOf(target);
      results.push({ source, equal: before !== null && wireValuesEqual(before, after), before: text, after: JSON.stringify(after) });
    }
    return results;
  },
  async read(path) {
    return wireOf(path);
  },
  /** A write of a wire value that does not decode: its error text, and whether anything was written. */
  async writeBad(path, wire) {
    try {
      await setDoc(doc(db, path), fromWireValue(wire, db));
      return { error: null };
    } catch (error) {
      return { error: error.message };
    }
  },
  microsecondTimestamp: () => toWireValue(new Timestamp(1709285400, 123456000)),
};
// The application loads the SDK once a connection is current; these calls need it from the start.
await loadFirebaseSdk();
document.getElementById("status").textContent = "ready";
