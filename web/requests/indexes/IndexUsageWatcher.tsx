import { useAtomValue, useSetAtom } from "jotai";
import { useEffect, useRef } from "react";
import { currentConnectionAtom, isEmulatorConnection } from "../../connections/connections";
import { currentEmulatorConfigAtom } from "../../connections/emulator-ports";
import { getEmulatorProjectInfo } from "../../connections/project-info";
import { emulatorFetch } from "../../connections/remote-calls";
import { isDesktopShell } from "../../foundation/desktop";
import { shellSlots } from "../../shell/slots";
import { httpOrigin } from "../../ui/helpers/host-url";
import { currentRequestsAtom } from "../stream/request-atoms";
import type { FirestoreRequestRecord } from "../stream/request-logic";
import { recordIndexUsageAtom, type IndexUsageRecord } from "./index-history";
import { readProjectFileText } from "./index-file";
import { configuredIndexes, findMissingIndexes, indexesPathFromFirebaseJson, parseIndexesFile } from "./index-model";

/** How long the traffic must rest before the emulator is asked what its queries needed. */
export const INDEX_USAGE_CHECK_DELAY_MS = 10_000;

/** Changes whenever the newest request record does; null without records. */
export function requestSignature(records: readonly FirestoreRequestRecord[]): string | null {
  const newest = records[records.length - 1];
  return newest ? `${records.length}:${newest.requestId}:${newest.time}` : null;
}

export function indexUsageUrl(firestore: { host: string; port: number }, projectId: string, databaseId: string): string {
  const database = encodeURIComponent(`projects/${projectId}/databases/${databaseId}`);
  return `${httpOrigin(firestore.host, firestore.port)}/emulator/v1/projects/${encodeURIComponent(projectId)}:indexUsage?database=${database}`;
}

export interface IndexUsageCheck {
  connectionId: string;
  projectId: string;
  uiPort: number;
  firestore: { host: string; port: number };
  databaseId: string;
}

/**
 * One comparison of the emulator's usage report with the project's index file;
 * null when anything is missing or fails (no folder, no firebase.json, no index
 * file, a refused path, no reports), so nothing is recorded.
 */
export async function checkIndexUsage(check: IndexUsageCheck): Promise<IndexUsageRecord | null> {
  try {
    const { projectRoot } = await getEmulatorProjectInfo(check.projectId, check.uiPort);
    if (!projectRoot) return null;
    const indexesPath = indexesPathFromFirebaseJson(await readProjectFileText(projectRoot, "firebase.json"), check.databaseId);
    const answer = await emulatorFetch(indexUsageUrl(check.firestore, check.projectId, check.databaseId));
    if (!answer.ok) return null;
    const reports: unknown = ((await answer.json()) as { reports?: unknown } | null)?.reports;
    if (!Array.isArray(reports) || reports.length === 0) return null;
    const file = parseIndexesFile(await readProjectFileText(projectRoot, indexesPath));
    return {
      connectionId: check.connectionId,
      databaseId: check.databaseId,
      projectRoot,
      indexesPath,
      configuredIndexes: configuredIndexes(file),
      missingIndexes: findMissingIndexes(reports, file),
    };
  } catch {
    return null;
  }
}

/** Asks the emulator for its index usage once the requests have rested for the delay, never two checks at once. */
export function IndexUsageWatcher(): null {
  const connection = useAtomValue(currentConnectionAtom);
  const firestore = useAtomValue(currentEmulatorConfigAtom)?.firestore;
  const databaseId = shellSlots.useSelectedDatabaseId() ?? "(default)";
  const signature = requestSignature(useAtomValue(currentRequestsAtom));
  const record = useSetAtom(recordIndexUsageAtom);
  const checking = useRef(false);
  const host = firestore?.host;
  const port = firestore?.port;

  useEffect(() => {
    if (!isDesktopShell() || signature === null || !isEmulatorConnection(connection)) return;
    const timer = setTimeout(() => {
      if (checking.current || !host || !port) return;
      checking.current = true;
      const check = { connectionId: connection.connectionId, projectId: connection.projectId, uiPort: connection.ui.port, firestore: { host, port }, databaseId };
      void checkIndexUsage(check)
        .then((result) => {
          if (result) record(result);
        })
        .finally(() => {
          checking.current = false;
        });
    }, INDEX_USAGE_CHECK_DELAY_MS);
    return () => clearTimeout(timer);
  }, [signature, connection, host, port, databaseId, record]);
  return null;
}
