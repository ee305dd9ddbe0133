import { describe, expect, it } from "vitest";
import { EMPTY_TREE, putDocumentNode } from "../cache/tree-logic";
import { timestampMarker } from "../values/wire-logic";
import { createdIds, duplicateLossRefusal, formChanged, parseJsonText, prefillForm, runPooled, shownDocumentOfTarget, waitForCachedDocument } from "./create-logic";
import { fieldRowsToData, toFieldRows } from "./field-rows";

const tree = [
  [["users", "alice"], { name: "Alice", zeta: { b: 1, a: [{ y: 2, x: 1 }] }, at: timestampMarker(new Date(0)) }],
  [["users", "alice", "orders", "o1"], { total: 3 }],
].reduce((t, [path, data]) => putDocumentNode(t, path as string[], { data, subCollections: {} }), EMPTY_TREE);

describe("create form", () => {
  it.each([
    [["users"], ["users", "alice"], ["users", "alice"]],
    [["users"], ["users", "alice", "orders", "o1"], ["users", "alice"]],
    [["users"], ["users"], null],
    [["users"], ["users", "alice", "orders"], null],
    [["users"], ["posts", "p1"], null],
    [["users", "alice", "orders"], ["users", "alice", "orders", "o1"], ["users", "alice", "orders", "o1"]],
    [["users", "alice", "orders"], ["users", "bob", "orders", "o1"], null],
    [[], ["users", "alice"], null],
  ])("target %j with route %j shows %j", (target, route, shown) => {
    expect(shownDocumentOfTarget(target, route)).toEqual(shown);
  });

  it("prefills a duplicate with keys sorted at every depth, else the shown document's fields blanked", () => {
    const copy = prefillForm({ tree, target: ["users"], routePath: ["users", "alice"], duplicateFromPath: ["users", "alice"] });
    expect(copy.prefilled).toBe("duplicate");
    const copied = JSON.parse(copy.jsonText);
    expect(copied).toEqual({ at: timestampMarker(new Date(0)), name: "Alice", zeta: { a: [{ x: 1, y: 2 }], b: 1 } });
    expect([Object.keys(copied), Object.keys(copied.zeta), Object.keys(copied.zeta.a[0])]).toEqual([["at", "name", "zeta"], ["a", "b"], ["x", "y"]]);

    const same = prefillForm({ tree, target: ["users"], routePath: ["users", "alice", "orders", "o1"] });
    expect(same.prefilled).toBe("sameProperties");
    expect(JSON.parse(same.jsonText)).toMatchObject({ name: "", zeta: { b: 0, a: [] } });

    expect(prefillForm({ tree, target: ["posts"], routePath: ["users", "alice"] })).toMatchObject({ jsonText: "{}", rows: [], prefilled: false });
  });

  it("a duplicate keeps NaN and Infinity in its rows and refuses data that lost them to JSON's null", () => {
    const source = putDocumentNode(EMPTY_TREE, ["m", "a"], { data: { ratio: Number.NaN, nested: { top: Number.POSITIVE_INFINITY }, n: 1 }, subCollections: {} });
    const copy = prefillForm({ tree: source, target: ["m"], routePath: [], duplicateFromPath: ["m", "a"] });
    const treeData = fieldRowsToData(copy.rows);
    expect(treeData).toEqual({ n: 1, nested: { top: Number.POSITIVE_INFINITY }, ratio: Number.NaN });
    expect(duplicateLossRefusal(copy.source, treeData)).toBeNull();
    const jsonData = (parseJsonText(copy.jsonText) as { value: unknown }).value;
    expect(duplicateLossRefusal(copy.source, jsonData)).toMatch(/^NaN and Infinity cannot pass through JSON: saving this text would write null into nested\.top, ratio\./);
    expect(duplicateLossRefusal(copy.source, { ...(jsonData as object), ratio: 2, nested: { top: 3 } })).toBeNull();
    expect(duplicateLossRefusal(undefined, jsonData)).toBeNull();
  });

  it("counts as changed by the id, by the JSON's value (not its layout) and by the rows", () => {
    const initial = { id: "abc", jsonText: '{"a":1}', rows: toFieldRows({ a: 1 }) };
    expect(formChanged(initial, { ...initial, jsonText: '{\n  "a": 1\n}' })).toBe(false);
    expect(formChanged(initial, { ...initial, id: "abd" })).toBe(true);
    expect(formChanged(initial, { ...initial, jsonText: '{"a":2}' })).toBe(true);
    expect(formChanged(initial, { ...initial, jsonText: '{"a":' })).toBe(true);
    expect(formChanged(initial, { ...initial, rows: toFieldRows({ a: 1, b: 2 }) })).toBe(true);
  });

  it("writes the id as typed, or the pattern's ids, refusing a range above the cap before any write", () => {
    expect(createdIds(" a b ")).toEqual([" a b "]);
    expect(createdIds("u[1-3]")).toEqual(["u1", "u2", "u3"]);
    expect(() => createdIds("u[1-10001]")).toThrow(/at most 10,000 documents/);
  });
});

describe("write pool", () => {
  it("keeps at most the limit in flight and writes every index once", async () => {
    let inFlight = 0;
    let most = 0;
    const done: number[] = [];
    await runPooled(250, 100, async (index) => {
      most = Math.max(most, ++inFlight);
      await new Promise((resolve) => setTimeout(resolve, index % 7));
      inFlight--;
      done.push(index);
    });
    expect(most).toBe(100);
    expect(done.sort((a, b) => a - b)).toEqual(Array.from({ length: 250 }, (_, i) => i));
  });

  it("starts nothing after a failure, lets the running ones finish and rejects with the first failure", async () => {
    const started: number[] = [];
    let running = 0;
    const failing = runPooled(50, 3, async (index) => {
      started.push(index);
      running++;
      await new Promise((resolve) => setTimeout(resolve, 5));
      running--;
      if (index === 4) throw new Error("refused 4");
      if (index === 5) throw new Error("refused 5");
    });
    await expect(failing).rejects.toThrow("refused 4");
    expect(running).toBe(0);
    expect(Math.max(...started)).toBeLessThan(9);
  });

  it("waits for a document to reach the cache, and gives up after the timeout", async () => {
    let current = EMPTY_TREE;
    setTimeout(() => (current = tree), 120);
    expect(await waitForCachedDocument(() => current, ["users", "alice"], 2000)).toBe(true);
    expect(await waitForCachedDocument(() => current, ["users", "nobody"], 120)).toBe(false);
  });
});
