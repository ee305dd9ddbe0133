// Deleting, disabling and enabling whole users. After a partial failure the
// users are fetched again, so what is shown and still asked about is only what
// is really still there; large selections run through a small pool.
import { appLog } from "../foundation/logging";
import { appStore } from "../foundation/storage/appStore";
import type { AuthService } from "./auth-service";
import { bulkToggleDisables, runPool, WRITE_POOL_SIZE } from "./users-logic";
import { authUsersByUidAtom } from "./users-state";
import { getUserUid, type AuthUserRecord } from "./user-record";

export interface WriteFailure {
  user: AuthUserRecord;
  message: string;
}

const messageOf = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));

function failuresOf(users: readonly AuthUserRecord[], results: PromiseSettledResult<unknown>[]): WriteFailure[] {
  return results.flatMap((result, i) => (result.status === "rejected" ? [{ user: users[i], message: messageOf(result.reason) }] : []));
}

export interface DeleteOutcome {
  deletedIds: string[];
  /** Users whose deletion failed and that the fresh listing still holds. */
  remaining: AuthUserRecord[];
  failures: WriteFailure[];
}

export async function deleteUsers(service: AuthService, users: readonly AuthUserRecord[], revalidate: () => Promise<void>): Promise<DeleteOutcome> {
  const results = await runPool(users, WRITE_POOL_SIZE, (user) => service.deleteUser(getUserUid(user)));
  const failures = failuresOf(users, results);
  const deletedIds = users.filter((_, i) => results[i].status === "fulfilled").map(getUserUid);
  if (failures.length > 0) appLog.error("Failed to delete users:", failures.map((f) => f.message));
  await revalidate();
  const present = appStore.get(authUsersByUidAtom);
  const remaining = failures.map((f) => f.user).filter((user) => present.has(getUserUid(user)));
  return { deletedIds, remaining, failures };
}

/** Sets every given user to `disabled`; fetches again in every case and answers the failures. */
export async function setUsersDisabled(
  service: AuthService,
  users: readonly AuthUserRecord[],
  disabled: boolean,
  revalidate: () => Promise<void>,
): Promise<WriteFailure[]> {
  const results = await runPool(users, WRITE_POOL_SIZE, (user) => service.updateUser(getUserUid(user), { disabled }));
  const failures = failuresOf(users, results);
  if (failures.length > 0) {
    appLog.error(users.length === 1 ? "Failed to disable/enable user:" : "Failed to disable/enable users:", failures.map((f) => f.message));
  }
  await revalidate();
  return failures;
}

export function toggleSelection(service: AuthService, users: readonly AuthUserRecord[], revalidate: () => Promise<void>) {
  return setUsersDisabled(service, users, bulkToggleDisables(users), revalidate);
}
