// The clients of the current connection, set by the test page (a live connection can so point at
// the emulator). Everything else is the application's own.
import { atom, useAtomValue } from "jotai";
export const firebaseClientsAtom = atom({});
export const useFirebaseClients = () => useAtomValue(firebaseClientsAtom);
