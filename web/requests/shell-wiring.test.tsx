import { act, renderHook } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { connectionsAtom, currentConnectionIdAtom, makeEmulatorConnection } from "../connections/connections";
import { resetShellSlots, shellSlots } from "../shell/slots";
import { wireRequestsIntoShell } from "./shell-wiring";
import { indexUsageHistoryAtom, recordIndexUsage } from "./indexes/index-history";
import { currentRequestsAtom } from "./stream/request-atoms";
import type { FirestoreRequestRecord } from "./stream/request-logic";

const rec = (requestId: string, outcome: FirestoreRequestRecord["outcome"], time: string): FirestoreRequestRecord => ({
  requestId,
  time,
  outcome,
  rulesContext: { method: "update", path: `/p/${requestId}` },
});

afterEach(() => resetShellSlots());

describe("the counts the shell shows", () => {
  it("counts unseen failures and the selected database's pending indexes, and turning the badge off sees the denials but not the errors", () => {
    wireRequestsIntoShell();
    const emu = makeEmulatorConnection("demo", { host: "127.0.0.1", port: 4000 });
    const store = createStore();
    store.set(connectionsAtom, [emu]);
    store.set(currentConnectionIdAtom, emu.connectionId);
    store.set(currentRequestsAtom, [rec("a", "deny", "2026-01-01T00:00:01Z"), rec("b", "error", "2026-01-01T00:00:02Z"), rec("c", "deny", "2026-01-01T00:00:01.5Z")]);
    const index = { collectionGroup: "c", queryScope: "COLLECTION", fields: [{ fieldPath: "a" }, { fieldPath: "b" }] };
    const record = { connectionId: emu.connectionId, projectRoot: "/r", indexesPath: "i.json", configuredIndexes: [], missingIndexes: [index] };
    store.set(indexUsageHistoryAtom, recordIndexUsage(recordIndexUsage({}, { ...record, databaseId: "(default)" }, 1), { ...record, databaseId: "other" }, 1));
    const wrapper = ({ children }: { children: ReactNode }) => <Provider store={store}>{children}</Provider>;
    const { result } = renderHook(
      () => ({ counts: shellSlots.useFirestoreBadgeCounts(), badge: shellSlots.useWindowBadgeCount(), markDenied: shellSlots.useMarkDeniedRequestsSeen() }),
      { wrapper },
    );
    expect(result.current.counts).toEqual({ unseenFailedRequests: 3, pendingIndexes: 1 });
    expect(result.current.badge).toBe(4);
    act(() => result.current.markDenied());
    expect(result.current.counts.unseenFailedRequests).toBe(1);
    expect(shellSlots.windowEffects).toHaveLength(3);
    expect(shellSlots.connectedEffects).toHaveLength(3);
  });
});
