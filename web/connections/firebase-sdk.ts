import { atom } from "jotai";
import { appStore } from "../foundation/storage/appStore";

// The Firebase web SDK is large and the first screen needs none of it, so it is
// loaded once a connection is current (before the first render when one already
// is at start-up) and kept for the rest of the window's life.
export interface FirebaseSdk {
  app: typeof import("firebase/app");
  firestore: typeof import("firebase/firestore");
  functions: typeof import("firebase/functions");
  storage: typeof import("firebase/storage");
}

let loaded: FirebaseSdk | null = null;
let loading: Promise<FirebaseSdk> | null = null;

/** The SDK once loaded; null before. Reading it subscribes to the load. */
export const firebaseSdkAtom = atom<FirebaseSdk | null>(null);

/** Loads the SDK once; every later call answers the same promise. */
export function loadFirebaseSdk(): Promise<FirebaseSdk> {
  loading ??= Promise.all([import("firebase/app"), import("firebase/firestore"), import("firebase/functions"), import("firebase/storage")]).then(
    ([app, firestore, functions, storage]) => {
      loaded = { app, firestore, functions, storage };
      appStore.set(firebaseSdkAtom, loaded);
      return loaded;
    },
    (error: unknown) => {
      // A failed load may be retried by the next caller.
      loading = null;
      throw error;
    },
  );
  return loading;
}

/** The SDK if it has been loaded, else null. */
export function loadedFirebaseSdk(): FirebaseSdk | null {
  return loaded;
}

/** The loaded SDK; for code that runs only where a client exists, and so after the load. */
export function requireFirebaseSdk(): FirebaseSdk {
  if (!loaded) throw new Error("The Firebase SDK has not been loaded");
  return loaded;
}

type FirestoreValueClass = "Timestamp" | "GeoPoint" | "Bytes" | "DocumentReference" | "FieldValue";

/** Whether a value is one of the Firestore SDK's own; before the SDK has loaded, none is. */
export function isFirestoreSdkValue(value: unknown, kind: FirestoreValueClass): boolean {
  return loaded !== null && value instanceof loaded.firestore[kind];
}
