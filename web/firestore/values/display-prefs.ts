import { useAtomValue } from "jotai";
import { atomWithLocalStorage } from "../../foundation/storage/localStorageAtom";
import { DEFAULT_FIRESTORE_DISPLAY_PREFS, type FirestoreDisplayPrefs } from "./display-logic";

export const firestoreDisplayPrefsAtom = atomWithLocalStorage("firestoreDisplayPrefs", DEFAULT_FIRESTORE_DISPLAY_PREFS);

export const useFirestoreDisplayPrefs = (): FirestoreDisplayPrefs => useAtomValue(firestoreDisplayPrefsAtom);
