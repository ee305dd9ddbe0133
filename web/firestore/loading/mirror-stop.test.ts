import { describe, expect, it, vi } from "vitest";
import { MIRROR_CANCELLED, mirrorDatabase } from "./mirror";

// Pages of two documents, for ever: only a stop ends the read.
const pages = vi.hoisted(() => ({ asked: 0 }));
vi.mock("../rest/firestore-rest", async (original) => ({
  ...(await original<typeof import("../rest/firestore-rest")>()),
  readQueryPage: async (_meta: unknown, _options: unknown, take: (documents: unknown[]) => void) => {
    const n = pages.asked++;
    await new Promise((resolve) => setTimeout(resolve, 1));
    const documents = [0, 1].map((i) => ({ name: `projects/p/databases/(default)/documents/c/d${n}-${i}`, fields: {}, updateTime: "t" }));
    take(documents);
    return { count: documents.length, lastName: documents[1].name };
  },
}));

describe("a stopped mirror read", () => {
  it("asks the emulator for no page after the one it waits for", async () => {
    let stopped = false;
    const read = mirrorDatabase({} as never, 2, () => stopped);
    await vi.waitFor(() => expect(pages.asked).toBeGreaterThanOrEqual(3));
    stopped = true;
    await expect(read).rejects.toThrow(MIRROR_CANCELLED);
    const asked = pages.asked;
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(pages.asked).toBe(asked);
  });
});
