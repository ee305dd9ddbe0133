import { describe, expect, it } from "vitest";
import { JsonItemSplitter, readJsonItems } from "./json-items";

// The items of `text` as the splitter gives them, the text fed in pieces of `size`.
function itemsOf(text: string, size: number): unknown[] {
  const splitter = new JsonItemSplitter();
  const items: unknown[] = [];
  for (let at = 0; at < text.length; at += size) for (const run of splitter.push(text.slice(at, at + size))) items.push(...(JSON.parse(`[${run}]`) as unknown[]));
  splitter.end();
  return items;
}

const SAMPLES = [
  "[]",
  " [ ] \n",
  '[\n{\n  "document": {\n    "name": "projects/p/databases/(default)/documents/people/a",\n    "updateTime": "2026-12-18T01:39:02.116160Z"\n  }\n},\n{\n  "readTime": "t",\n  "done": true\n}\n]\n',
  // Commas, brackets, quotes and escapes inside strings split nothing.
  String.raw`[{"s":"a,b]},{\"c\\"},"\\",["x,y",[1,{"z":"]"}]],-1.5e3,true,null,"é ✓ 𝄞"]`,
];

describe("a JSON array split into runs of items", () => {
  it.each(SAMPLES)("gives the items JSON.parse gives, however the text comes: %s", (text) => {
    for (const size of [1, 2, 3, 7, 64, text.length]) expect(itemsOf(text, size)).toEqual(JSON.parse(text));
  });

  it("splits a long array into runs of bounded size, in order", () => {
    const items = Array.from({ length: 30_000 }, (_, i) => ({ name: `d${i}`, text: "x".repeat(20) }));
    const splitter = new JsonItemSplitter();
    const runs = splitter.push(JSON.stringify(items));
    splitter.end();
    expect(runs.length).toBeGreaterThan(2);
    expect(runs.flatMap((run) => JSON.parse(`[${run}]`) as unknown[])).toEqual(items);
  });

  it.each(["{}", '"a"', "5", "[1,2", "[1}", "[1] [2]", "[1] x"])("refuses %s, which is not one JSON array", (text) => {
    expect(() => itemsOf(text, text.length)).toThrow(SyntaxError);
  });
});

describe("reading a response's JSON array", () => {
  const streamed = (text: string, size: number) => {
    const bytes = new TextEncoder().encode(text);
    let at = 0;
    return new Response(
      new ReadableStream<Uint8Array>({
        pull(controller) {
          if (at >= bytes.length) controller.close();
          else controller.enqueue(bytes.slice(at, (at += size)));
        },
      }),
    );
  };

  it("hands every item over in order, characters split across chunks included", async () => {
    const items = Array.from({ length: 5_000 }, (_, i) => ({ id: `é${i}`, n: i, deep: [{ s: "]," }] }));
    for (const size of [5, 4096]) {
      const taken: unknown[] = [];
      await readJsonItems(streamed(JSON.stringify(items), size), (run) => taken.push(...run));
      expect(taken).toEqual(items);
    }
  });

  it("fails on an answer that is cut short", async () => {
    await expect(readJsonItems(streamed('[{"a":1},{"b":', 4), () => {})).rejects.toThrow(SyntaxError);
  });
});
