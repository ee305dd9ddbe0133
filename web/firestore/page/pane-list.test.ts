import { describe, expect, it } from "vitest";
import { buildPaneList, documentPathsAlong, queryCollectionOf, visibleSlots } from "./pane-list";

describe("panes of a data path", () => {
  it.each<[string[], string[]]>([
    [[], ["root"]],
    [["users"], ["root", "collection:users"]],
    [["users", "u1"], ["root", "collection:users", "document:users/u1"]],
    [["users", "u1", "orders"], ["root", "collection:users", "document:users/u1", "collection:users/u1/orders"]],
  ])("%j gives %j", (path, keys) => {
    expect(buildPaneList(path).map((pane) => pane.key)).toEqual(keys);
  });

  it("marks the next segment as each pane's selection", () => {
    const [root, users, u1, orders] = buildPaneList(["users", "u1", "orders"]);
    expect(root).toMatchObject({ selectedCollectionId: "users" });
    expect(users).toMatchObject({ selectedDocumentId: "u1" });
    expect(u1).toMatchObject({ selectedCollectionId: "orders" });
    expect(orders).toMatchObject({ selectedDocumentId: null });
  });

  it("shows the last three panes, padded with empty slots", () => {
    const deep = visibleSlots(buildPaneList(["users", "u1", "orders"]), false);
    expect(deep.start).toBe(1);
    expect(deep.slots.map((slot) => slot.pane?.key ?? null)).toEqual(["collection:users", "document:users/u1", "collection:users/u1/orders"]);
    const shallow = visibleSlots(buildPaneList(["users"]), false);
    expect(shallow.slots.map((slot) => [slot.slot, slot.pane?.key ?? null])).toEqual([
      ["left", "root"],
      ["middle", "collection:users"],
      ["right", null],
    ]);
  });

  it("lets the first documents pane span the slots to its right in table mode", () => {
    const { slots } = visibleSlots(buildPaneList(["users", "u1"]), true);
    expect(slots.map((slot) => [slot.pane?.key ?? null, slot.span])).toEqual([
      ["root", 1],
      ["collection:users", 2],
      ["document:users/u1", 0],
    ]);
  });

  it("finds the query's collection and the documents along a path", () => {
    expect(queryCollectionOf(["users", "u1", "orders"])).toEqual(["users", "u1", "orders"]);
    expect(queryCollectionOf(["users", "u1"])).toEqual(["users"]);
    expect(documentPathsAlong(["users", "u1", "orders", "o1", "x"])).toEqual([
      ["users", "u1"],
      ["users", "u1", "orders", "o1"],
    ]);
  });
});
