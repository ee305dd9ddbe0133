// Tests of the Storage client talk to the harness's Storage stand-in on loopback,
// through an emulator connection whose configuration names it.
import { startStorageStandIn, type StorageStandIn } from "../../e2e/harness/storage-stand-in.mjs";
import { type EmulatorConnection, makeEmulatorConnection, saveConnection, setCurrentConnectionId } from "../connections/connections";
import { setEmulatorConfig } from "../connections/emulator-config-store";
import { storageConnectionConfig, type StorageConnectionConfig } from "./storage-client";

export interface StandInConnection {
  standIn: StorageStandIn;
  connection: EmulatorConnection;
  config: StorageConnectionConfig;
  bucket: string;
}

export async function connectToStandIn(projectId = "demo-storage"): Promise<StandInConnection> {
  const standIn = await startStorageStandIn({ projectId });
  const connection = makeEmulatorConnection(projectId, { host: "127.0.0.1", port: 4000 });
  saveConnection(connection);
  setCurrentConnectionId(connection.connectionId);
  setEmulatorConfig(connection.connectionId, { storage: { host: standIn.host, port: standIn.port } });
  const config = storageConnectionConfig(connection);
  if (!config) throw new Error("the stand-in's connection has no Storage configuration");
  return { standIn, connection, config, bucket: standIn.defaultBucket };
}
