import { describe, expect, it } from "vitest";
import { authEditPath, parseAuthDrawerRoute } from "../shell/routes/route-paths";
import { authUserItems } from "../shell/command-menu/items";
import { bulkToggleDisables, filterAuthUsers, prepareAuthSearchTexts, runPool, sortAuthUsers, userDisplayLabel } from "./users-logic";
import type { AuthUserRecord } from "./user-record";

const users: AuthUserRecord[] = [
  { localId: "alice", email: "alice@example.com", displayName: "alice", createdAt: new Date("2024-01-01") },
  { localId: "bob", displayName: "Bob", phoneNumber: "+1", providerUserInfo: [{ providerId: "google.com" }] },
  { localId: "carol", email: "carol@x.org", displayName: "Carol", createdAt: new Date("2023-01-01"), disabled: true },
];
const ids = (list: readonly AuthUserRecord[]) => list.map((u) => u.localId);

describe("searching users", () => {
  it.each([
    ["", ["alice", "bob", "carol"]],
    ["  CAROL ", ["carol"]],
    ["-example", ["bob", "carol"]],
    ["google.com", ["bob"]],
    ["- x.org", ["alice", "bob"]],
    // Name and e-mail are searched apart: no match across them.
    ["alicealice", []],
  ])("%j keeps %j", (text, expected) => expect(ids(filterAuthUsers(users, text))).toEqual(expected));

  it("prepares the texts ahead in pieces, resuming where it stopped, and finds the same afterwards", () => {
    const many: AuthUserRecord[] = Array.from({ length: 600 }, (_, i) => ({ localId: `u${i}`, email: `U${i}@Example.com`, displayName: i === 599 ? "Last One" : "" }));
    const stoppedAt = prepareAuthSearchTexts(many, 0, () => false);
    expect(stoppedAt).toBeGreaterThan(0);
    expect(stoppedAt).toBeLessThan(many.length);
    expect(prepareAuthSearchTexts(many, stoppedAt, () => true)).toBe(many.length);
    expect(ids(filterAuthUsers(many, "last one"))).toEqual(["u599"]);
    expect(filterAuthUsers(many, "example.com")).toHaveLength(600);
  });
});

describe("sorting users", () => {
  it.each([
    [{ column: "createdAt", direction: "descending" as const }, ["alice", "carol", "bob"]],
    [{ column: "createdAt", direction: "ascending" as const }, ["bob", "carol", "alice"]],
    // Character codes: upper case before lower case.
    [{ column: "displayName", direction: "ascending" as const }, ["bob", "carol", "alice"]],
    [{ direction: "ascending" as const }, ["alice", "bob", "carol"]],
  ])("%j", (sort, expected) => expect(ids(sortAuthUsers(users, sort))).toEqual(expected));
});

describe("labels and the bulk toggle", () => {
  it("labels a user by e-mail, else name, else id", () => {
    expect(users.map(userDisplayLabel)).toEqual(["alice@example.com", "Bob", "carol@x.org"]);
    expect(userDisplayLabel({})).toBe("");
  });

  it.each([
    [[users[0], users[2]], false], // one of two disabled: enable
    [users, true], // one of three disabled: disable
  ])("disables when fewer than half are disabled", (selected, disables) => expect(bulkToggleDisables(selected)).toBe(disables));
});

describe("the write pool", () => {
  it("never runs more than its size at once and settles every item in order", async () => {
    let running = 0;
    let most = 0;
    const results = await runPool([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20], 8, async (n) => {
      running++;
      most = Math.max(most, running);
      await new Promise((resolve) => setTimeout(resolve, 1));
      running--;
      if (n % 7 === 0) throw new Error(`no ${n}`);
      return n * 2;
    });
    expect(most).toBe(8);
    expect(results.map((r) => (r.status === "fulfilled" ? r.value : (r.reason as Error).message))).toEqual(
      [2, 4, 6, 8, 10, 12, "no 7", 16, 18, 20, 22, 24, 26, "no 14", 30, 32, 34, 36, 38, 40],
    );
  });
});

describe("drawer routes", () => {
  it.each(["plain", "a/b", "what?x=1", "hash#tag", "100%", "with blank", "%2F"])("the id %j travels as one segment and back", (uid) => {
    const path = authEditPath(uid);
    expect(path.slice("/auth/edit/".length)).not.toContain("/");
    const url = new URL(path, "http://x");
    expect(parseAuthDrawerRoute(url.pathname, url.search)).toEqual({ kind: "edit", userId: uid, viewJson: false });
    expect(parseAuthDrawerRoute(...splitPath(authEditPath(uid, true)))).toEqual({ kind: "edit", userId: uid, viewJson: true });
  });

  it.each([
    ["/auth/new", { kind: "new" }],
    ["/auth", null],
    ["/auth/edit/a/b", null],
    ["/auth/edit/%E0%A4%A", { kind: "edit", userId: "%E0%A4%A", viewJson: false }],
  ])("%j", (path, route) => expect(parseAuthDrawerRoute(path)).toEqual(route));

  it("the command menu opens the same path", () => {
    const paths: string[] = [];
    authUserItems([{ uid: "a/b?c#d%e f" }])[0].action((path) => paths.push(path));
    expect(paths).toEqual([authEditPath("a/b?c#d%e f")]);
  });
});

function splitPath(path: string): [string, string] {
  const url = new URL(path, "http://x");
  return [url.pathname, url.search];
}
