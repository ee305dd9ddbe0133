// Bundled into a test page: the connection layer on its own, from the probe of the Emulator UI to
// the Firestore client of the current connection.
import { doc, getDoc } from "firebase/firestore";
import { setCurrentConnectionId } from "../../web/connections/connections";
import { probeEmulator } from "../../web/connections/emulator-config";
import { saveEmulatorFromProbe } from "../../web/connections/emulator-ports";
import { firebaseClientsAtom } from "../../web/connections/firebase-clients";
import { appStore } from "../../web/foundation/storage/appStore";
import { loadFirebaseSdk } from "../../web/connections/firebase-sdk";

window.tarnelConnections = {
  async connectByPort(uiPort) {
    const connection = saveEmulatorFromProbe(await probeEmulator(uiPort));
    if (!connection) throw new Error(`No emulator answered on port ${uiPort}`);
    setCurrentConnectionId(connection.connectionId);
    return connection;
  },
  async readDocument(path) {
    const { firestore } = appStore.get(firebaseClientsAtom);
    if (!firestore) throw new Error("The current connection has no Firestore client");
    const snapshot = await getDoc(doc(firestore, path));
    return snapshot.exists() ? snapshot.data() : null;
  },
};
// The application loads the SDK once a connection is current; these calls need it from the start.
await loadFirebaseSdk();
document.getElementById("status").textContent = "ready";
