import { describe, expect, it } from "vitest";
import { firestoreCollectionItems, firestoreDocumentItem, firestorePathJumpItem, type CommandItem } from "../command-menu/items";
import { firestoreDataRoute, firestoreIndexesRoute, firestoreRequestsRoute, firestoreSectionRoute, parseFirestoreRoute } from "./route-paths";

const routeOf = (item: CommandItem | null) => {
  let route = "";
  item?.action((path) => (route = path));
  return route;
};

// Ids as anybody's data may hold them: each must come back as itself and
// never move into the query, the fragment or another segment.
const ODD_IDS = ["%", "100%", "%2F", "a%2Fb", "a#b", "a?b=1", "with blank", " edge ", "naïve-日本", "<b>x</b>", "(default)", "a.b", "+"];

describe("Firestore routes", () => {
  it.each(ODD_IDS)("carry %j through building and reading, as database id and as segment", (id) => {
    const route = firestoreDataRoute(id === " edge " ? "db" : id, ["users", id]);
    expect(route).not.toMatch(/[?#]/);
    expect(route.split("/")).toHaveLength(6);
    expect(parseFirestoreRoute(route)).toEqual({ databaseId: id === " edge " ? "db" : id, section: "data", dataPathParts: ["users", id] });
    expect(parseFirestoreRoute(new URL(route, "http://app").pathname).dataPathParts).toEqual(["users", id]);
  });

  it("reach the same place from the command menu's links", () => {
    for (const id of ODD_IDS.filter((s) => s.trim() !== "")) {
      expect(parseFirestoreRoute(routeOf(firestoreCollectionItems([id], "db#1")[0]))).toEqual({ databaseId: "db#1", section: "data", dataPathParts: [id] });
      expect(parseFirestoreRoute(routeOf(firestoreDocumentItem(["c", id], "%"))).dataPathParts).toEqual(["c", id]);
    }
    expect(parseFirestoreRoute(routeOf(firestorePathJumpItem("users / a?b#c", "x")))).toEqual({ databaseId: "x", section: "data", dataPathParts: ["users", "a?b#c"] });
  });

  it.each([
    ["/firestore/(default)/data/users/u1/", { databaseId: "(default)", section: "data", dataPathParts: ["users", "u1"] }],
    ["/firestore/my-db/", { databaseId: "my-db", section: null, dataPathParts: [] }],
    ["/firestore/my-db", { databaseId: "my-db", section: null, dataPathParts: [] }],
    ["/firestore/my-db/requests", { databaseId: "my-db", section: "requests", dataPathParts: [] }],
    ["/firestore/my-db/indexes/", { databaseId: "my-db", section: "indexes", dataPathParts: [] }],
    // A lone "%" does not decode: it is kept, never thrown.
    ["/firestore/%/data/a%/%E0%A4%A", { databaseId: "%", section: "data", dataPathParts: ["a%", "%E0%A4%A"] }],
    ["/firestorex", { databaseId: null, section: null, dataPathParts: [] }],
    ["/firestore/", { databaseId: null, section: null, dataPathParts: [] }],
    ["/firestore/db/other", { databaseId: null, section: null, dataPathParts: [] }],
  ])("parse %s", (pathname, expected) => {
    expect(parseFirestoreRoute(pathname)).toEqual(expected);
  });

  it("build the section routes, a blank id standing for the default database", () => {
    expect(firestoreDataRoute("")).toBe("/firestore/(default)/data");
    expect(firestoreDataRoute("  my-db ", [])).toBe("/firestore/my-db/data");
    expect(firestoreRequestsRoute(" ")).toBe("/firestore/(default)/requests");
    expect(firestoreIndexesRoute("a#b")).toBe("/firestore/a%23b/indexes");
    expect(firestoreSectionRoute("d", "data", ["c", "d"])).toBe("/firestore/d/data/c/d");
    expect(firestoreSectionRoute("d", "requests", ["c"])).toBe("/firestore/d/requests");
    expect(firestoreSectionRoute("d", "indexes")).toBe("/firestore/d/indexes");
  });
});
